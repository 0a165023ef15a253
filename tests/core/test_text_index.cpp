#include "core/text_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvt {
namespace {

// Keys short enough for their slot and longer ones (kept in the arena), many sharing their first bytes.
std::string lf_key(std::mt19937& rng) {
  const std::size_t length = rng() % 4 == 0 ? 17 + rng() % 30 : 1 + rng() % 11;
  std::string key(length, 'A');
  for (char& c : key) c = static_cast<char>('A' + rng() % 3);
  return key;
}

// Every step of a random run of assignments and removals leaves the index holding exactly what a
// map holds: removals shift the later slots of a run back without losing a key behind them.
template <class Index>
void lf_checkAgainstMap(Index& index, unsigned seed) {
  std::mt19937 rng(seed);
  std::unordered_map<std::string, int> model;
  std::vector<std::string> keys;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = keys.empty() || rng() % 3 == 0 ? lf_key(rng) : keys[rng() % keys.size()];
    if (rng() % 3 == 0) {
      EXPECT_EQ(index.erase(key), model.erase(key) == 1) << key;
    } else {
      index.assign(key, step);
      model[key] = step;
      keys.push_back(key);
    }
    ASSERT_EQ(index.size(), model.size());
  }
  for (const std::string& key : keys) {
    const int* found = index.find(key);
    const auto it = model.find(key);
    ASSERT_EQ(found != nullptr, it != model.end()) << key;
    if (found != nullptr) {
      EXPECT_EQ(*found, it->second) << key;
    }
    EXPECT_EQ(index.find(key, gf_textHash(key)), found);
  }
}

TEST(TextIndex, HoldsWhatAMapHoldsThroughAssignmentsAndRemovals) {
  TextIndex<int, 8> plain;
  lf_checkAgainstMap(plain, 1);
  TextIndex<int, 11, true> tagged;
  lf_checkAgainstMap(tagged, 2);
  plain.clear();
  EXPECT_TRUE(plain.empty());
  EXPECT_EQ(plain.find("A"), nullptr);
}

TEST(TextIndex, EmptyIndexAndEmptyKey) {
  TextIndex<int> index;
  EXPECT_EQ(index.find(""), nullptr);
  EXPECT_FALSE(index.erase(""));
  EXPECT_EQ(index.firstSlot(gf_textHash("x")), nullptr);
  index.assign("", 7);
  ASSERT_NE(index.find(""), nullptr);
  EXPECT_EQ(*index.find(""), 7);
  EXPECT_EQ(index.find(std::string_view("\0", 1)), nullptr);
}

TEST(TextPairKey, NoTwoPairsShareAKey) {
  const auto key = [](std::string_view a, std::string_view b) { return std::string(TextPairKey(a, b).view()); };
  EXPECT_NE(key("AB", "C"), key("A", "BC"));
  EXPECT_NE(key("", "ABC"), key("ABC", ""));
  EXPECT_EQ(key("DLH", "A320"), key("DLH", "A320"));
  const std::string longAirline(300, 'X');
  EXPECT_NE(key(longAirline, "A"), key(longAirline + "A", ""));
  EXPECT_EQ(key(longAirline, "A").size(), 1 + 8 + 301u);
}

}  // namespace
}  // namespace kvt
