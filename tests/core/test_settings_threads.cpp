/*
 * Runs setting writers against each other and against a reader on real threads, checking that
 * concurrent saves keep both keys and that a text read returns one whole value.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "tests/core/settings_fixture.h"

namespace kvt {
namespace {

using test::SettingsTest;

TEST_F(SettingsTest, SavesFromTwoThreadsLoseNoKey) {
  constexpr int kSaves = 60;
  gf_readParameters(gf_storedParameterLists());
  std::thread gui([] {
    for (int i = 1; i <= kSaves; ++i) g_airportRange.setValue(8 + i % 23);
    // The loop ends on 8 + 60 % 23 = 22, so a stored 29 shows that this last write was kept.
    g_airportRange.setValue(29);
  });
  std::thread stop([] {
    for (int i = 1; i <= kSaves; ++i) g_destination.set("ED" + std::to_string(i));
  });
  gui.join();
  stop.join();
  EXPECT_EQ(stored("AIRPORT_RANGE"), "29");
  EXPECT_EQ(stored("DESTINATION"), "ED" + std::to_string(kSaves));
  EXPECT_EQ(storedParameters().size(), 45u);
}

TEST_F(SettingsTest, TextKeysReadWhileAnotherThreadSetsThem) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) g_blockCallsign.assign(i % 2 ? "DLH123" : "BAW9876543210");
    done.store(true);
  });
  int seen = 0;
  while (!done.load()) {
    std::string value = g_blockCallsign.value();
    // The texts have 6 and 13 characters, so a mix of both matches neither; empty allows for a
    // read before the first assign.
    ASSERT_TRUE(value == "DLH123" || value == "BAW9876543210" || value.empty()) << value;
    ++seen;
  }
  writer.join();
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace kvt
