// Learned stand options: ordinals, callsigns, the slot tests and the range test with its spill.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "core/day_slot.h"
#include "model/stand_option.h"
#include "refdata/dbase.h"
#include "tests/support/captured_log.h"

namespace kvt {
namespace {

FlightIdentity lf_flight(const char* airline, const char* type) {
  FlightIdentity flight;
  flight.airline = airline;
  flight.type = type;
  return flight;
}

// The data base knows one registration, flown by an operator for another airline.
std::optional<RegistrationOwner> lf_lookup(const std::string& registration) {
  if (registration == "PH-BXA") {
    return RegistrationOwner{"KLM", "B738", "TRA"};
  }
  if (registration == "D-AIBL") {
    return RegistrationOwner{"DLH", "A319", ""};
  }
  return std::nullopt;
}

TEST(StandOptions, OrdinalsAndFreeEntries) {
  StandOptions options;
  const FlightIdentity flight = lf_flight("EZY", "A320");
  EXPECT_EQ(gf_addOption(options, flight, false, gf_makeDaySlot(3, 17), "EZY12_", "", &lf_lookup), 1);
  EXPECT_EQ(gf_addOption(options, flight, true, gf_makeDaySlot(4, 0), "EZY13__", "G-EZAA", &lf_lookup), 2);
  ASSERT_EQ(options.size(), 2u);
  const StandOption& first = options[0];
  EXPECT_EQ(first.callsign, "EZY12");
  EXPECT_EQ(first.slots, std::uint64_t{1} << 17);
  EXPECT_EQ(first.day, 3);
  EXPECT_TRUE(first.learned);
  EXPECT_FALSE(first.soft);
  EXPECT_EQ(options[1].callsign, "EZY13_");
  EXPECT_EQ(options[1].registration, "G-EZAA");
  EXPECT_TRUE(options[1].soft);
  // Free entries at the end are removed before the next ordinal is given.
  options.push_back(StandOption{});
  options.push_back(StandOption{});
  EXPECT_EQ(gf_addOption(options, flight, false, gf_makeDaySlot(5, 47), "EZY14", "", &lf_lookup), 3);
  EXPECT_EQ(options.size(), 3u);
  // A half hour outside the day is refused before the list is touched.
  EXPECT_THROW(gf_addOption(options, flight, false, gf_makeDaySlot(5, 48), "EZY15", "", &lf_lookup), std::out_of_range);
  EXPECT_EQ(options.size(), 3u);
}

TEST(StandOptions, RegistrationOwnerWins) {
  struct Case {
    const char* registration;
    const char* airline;
    const char* type;
  };
  const Case cases[] = {
      {"PH-BXA", "TRA", "B738"},  // the operator code, whatever the flight says
      {"D-AIBL", "DLH", "A319"},  // no operator: the airline of the record
      {"N12345", "XXX", "C172"},  // unknown: the flight's own
      {"", "XXX", "C172"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registration);
    StandOptions options;
    gf_addOption(options, lf_flight("XXX", "C172"), false, gf_makeDaySlot(1, 1), "CS1", c.registration, &lf_lookup);
    EXPECT_EQ(options[0].airline, c.airline);
    EXPECT_EQ(options[0].type, c.type);
    EXPECT_EQ(options[0].registration, c.registration);
  }
}

TEST(StandOptions, RegistrationOwnerFromTheDataBase) {
  const DbaseTables saved = g_dbaseTables;
  g_dbaseRecords = {{"G-ABCD", RegInfo{"BAW", "A320", "SHT", false}}, {"N123", RegInfo{"", "C172", "", false}}};
  struct Case {
    const char* registration;
    const char* airline;
    const char* type;
  };
  const Case cases[] = {
      {"GABCD", "SHT", "A320"},  // found under its hyphenated variant; the operator wins
      {"G-ABCD", "SHT", "A320"},
      {"N123", "", "C172"},       // a record without airline or operator
      {"D-EFGH", "EZY", "A319"},  // unknown: the flight's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registration);
    StandOptions options;
    gf_addOption(options, lf_flight("EZY", "A319"), false, gf_makeDaySlot(1, 5), "CS", c.registration);
    EXPECT_EQ(options[0].airline, c.airline);
    EXPECT_EQ(options[0].type, c.type);
  }
  g_dbaseTables = saved;
}

TEST(StandOptions, UpdateRecordsSlotsAndCallsigns) {
  StandOptions options;
  gf_addOption(options, lf_flight("KLM", "B738"), false, gf_makeDaySlot(2, 10), "", "", nullptr);
  EXPECT_FALSE(updateOption(options, gf_makeDaySlot(2, 11), 7, "A"));
  EXPECT_FALSE(updateOption(options, gf_makeDaySlot(2, 11), 0, "A"));
  EXPECT_EQ(options[0].slots, std::uint64_t{1} << 10);
  EXPECT_TRUE(updateOption(options, gf_makeDaySlot(6, 11), 1, "A_"));  // the weekday is not compared
  EXPECT_TRUE(updateOption(options, gf_makeDaySlot(2, 12), 1, "B"));
  EXPECT_TRUE(updateOption(options, gf_makeDaySlot(2, 12), 1, "A"));
  EXPECT_TRUE(updateOption(options, gf_makeDaySlot(2, 13), 1, "C"));
  EXPECT_EQ(options[0].callsign, "A");
  EXPECT_EQ(options[0].callsign2, "C");
  EXPECT_EQ(options[0].slots, (std::uint64_t{0xf} << 10));
  // A bad half hour is logged and reported as not found.
  test::CapturedLog log;
  EXPECT_FALSE(updateOption(options, gf_makeDaySlot(2, 60), 1, "D"));
  EXPECT_EQ(options[0].callsign2, "C");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("===> Update Option exception day=2 hh=60 ")) << lines[0];
}

TEST(StandOptions, RangeTestAndSpill) {
  struct Case {
    std::int32_t start, offset;
    std::uint64_t slots;
    bool hit;
    std::int32_t spill;
  };
  const std::uint64_t s2 = std::uint64_t{1} << 2;
  const Case cases[] = {
      {5, 3, s2, true, -1},  // slots 5..2
      {5, 3, std::uint64_t{1} << 1, false, -1},
      {2, 5, 0, false, 3},    // 2..0, three slots into the day before
      {2, 2, 0, false, -1},   // 2..0 exactly
      {0, 47, 0, false, 46},  // at most 46 slots back
      {0, 47, 1, true, -1},
      {47, 0, std::uint64_t{1} << 47, true, -1},
      {48, 1, ~std::uint64_t{0}, false, -1},  // a start past the day is caught and logged
  };
  test::CapturedLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "/" << c.offset);
    StandOption option;
    option.slots = c.slots;
    std::int32_t spill = 99;
    EXPECT_EQ(testRange(option, gf_packRange(c.start, c.offset), spill), c.hit);
    EXPECT_EQ(spill, c.spill);
  }
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("===> exception ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" in testRange, start: 48, offset: 1")) << lines[0];
}

