/*
 * Checks how seconds since 1970 become UTC texts, half-hour slots of a day and day slots of a
 * week, and how sets of slots pass to and from text. The clock tests share a fixture that pins the
 * PC clock to one Monday morning; some also set the two program-wide traffic inputs that can
 * replace that clock. The remaining tests compare plain values, and two of them also read back the
 * log lines that bad input leaves behind.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/day_slot.h"
#include "tests/support/captured_log.h"

namespace kvt {
namespace {

// 20136 whole days plus 36672 seconds, which is 10 * 3600 + 11 * 60 + 12, so the time of day can
// be checked by hand.
constexpr std::int64_t kMon20250217At101112 = 1739787072;
constexpr std::int64_t kDay = 86400;

// Fixes the PC clock and the traffic clock inputs for one test.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { setNow(kMon20250217At101112); }
  // The clock and both traffic inputs are global, so a value left here would carry over into later
  // tests of the same process.
  void TearDown() override {
    gf_setClock({});
    g_rtProfessional.store(false);
    g_lastTrafficTimestamp.store(0.0);
  }
  void setNow(std::int64_t t) {
    // Captured by value, since the clock is read long after this parameter is gone.
    gf_setClock([t] { return t; });
  }
};

TEST_F(ClockTest, TimeTexts) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {kMon20250217At101112, "Mon Feb 17 10:11:12 2025"},
      {0, "Thu Jan  1 00:00:00 1970"},
      {kMon20250217At101112 - 10 * kDay, "Fri Feb  7 10:11:12 2025"},
      {253402300799, "Fri Dec 31 23:59:59 9999"},
      {-5, "Thu Jan  1 00:00:00 1970"},  // brought into range
      {std::numeric_limits<std::int64_t>::max(), "Fri Dec 31 23:59:59 9999"},
  };
  for (const auto& [t, text] : cases) {
    EXPECT_EQ(gf_asciiTime(t), text) << t;
    // Days below 10 are padded with a blank, which keeps the text at 24 characters for the whole
    // accepted range.
    EXPECT_EQ(gf_asciiTime(t).size(), 24u);
  }
  EXPECT_EQ(gf_utcDateAt(kMon20250217At101112), "Feb 17, 2025");
  EXPECT_EQ(gf_utcDateAt(kMon20250217At101112 - 10 * kDay), "Feb  7, 2025");
  EXPECT_EQ(gf_utcTimeNow(), "10:11:12");
  EXPECT_EQ(gf_utcDateNow(), "Feb 17, 2025");
  // The professional flag is off here, so the traffic clock falls back to the PC clock.
  EXPECT_EQ(gf_trafficClockHms(), "10:11:12");
}

TEST_F(ClockTest, HalfHourSlots) {
  // Taking the time of day off again gives 00:00:00 of that Monday, so the offsets below read as
  // clock times.
  const std::int64_t midnight = kMon20250217At101112 - (10 * 3600 + 11 * 60 + 12);
  const std::pair<std::int64_t, int> cases[] = {
      {23 * 3600 + 29 * 60 + 59, 46},
      {23 * 3600 + 30 * 60, 47},
      {0, 0},
      {30 * 60, 1},
      {29 * 60 + 59, 0},
      {12 * 3600, 24},
  };
  for (const auto& [offset, slot] : cases) {
    EXPECT_EQ(gf_halfHourSlotAt(midnight + offset), slot) << offset;
  }
  // Days count from Monday as 1 to Sunday as 7, and slots from 0 to 47.
  EXPECT_EQ(gf_daySlotAt(midnight + 23 * 3600 + 30 * 60), gf_makeDaySlot(1, 47));
  EXPECT_EQ(gf_daySlotAt(midnight - 1), gf_makeDaySlot(7, 47));  // Sunday's last half hour
  EXPECT_EQ(gf_daySlotNow(), gf_makeDaySlot(1, 20));
  EXPECT_EQ(gf_halfHourSlotNow(), 20);
  // The hh in the text is the half-hour slot, not the hour: 17 stands for 08:30.
  EXPECT_EQ(gf_daySlotText(gf_makeDaySlot(3, 17)), "day=3 hh=17");
}

TEST_F(ClockTest, TrafficClockTakesOnlySoundTimestamps) {
  // The fraction shows that a stamp is cut and not rounded: .75 must not move the result to the
  // next second.
  const double yesterday = static_cast<double>(kMon20250217At101112 - kDay) + 0.75;
  struct Case {
    bool professional;
    double stamp;
    std::int64_t expected;
  };
  // A stamp counts only with the professional flag set and when its whole seconds lie above 0 and
  // not past the end of year 9999. Otherwise the PC clock answers, so NaN, infinity and 1e300 must
  // be refused before they are converted to an integer.
  const Case cases[] = {
      {true, yesterday, kMon20250217At101112 - kDay},
      {false, yesterday, kMon20250217At101112},
      {true, 0.0, kMon20250217At101112},
      {true, 0.4, kMon20250217At101112},  // cut to whole seconds: 0
      {true, 1e300, kMon20250217At101112},
      {true, -5.0, kMon20250217At101112},
      {true, std::nan(""), kMon20250217At101112},
      {true, std::numeric_limits<double>::infinity(), kMon20250217At101112},
      {true, 253402300800.0, kMon20250217At101112},
  };
  for (const Case& c : cases) {
    g_rtProfessional.store(c.professional);
    g_lastTrafficTimestamp.store(c.stamp);
    EXPECT_EQ(gf_trafficClockSeconds(), c.expected) << c.stamp;
  }
  // The loop ended on a refused stamp, so a good one is set again. The PC clock still says Monday;
  // Sunday can only come from the stamp, which proves that the current day slot follows the
  // traffic clock.
  g_rtProfessional.store(true);
  g_lastTrafficTimestamp.store(yesterday);
  EXPECT_EQ(gf_weekdayOf(gf_daySlotNow()), 7u);  // Sunday
}

TEST(DaySlots, DistanceAcrossTheWeek) {
  struct Case {
    DaySlot a, b;
    int distance;
  };
  // Distances are in half-hour slots and equal in both directions: day 3 slot 10 to day 1 slot 4
  // is 2 * 48 + 6 = 102. Monday 0 to Saturday 0 is 5 * 48 = 240, not the 96 slots back over
  // Sunday, while Sunday's last slot and Monday's first are neighbours.
  const Case cases[] = {
      {gf_makeDaySlot(3, 10), gf_makeDaySlot(3, 10), 0}, {gf_makeDaySlot(2, 0), gf_makeDaySlot(1, 47), 1},
      {gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 47), 1},  {gf_makeDaySlot(3, 10), gf_makeDaySlot(1, 4), 102},
      {gf_makeDaySlot(1, 0), gf_makeDaySlot(6, 0), 240},  // counted forward from Monday
      {gf_makeDaySlot(7, 47), gf_makeDaySlot(1, 0), 1},  {gf_makeDaySlot(5, 30), gf_makeDaySlot(5, 2), 28},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gf_slotDistance(c.a, c.b), c.distance) << gf_daySlotText(c.a) << " / " << gf_daySlotText(c.b);
    EXPECT_EQ(gf_slotDistance(c.b, c.a), c.distance) << gf_daySlotText(c.b) << " / " << gf_daySlotText(c.a);
  }
}

TEST(DaySlots, DayNamesAndCodes) {
  test::CapturedLog log;
  const std::pair<const char*, int> codes[] = {{"Mon", 1}, {"Tue", 2}, {"Wed", 3}, {"Thu", 4},
                                               {"Fri", 5}, {"Sat", 6}, {"Sun", 7}};
  for (const auto& [text, day] : codes) EXPECT_EQ(gf_decodeDay(text), day);
  // Day codes are case sensitive. An unknown one gives 0, which is no day, and the single log line
  // shows that the seven good codes logged nothing.
  EXPECT_EQ(gf_decodeDay("mon"), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"lf_decodeDay ?  mon"}));
  EXPECT_EQ(gf_dayName(1), "Monday");
  EXPECT_EQ(gf_dayName(7), "Sunday");
  EXPECT_EQ(gf_dayName(0), "wrong day");
  EXPECT_EQ(gf_dayName(8), "wrong day");
}

TEST(DaySlots, HalfHourSetTexts) {
  test::CapturedLog log;
  struct Case {
    std::string text;
    HalfHourSet set;
    int markedLines;
  };
  // Bit n stands for slot n, so 47 is the highest allowed. Each entry is judged alone: blanks
  // before a number and letters after it are tolerated, and a bad entry costs one marked log line.
  const Case cases[] = {
      {"1,5,47", (1ull << 1) | (1ull << 5) | (1ull << 47), 0},
      {"", 0, 0},
      {"1,48,5", (1ull << 1) | (1ull << 5), 1},  // a bad entry loses no later slot
      {"x,2", 1ull << 2, 1},
      {"-1,3", 1ull << 3, 1},
      {"99999999999,4", 1ull << 4, 1},
      {" 7, 8abc", (1ull << 7) | (1ull << 8), 0},
      {"0,1,2,30", 0b111ull | (1ull << 30), 0},
  };
  int expectedMarked = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(gf_hours2bitset(c.text), c.set) << c.text;
    expectedMarked += c.markedLines;
  }
  auto lines = log.lines();
  // The indexes below follow the order of the cases, so a case added in between shifts them. The
  // assert stops the test before a missing line is read.
  ASSERT_EQ(static_cast<int>(lines.size()), expectedMarked);
  EXPECT_EQ(lines[0], "===> exception invalid bitset position in lf_hours2bitset");
  EXPECT_EQ(lines[1], "===> exception invalid stoi argument in lf_hours2bitset");
  EXPECT_EQ(lines[3], "===> exception stoi argument out of range in lf_hours2bitset");

  EXPECT_EQ(gf_bitset2hours(0), "");
  EXPECT_EQ(gf_bitset2hours((1ull << 1) | (1ull << 5)), "1,5");
  std::mt19937_64 engine(7);
  for (int i = 0; i < 1000; ++i) {
    // Only the low 48 bits are kept, because higher ones name no slot and could not survive the
    // round trip. The fixed seed repeats the same sets on each run.
    HalfHourSet set = engine() & ((1ull << 48) - 1);
    ASSERT_EQ(gf_hours2bitset(gf_bitset2hours(set)), set);
  }
}

}  // namespace
}  // namespace kvt
