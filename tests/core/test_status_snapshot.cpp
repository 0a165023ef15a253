// The airport panel's snapshot: a publish asks for the repaint its mode says, and a reader never
// sees half of a publish.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/status_snapshot.h"
#include "core/ui_seam.h"
#include "tests/support/recording_ui.h"

namespace kvt {
namespace {

// The panel is shared by the whole process, so it is reset on both sides of a test. Both resets
// run while the recording sink is detached, before it is set and after it is taken away, so they
// leave nothing in the recorder.
class StatusSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_publishAirportPanel([](AirportPanel& panel) { panel = AirportPanel{}; }, PanelRepaint::Later);
    gf_setUiSink(m_ui);
  }
  void TearDown() override {
    gf_setUiSink(nullptr);
    gf_publishAirportPanel([](AirportPanel& panel) { panel = AirportPanel{}; }, PanelRepaint::Later);
  }
  std::shared_ptr<test::RecordingUi> m_ui = std::make_shared<test::RecordingUi>();
};

TEST_F(StatusSnapshotTest, APublishAsksForTheRepaintItsModeSays) {
  struct Case {
    const char* what;
    std::function<void(AirportPanel&)> change;
    PanelRepaint repaint;
    int repaints;
  };
  const auto loads = [](AirportPanel& panel) {
    panel.loaded = true;
    panel.standCount = 12;
  };
  // Writes the value a fresh panel already holds, so the change function runs but the panel
  // compares equal afterwards.
  const auto keeps = [](AirportPanel& panel) { panel.standCount = 0; };
  const Case cases[] = {
      {"a change, when changed", loads, PanelRepaint::WhenChanged, 1},
      {"no change, when changed", keeps, PanelRepaint::WhenChanged, 0},
      {"no change, always", keeps, PanelRepaint::Always, 1},
      {"a change, later", loads, PanelRepaint::Later, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a default panel and an empty recorder; otherwise the values left by
    // "loads" would turn "keeps" into a real change, from 12 stands to 0.
    gf_publishAirportPanel([](AirportPanel& panel) { panel = AirportPanel{}; }, PanelRepaint::Later);
    m_ui->clear();
    gf_publishAirportPanel(c.change, c.repaint);
    EXPECT_EQ(m_ui->repaintCount(UiArea::Airport), c.repaints) << c.what;
    EXPECT_EQ(m_ui->repaintCount(UiArea::Status) + m_ui->repaintCount(UiArea::Controls), 0) << c.what;
    AirportPanel expected;
    c.change(expected);
    EXPECT_EQ(gf_airportPanel(), expected) << c.what << ": the values are there at once, whatever the repaint";
  }
}

// Writers on several threads publish name and publisher together; the painting thread's copies
// always hold a pair of one publish.
TEST_F(StatusSnapshotTest, AReaderNeverSeesHalfAPublish) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const AirportPanel panel = gf_airportPanel();
      // The three fields are tied together by the writers: equal texts, and a count equal to their
      // length. The default panel passes too, with empty texts and 0.
      if (panel.airportName != panel.publisher || panel.standCount != static_cast<int>(panel.airportName.size()))
        torn.fetch_add(1);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kRounds; ++i) {
        // The letter tells the writers apart and the length, 1 to 97, changes with each round. For
        // w = 1 and i = 0 it is 1 + 2000 % 97 = 61 times 'b'.
        const std::string text =
            std::string(static_cast<std::size_t>(1 + (w * kRounds + i) % 97), static_cast<char>('a' + w));
        gf_publishAirportPanel([&](AirportPanel& panel) {
          panel.airportName = text;
          panel.publisher = text;
          panel.standCount = static_cast<int>(text.size());
        });
      }
    });
  }
  // The writers are joined before done is set, so the reader keeps copying for as long as they
  // publish; it is joined in turn before its count is read.
  for (std::thread& t : writers) t.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace kvt
