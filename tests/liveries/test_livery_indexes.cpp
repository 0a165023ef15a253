// The livery indexes built from livery lists made in code: every structure, the log lines of the build,
// the category switches, the skip on a second start-up, and a rebuild after a reset that must leave
// nothing of the first list behind.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/paths.h"
#include "tests/support/files.h"
#include "tests/liveries/livery_fixture.h"

namespace kvt {
namespace {

using test::gf_livery;

// Adds a cut of the log and a ready-made list to the base fixture, whose build and rebuild feed a
// list to the indexes.
class LiveryIndexTest : public test::LiveryTest {
 protected:
  // The log lines from the build's first line on.
  std::vector<std::string> buildLog() const {
    auto lines = logLines();
    // The search stops at the first match, so after a second build in the same test the result
    // would hold the lines of both builds.
    const auto first = std::find(lines.begin(), lines.end(), "Processing scanned liveries");
    // A missing line fails the test but does not leave the function. The result is then the last
    // log line alone, or nothing for an empty log.
    EXPECT_NE(first, lines.end());
    // The build logs a blank line before its first text, and the expected lists start with it, so
    // the cut begins one line earlier. The condition avoids stepping in front of the first line.
    return {first == lines.begin() ? first : first - 1, lines.end()};
  }

  // Ten liveries, eight passenger and two cargo, picked so that the structures have both hits and
  // gaps: FDX has cargo alone, SKW has none, A20N has both kinds, and a single livery carries a
  // registration code.
  static std::vector<LiveryData> smallList() {
    return {
        gf_livery("AAL", "A20N", "AAL A20N 1"),
        gf_livery("AAL", "A20N", "AAL A20N C", "", true),
        gf_livery("AAL", "B738", "AAL B738 1", "N101AA"),
        gf_livery("FDX", "B77W", "FDX B77W C", "", true),
        gf_livery("PVT", "C172", "PVT C172"),
        gf_livery("SKW", "A20N", "SKW A20N 1"),
        gf_livery("SKW", "A20N", "SKW A20N 2"),
        gf_livery("SKW", "EC35", "SKW EC35"),
        gf_livery("ZZZ", "A20N", "ZZZ A20N"),
        gf_livery("ZZZ", "C172", "ZZZ C172"),
    };
  }
};

// The cargo mark becomes part of the text, so one comparison covers the titles, their order and
// the flag.
std::vector<std::string> lf_entryTitles(const std::vector<TitleEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.title + (e.cargo ? " (cargo)" : ""));
  return out;
}

TEST_F(LiveryIndexTest, SmallListFillsEveryStructure) {
  build(smallList());

  std::vector<std::string> airlines;
  for (const auto& [airline, types] : g_airlineIndex) airlines.push_back(airline);
  // Airlines are sorted before the comparison because the test does not rely on the order in which
  // the index hands them out.
  EXPECT_EQ(sorted(airlines), (std::vector<std::string>{"AAL", "FDX", "PVT", "SKW", "ZZZ"}));
  // Within one airline and type the order of the input list must survive, with passenger and cargo
  // titles in the same list.
  EXPECT_EQ(lf_entryTitles(g_airlineIndex.at("AAL").at("A20N")),
            (std::vector<std::string>{"AAL A20N 1", "AAL A20N C (cargo)"}));
  EXPECT_EQ(lf_entryTitles(g_airlineIndex.at("SKW").at("A20N")),
            (std::vector<std::string>{"SKW A20N 1", "SKW A20N 2"}));

  // Passenger and cargo structures hold a key only with a title under it.
  EXPECT_FALSE(g_paxAirlineMap.contains("FDX"));
  EXPECT_EQ(texts(g_cargoAirlineMap.at("FDX").at("B77W")), (std::vector<std::string>{"FDX B77W C"}));
  EXPECT_EQ(texts(g_cargoAirlineMap.at("AAL").at("A20N")), (std::vector<std::string>{"AAL A20N C"}));
  EXPECT_FALSE(g_cargoAirlineMap.at("AAL").contains("B738"));
  EXPECT_FALSE(g_cargoAirlineMap.contains("SKW"));
  EXPECT_EQ(texts(g_paxAirlineMap.at("SKW").at("A20N")), (std::vector<std::string>{"SKW A20N 1", "SKW A20N 2"}));

  // The order between airlines is left open here, hence the sort. The cargo title of AAL must not
  // show up among the passenger ones.
  EXPECT_EQ(sorted(texts(g_paxModelIndex.at("A20N"))),
            (std::vector<std::string>{"AAL A20N 1", "SKW A20N 1", "SKW A20N 2", "ZZZ A20N"}));
  EXPECT_EQ(texts(g_cargoModelIndex.at("A20N")), (std::vector<std::string>{"AAL A20N C"}));
  EXPECT_FALSE(g_paxModelIndex.contains("B77W"));
  EXPECT_FALSE(g_cargoModelIndex.contains("B738"));
  // The four passenger types are A20N, B738, C172 and EC35, and the two cargo types are A20N and
  // B77W. A20N counts on both sides.
  EXPECT_EQ(g_paxModelIndex.size(), 4u);
  EXPECT_EQ(g_cargoModelIndex.size(), 2u);

  // Nine of the ten liveries have an empty code, and none of them may leave an entry.
  ASSERT_EQ(g_regcodeMap.size(), 1u);
  EXPECT_EQ(g_regcodeMap.at("N101AA"), "AAL B738 1");
  EXPECT_TRUE(g_specialLiveries.empty());

  EXPECT_TRUE(gf_airlineHasModel("AAL", "B738"));
  // FDX has this type as cargo alone, so the question covers both kinds of livery.
  EXPECT_TRUE(gf_airlineHasModel("FDX", "B77W"));
  EXPECT_FALSE(gf_airlineHasModel("AAL", "B77W"));
  EXPECT_FALSE(gf_airlineHasModel("XXX", "A20N"));
  EXPECT_TRUE(gf_modelHasLivery("B77W"));
  EXPECT_TRUE(gf_modelHasLivery("C172"));
  EXPECT_FALSE(gf_modelHasLivery("B744"));

  // Slot 0 takes the light type and slot 2 the rotorcraft. A20N, B738 and B77W fall under Large
  // and Heavy in the log and appear in none of the three slots.
  EXPECT_EQ(g_categoryModels[0], (std::vector<std::string>{"C172"}));
  EXPECT_TRUE(g_categoryModels[1].empty());
  EXPECT_EQ(g_categoryModels[2], (std::vector<std::string>{"EC35"}));
  EXPECT_EQ(g_liveryCount.load(), 10);
  EXPECT_TRUE(g_liveriesProcessed.load());

  // Every view points into the airline index's own texts.
  const std::string_view found = lf_findLiveryTitle("SKW A20N 2");
  // Comparing addresses instead of texts catches a view of a copy with equal content. A title this
  // short may be stored inside the string object itself, so the address holds only while the
  // entries stay where they are.
  EXPECT_EQ(found.data(), g_airlineIndex.at("SKW").at("A20N")[1].title.data());
  EXPECT_TRUE(lf_findLiveryTitle("SKW A20N 3").empty());
  // An empty view is the answer for not found, and an empty title must give the same answer.
  EXPECT_TRUE(lf_findLiveryTitle("").empty());

  // The counts follow from the small list. Large has five passenger liveries: two of AAL, two of
  // SKW and the A20N of ZZZ, plus one AAL cargo livery. The two generic models are the ZZZ types.
  // Light and Rotorcraft have liveries, so of the categories that can be switched off just
  // HighPerf gets such a line.
  const std::vector<std::string> expected = {
      "",
      "Processing scanned liveries",
      marked("reading AIG-regcodes failed?"),
      "1 registration codes",
      "5 airlines, 4 pax aircraft models and 2 cargo aircraft models",
      "1 similar model definitions",
      "2 models have a generic livery",
      "  A20N,C172",
      "Category Light: 2 pax liveries",
      "  C172",
      "Category Buzjets: No livery found",
      "Category Large: 5 pax liveries and 1 cargo liverie",
      "  A20N,B738",
      "Category Heavy: 0 pax liveries and 1 cargo liverie",
      "  B77W",
      "Category HighPerf: No livery found",
      "HIGH_PERF_AIRCRAFT temporary switched off because you do not have High Perf aircraft installed",
      "Category Rotorcraft: 1 pax liverie",
      "  EC35",
  };
  EXPECT_EQ(buildLog(), expected);
}

TEST_F(LiveryIndexTest, EmptyListSwitchesTheCategoriesOffForTheRunOnly) {
  // Writes the three settings to the parameters file first, so that there is stored text to
  // compare with later.
  for (CheckBoxParameter* key : {&g_lightAircraft, &g_helicopters, &g_highPerfAircraft}) key->save();
  const std::string storedBefore = test::gf_readFile(gf_parametersPath());
  // Without this a missing or empty file would equal itself afterwards and the comparison would
  // prove nothing.
  ASSERT_NE(storedBefore.find("HELICOPTERS"), std::string::npos);

  build({});
  const std::vector<std::string> expected = {
      "",
      "Processing scanned liveries",
      marked("reading AIG-regcodes failed?"),
      "0 registration codes",
      "0 airlines, 0 pax aircraft models and 0 cargo aircraft models",
      "0 similar model definitions",
      "No generic liveries",
      "Category Light: No livery found",
      "LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed",
      "Category Buzjets: No livery found",
      "Category Large: No livery found",
      "Category Heavy: No livery found",
      "Category HighPerf: No livery found",
      "HIGH_PERF_AIRCRAFT temporary switched off because you do not have High Perf aircraft installed",
      "Category Rotorcraft: No livery found",
      "HELICOPTERS temporary switched off because you do not have Helicopters installed",
  };
  EXPECT_EQ(buildLog(), expected);
  EXPECT_EQ(g_liveryCount.load(), 0);
  // Switching off has three effects that must agree: the value reads false, the box is cleared and
  // the box can no longer be used.
  for (CheckBoxParameter* key : {&g_lightAircraft, &g_helicopters, &g_highPerfAircraft}) {
    SCOPED_TRACE(key->name);
    EXPECT_FALSE(key->value());
    EXPECT_EQ(controls().checked(key->name), 0);
    EXPECT_EQ(controls().enabled(key->name), 0);
  }
  // The user's choice stays on disk: the next build decides again.
  EXPECT_EQ(test::gf_readFile(gf_parametersPath()), storedBefore);

  // Helicopters installed: the rebuild gives the setting back and enables its box again.
  rebuild({gf_livery("SKW", "EC35", "SKW EC35")});
  // The test sets nothing itself between the two builds, so the value can only come back through
  // the rebuild. Light aircraft are still missing from the new list and stay off.
  EXPECT_TRUE(g_helicopters.value());
  EXPECT_EQ(controls().checked("HELICOPTERS"), 1);
  EXPECT_EQ(controls().enabled("HELICOPTERS"), 1);
  EXPECT_FALSE(g_lightAircraft.value());
  EXPECT_EQ(controls().enabled("LIGHT_AIRCRAFT"), 0);
  EXPECT_EQ(test::gf_readFile(gf_parametersPath()), storedBefore);
}

TEST_F(LiveryIndexTest, SwitchedOffByTheUserStaysOffWithoutALogLine) {
  // The value is already off when the build looks at it, so there is nothing to switch and nothing
  // to log. The box is disabled all the same, as no helicopter is installed.
  g_helicopters.assign(false);
  build({gf_livery("SKW", "A20N", "SKW A20N 1")});
  EXPECT_FALSE(logHas("HELICOPTERS temporary switched off because you do not have Helicopters installed"));
  EXPECT_EQ(controls().enabled("HELICOPTERS"), 0);
  // The same list gave the setting back in the test above. The outcome depends on who switched it
  // off, the build or the user, so the build has to keep the two apart.
  rebuild({gf_livery("SKW", "EC35", "SKW EC35")});
  EXPECT_FALSE(g_helicopters.value()) << "a rebuild never switches on what the user switched off";
}

// The passenger count is printed even at zero once there is cargo, while the cargo part is left
// out at zero. The singular is used for exactly one, so zero takes the plural.
TEST_F(LiveryIndexTest, CategoryLineCountsPassengerAndCargoLiveries) {
  struct Row {
    int pax;
    int cargo;
    const char* line;
  };
  const Row rows[] = {
      {1, 0, "Category Large: 1 pax liverie"},
      {2, 0, "Category Large: 2 pax liveries"},
      {0, 1, "Category Large: 0 pax liveries and 1 cargo liverie"},
      {0, 2, "Category Large: 0 pax liveries and 2 cargo liveries"},
      {1, 2, "Category Large: 1 pax liverie and 2 cargo liveries"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::vector<LiveryData> list;
    // Airline and type stay the same and the titles are numbered, so the counts must come from
    // liveries and not from distinct types.
    for (int i = 0; i < row.pax; ++i) list.push_back(gf_livery("SKW", "B738", "pax " + std::to_string(i)));
    for (int i = 0; i < row.cargo; ++i)
      list.push_back(gf_livery("SKW", "B738", "cargo " + std::to_string(i), "", true));
    rebuild(std::move(list));
    EXPECT_TRUE(logHas(row.line));
  }
}

TEST_F(LiveryIndexTest, ModelListsWrapAfterTwentyTypes) {
  struct Row {
    int types;
    std::vector<std::size_t> lineLengths;  // types per line
  };
  // The limits are the interesting rows: no types give no line at all, and 20 or 40 types must not
  // leave an empty line at the end.
  const Row rows[] = {{0, {}}, {1, {1}}, {20, {20}}, {21, {20, 1}}, {40, {20, 20}}, {41, {20, 20, 1}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.types);
    std::vector<std::string> types;
    for (int i = 0; i < row.types; ++i) types.push_back(fmt::format("T{:03}", i));
    // The log is not emptied between rows, so the new lines are found by the count before the
    // call.
    const auto before = logLines().size();
    lf_logModelList(types);
    const auto lines = logLines();
    ASSERT_EQ(lines.size() - before, row.lineLengths.size());
    // This index runs on across the lines, so a type lost or repeated at a break shows up. With 21
    // types the first line ends in T019 and the second holds T020 alone.
    std::size_t next = 0;
    for (std::size_t l = 0; l < row.lineLengths.size(); ++l) {
      std::string expected = "  ";
      // The comma stands between types of one line, so a full line does not end with one.
      for (std::size_t k = 0; k < row.lineLengths[l]; ++k) expected += (k ? "," : "") + types[next++];
      EXPECT_EQ(lines[before + l], expected);
    }
  }
}

// One generic livery changes the noun to the singular, and the model list still follows on its own
// line.
TEST_F(LiveryIndexTest, OneGenericTypeIsOneModel) {
  build({gf_livery("ZZZ", "B738", "ZZZ B738")});
  EXPECT_TRUE(logHas("1 model have a generic livery"));
  EXPECT_TRUE(logHas("  B738"));
}

TEST_F(LiveryIndexTest, SecondStartUpWithoutResetKeepsEverything) {
  // Sets the processed flag, which makes the next build skip its list.
  build(smallList());
  const auto categories = g_categoryModels;
  const auto lines = logLines().size();
  // A restart that read the stored settings again: the category without liveries stays off.
  g_highPerfAircraft.assign(true);
  // A value no build produces, so that the 10 expected below proves that the skipping build stores
  // the count again.
  g_liveryCount.store(-1);  // the restart emptied the window's values
  build({gf_livery("NEW", "B738", "NEW B738")});
  const auto after = logLines();
  // The count taken before the second build is the index of the first line it adds. Unlike a full
  // build, the skip logs no blank line first.
  EXPECT_EQ(after[lines], "Processing scanned liveries skipped; already done in previous start-up");
  EXPECT_EQ(g_categoryModels, categories);
  EXPECT_FALSE(g_airlineIndex.contains("NEW"));
  EXPECT_EQ(g_liveryCount.load(), 10);
  // Skipping the list does not skip the switches: the category is switched off again from what the
  // first build found.
  EXPECT_FALSE(g_highPerfAircraft.value());
  EXPECT_EQ(controls().enabled("HIGH_PERF_AIRCRAFT"), 0);
}

// Every title text any structure can hand out.
std::vector<std::string> lf_everyTitle() {
  std::vector<std::string> all;
  for (const auto& [airline, types] : g_airlineIndex)
    for (const auto& [type, list] : types)
      for (const auto& e : list) all.push_back(e.title);
  for (const auto* map : {&g_paxAirlineMap, &g_cargoAirlineMap})
    for (const auto& [airline, types] : *map)
      for (const auto& [type, list] : types) all.insert(all.end(), list.begin(), list.end());
  for (const auto* index : {&g_paxModelIndex, &g_cargoModelIndex})
    for (const auto& [type, list] : *index) all.insert(all.end(), list.begin(), list.end());
  // Just the titles are taken, so the callers check the registration codes themselves.
  for (const auto& [code, title] : g_regcodeMap) all.emplace_back(title);
  all.insert(all.end(), g_specialLiveries.begin(), g_specialLiveries.end());
  return all;
}

TEST_F(LiveryIndexTest, RebuildAfterResetHoldsOnlyTheSecondList) {
  // The first list, with a special livery from a user file and registration codes.
  writeFile("input/my_regcodes/mine.txt", "old SKW A20N special;D-OLD1\n");
  build({gf_livery("OLD", "B738", "old OLD B738", "D-OLD0"), gf_livery("SKW", "A20N", "old SKW A20N"),
         gf_livery("SKW", "A20N", "old SKW A20N special"), gf_livery("ZZZ", "C172", "old ZZZ C172"),
         gf_livery("ZZZ", "EC35", "old ZZZ EC35")});
  // The file names one of the five titles, and the build turns just that one into a special
  // livery.
  ASSERT_EQ(g_specialLiveries.size(), 1u);
  // With random choice off the match is predictable: the tests below expect the first fitting
  // title, although SKW has more than one A20N.
  g_randomKey.assign(false);
  AircraftPerfData first;
  first.identity.airline = "SKW";
  first.identity.type = "A20N";
  matchLivery(first);
  // A match against the first list must have worked, or the comparison after the rebuild would
  // show nothing about leftovers.
  ASSERT_EQ(first.liveryTitle, "old SKW A20N");
  g_notCreatedTitles.emplace_back(first.liveryTitle);  // an owned copy outlives the indexes

  // The engine empties its records before the indexes go; the reset and the second list follow.
  first = AircraftPerfData{};
  // The file goes before the rebuild, so a special livery or D-OLD1 found afterwards can only be
  // left over from the first list.
  std::filesystem::remove(at("input/my_regcodes/mine.txt"));
  rebuild({gf_livery("NEW", "A321", "new NEW A321", "D-NEW0"), gf_livery("SKW", "A20N", "new SKW A20N 1"),
           gf_livery("SKW", "A20N", "new SKW A20N 2"), gf_livery("ZZZ", "EC35", "new ZZZ EC35")});

  // A search from the back that starts at position 0 can match at the very beginning alone, so
  // this tests for a prefix.
  for (const std::string& title : lf_everyTitle()) EXPECT_EQ(title.rfind("new ", 0), 0u) << title;
  // One old code came with a livery record and the other from the user file, so both ways into the
  // map are covered.
  EXPECT_FALSE(g_regcodeMap.contains("D-OLD0"));
  EXPECT_FALSE(g_regcodeMap.contains("D-OLD1"));
  EXPECT_TRUE(g_specialLiveries.empty());
  EXPECT_TRUE(lf_findLiveryTitle("old SKW A20N").empty());
  EXPECT_EQ(g_categoryModels[0], std::vector<std::string>{});
  EXPECT_EQ(g_categoryModels[2], (std::vector<std::string>{"EC35"}));
  EXPECT_EQ(g_liveryCount.load(), 4);

  struct Row {
    const char* airline;
    const char* type;
    const char* registration;
    const char* title;
  };
  // The rows take different routes: the airline's own livery, then nothing for an airline and code
  // of the first list, then a registration code that wins although the type is B744 and the livery
  // an A321, then the generic EC35. C172 had a generic livery in the first list alone and finds
  // nothing now.
  const Row rows[] = {
      {"SKW", "A20N", "", "new SKW A20N 1"}, {"OLD", "B738", "D-OLD0", ""}, {"XXX", "B744", "D-NEW0", "new NEW A321"},
      {"XXX", "EC35", "", "new ZZZ EC35"},   {"XXX", "C172", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.airline) + " " + row.type);
    AircraftPerfData flight;
    flight.identity.airline = row.airline;
    flight.identity.type = row.type;
    flight.identity.registration = row.registration;
    // The category follows from the type and is set before the match, as the record does not fill
    // it in by itself here.
    flight.category = gf_modelCategory(row.type);
    matchLivery(flight);
    EXPECT_EQ(flight.liveryTitle, row.title);
  }
}

TEST_F(LiveryIndexTest, BuildAfterOnlyTheFlagWasClearedStartsFromEmptyStructures) {
  build({gf_livery("SKW", "A20N", "old SKW A20N", "D-OLD0"), gf_livery("ZZZ", "C172", "old ZZZ C172")});
  // The flag alone decides between skipping and building. Everything else still holds the first
  // list, so the build has to empty the structures itself.
  g_liveriesProcessed.store(false);  // a restart that asked for a rebuild without a reset
  build({gf_livery("SKW", "A20N", "new SKW A20N")});
  for (const std::string& title : lf_everyTitle()) EXPECT_EQ(title.rfind("new ", 0), 0u) << title;
  // The second list has no codes, so anything left here would be D-OLD0.
  EXPECT_EQ(g_regcodeMap.size(), 0u);
  EXPECT_TRUE(g_categoryModels[0].empty());
}

TEST_F(LiveryIndexTest, ListNotGroupedByAirlineLosesNoLivery) {
  // AAL returns after SKW, and its A20N returns after a B738. A build that started a new entry at
  // each change of airline or type would overwrite t1 or t3.
  build({gf_livery("AAL", "A20N", "t1"), gf_livery("SKW", "A20N", "t2"), gf_livery("AAL", "A20N", "t3"),
         gf_livery("AAL", "B738", "t4"), gf_livery("AAL", "A20N", "t5", "", true)});
  EXPECT_EQ(lf_entryTitles(g_airlineIndex.at("AAL").at("A20N")), (std::vector<std::string>{"t1", "t3", "t5 (cargo)"}));
  // The cargo title t5 is missing here on purpose, as this index holds passenger titles.
  EXPECT_EQ(sorted(texts(g_paxModelIndex.at("A20N"))), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST_F(LiveryIndexTest, AirlinePrefixesAreTheFirstThreeCharacters) {
  build({gf_livery("AB", "A20N", "t1"), gf_livery("ABCD", "A20N", "t2"), gf_livery("SKW", "A20N", "t3")});
  // ABCD is cut to ABC, while AB is shorter than three characters and stays as it is, without
  // padding.
  EXPECT_EQ(sorted(gf_airlinePrefixes()), (std::vector<std::string>{"AB", "ABC", "SKW"}));
}

}  // namespace
}  // namespace kvt