TEST(StandOptions, MatchingSlotsAndNearSlots) {
  StandOptions options(4);
  options[0] = StandOption{"KLM", "B738", "PH-BXA", "KLM12", "KLM34", std::uint64_t{1} << 47, 1, 3, true, false};
  options[1] = StandOption{"EZY", "A320", "G-EZAA", "EZY1", "", std::uint64_t{1} << 1, 2, 3, true, true};
  options[2] = StandOption{"DLH", "A319", "D-AIBL", "DLH9", "", std::uint64_t{1} << 0, 0, 3, true, false};
  options[3] = StandOption{"DLH", "A319", "D-AIBL", "DLH9", "", std::uint64_t{1} << 1, 4, 4, true, false};
  const FlightIdentity klm = lf_flight("KLM", "B738");
  const FlightIdentity other = lf_flight("SAS", "A20N");
  EXPECT_TRUE(matchesOption(options[0], "KLM12", other));
  EXPECT_TRUE(matchesOption(options[0], "KLM34", other));
  EXPECT_TRUE(matchesOption(options[0], "", klm));
  EXPECT_FALSE(matchesOption(options[0], "SAS1", other));
  EXPECT_FALSE(matchesOption(options[1], "EZY1", other));  // soft
  EXPECT_FALSE(matchesOption(options[2], "DLH9", other));  // free entry
  EXPECT_FALSE(lf_hasMatchingOption(options, "", klm));
  EXPECT_TRUE(lf_hasMatchingOption(options, "XYZ", klm));
  EXPECT_TRUE(lf_hasMatchingOption(options, "DLH9", other));  // through the in-use option 4

  EXPECT_FALSE(lf_slotFree(options, gf_makeDaySlot(3, 47)));
  EXPECT_TRUE(lf_slotFree(options, gf_makeDaySlot(3, 0)));   // only the free entry has it
  EXPECT_FALSE(lf_slotFree(options, gf_makeDaySlot(3, 1)));  // soft options still take the slot
  EXPECT_TRUE(lf_slotFree(options, gf_makeDaySlot(2, 47)));
  EXPECT_THROW(lf_slotFree(options, gf_makeDaySlot(3, 48)), std::out_of_range);

  // Slot 0 and slot 47 of the same weekday adjoin; the previous weekday does not count.
  EXPECT_EQ(lf_findNearSlot(options, 3, 0, "PH-BXA"), options.begin());
  EXPECT_EQ(lf_findNearSlot(options, 3, 46, "PH-BXA"), options.begin());
  EXPECT_EQ(lf_findNearSlot(options, 3, 45, "PH-BXA"), options.end());
  EXPECT_EQ(lf_findNearSlot(options, 4, 0, "PH-BXA"), options.end());
  EXPECT_EQ(lf_findNearSlot(options, 3, 0, "G-EZAA"), options.end());  // soft
  EXPECT_EQ(lf_findNearSlot(options, 3, 1, "D-AIBL"), options.end());  // free entry
  EXPECT_EQ(lf_findNearSlot(options, 4, 0, "D-AIBL"), options.begin() + 3);
  EXPECT_EQ(toString(gf_makeDaySlot(3, 17)), "day=3 hh=17");
}

}  // namespace
}  // namespace kvt
