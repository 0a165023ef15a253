// The planner's tight form of a stand's options: every option in use once, grouped by kind and
// weekday in the options' order, with the half hours of each kind and weekday.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airports/stand_use_keys.h"
#include "tests/airports/airport_fixture.h"

namespace kvt {
namespace {

using test::makeOption;

std::vector<std::uint32_t> lf_group(const StandUseKeys& k, std::size_t kind, std::size_t group) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = k.begin(kind, group); i < k.end(kind, group); ++i) out.push_back(k.keys[i].index);
  return out;
}

TEST(StandUseKeys, GroupsTheOptionsInUseByKindAndWeekdayInTheirOrder) {
  const StandOptions options{
      makeOption("A", "T", "", 3, 0b0011, 1),                   // 0: real, Wednesday
      makeOption("A", "T", "", 1, 0b0100, 2, false, true),      // 1: soft, Monday
      makeOption("A", "T", "", 3, 0b1000, 0),                   // 2: a free entry
      makeOption("A", "T", "", 9, 0b10000, 3),                  // 3: real, outside the week
      makeOption("A", "T", "", 1, 0b100000, 4),                 // 4: real, Monday
      makeOption("A", "T", "", 3, 0b1000000, 5),                // 5: real, Wednesday
      makeOption("A", "T", "", 3, 0b10000000, 6, false, true),  // 6: soft, Wednesday
  };
  StandUseKeys k;
  gf_makeUseKeys(options, options.size(), k);
  EXPECT_TRUE(k.fits(options.size()));
  EXPECT_FALSE(k.fits(options.size() + 1));
  ASSERT_EQ(k.keys.size(), 6u);
  EXPECT_EQ(lf_group(k, 0, 0), std::vector<std::uint32_t>{3});
  EXPECT_EQ(lf_group(k, 0, 1), std::vector<std::uint32_t>{4});
  EXPECT_EQ((lf_group(k, 0, 3)), (std::vector<std::uint32_t>{0, 5}));
  EXPECT_EQ(lf_group(k, 1, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(lf_group(k, 1, 3), std::vector<std::uint32_t>{6});
  EXPECT_TRUE(lf_group(k, 0, 7).empty());
  // Each kind's groups lie together, the real ones first.
  EXPECT_EQ(k.begin(0, 0), 0u);
  EXPECT_EQ(k.end(0, kUseDays - 1), k.begin(1, 0));
  EXPECT_EQ(k.end(1, kUseDays - 1), k.keys.size());
  EXPECT_EQ(k.keys[k.begin(0, 3)].slots, 0b0011u);
  EXPECT_EQ(k.keys[k.begin(0, 0)].day, 9);
  EXPECT_EQ(k.slots[0][0], 0b1110011u) << "any weekday, the day outside the week too";
  EXPECT_EQ(k.slots[0][3], 0b1000011u);
  EXPECT_EQ(k.slots[0][1], 0b100000u);
  EXPECT_EQ(k.slots[1][0], 0b10000100u);
  EXPECT_EQ(k.slots[1][3], 0b10000000u);

  // Only as many options as asked for.
  gf_makeUseKeys(options, 2, k);
  EXPECT_EQ(k.optionCount, 2u);
  EXPECT_EQ(k.keys.size(), 2u);
  gf_dropUseKeys(k);
  EXPECT_FALSE(k.fits(0));
}

}  // namespace
}  // namespace kvt
