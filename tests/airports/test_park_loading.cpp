// Loading the park airport: the airport file's checks, the quality rating, the learned file's
// merge with its settings snapshot, and saving what was learned over several visits.
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>

#include <fmt/format.h>

#include "airports/airport_file.h"
#include "airports/engine_hooks.h"
#include "airports/learned_merge.h"
#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "airports/stand_use_keys.h"
#include "core/bounded_documents.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/settings_keys.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"
#include "model/flight_identity.h"
#include "tests/airports/airport_fixture.h"
#include "tests/airports/fake_archive.h"
#include "tests/support/recording_controls.h"
#include "tests/support/recording_ui.h"

namespace kvt {
namespace {

using test::apfHead;
using test::makeOption;
using test::makeStand;

namespace fs = std::filesystem;

// Five stands about 100 m apart on one meridian; A2 and A3 are wide enough to overlap.
const std::string kStands =
    "<parkpositions>"
    "<parkpos id=\"A1\" latitude=\"52.000000\" longitude=\"4.000000\" heading=\"90.0\" radius=\"20.0\" cargo=\"false\" "
    "ramp=\"false\"><opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"3\" hh=\"10\" cs=\"KLM1\"/></parkpos>"
    "<parkpos id=\"A2\" latitude=\"52.001000\" longitude=\"4.000000\" heading=\"90.0\" radius=\"70.0\" cargo=\"false\" "
    "ramp=\"false\"/>"
    "<parkpos id=\"A3\" latitude=\"52.002000\" longitude=\"4.000000\" heading=\"90.0\" radius=\"70.0\" cargo=\"true\" "
    "ramp=\"false\"/>"
    "<parkpos id=\"A4\" latitude=\"52.003000\" longitude=\"4.000000\" heading=\"90.0\" radius=\"20.0\" cargo=\"false\" "
    "ramp=\"true\"/>"
    "<parkpos id=\"H1\" latitude=\"52.004000\" longitude=\"4.000000\" heading=\"0.0\" radius=\"15.0\" heli=\"true\" "
    "ramp=\"false\"/>"
    "</parkpositions>";

const std::string kLocalPath = "airports/my_thirdparty2024/EGLL.xml";
// Where the learned file of kLocalPath belongs: the publisher's name in the airport file gives the
// folder below thirdparty, and the airport code gives the file name. A change of Some Pub in the
// helpers below therefore has to be made here too.
const std::string kLearnedPath = "airports/learned2024/thirdparty/Some Pub/EGLL.xml";

// Runs real files through gf_readApf and gf_saveAirportFile. writeAirport and writeLearned put the
// two input files in place, load reads and applies them, learn adds uses to the loaded stands, and
// learnedOptions gives what was learned as text. Because the loaded airport lives in globals, two
// calls of load in one test stand for two visits to the airport.
class ParkLoadingTest : public test::AirportTest {
 protected:
  // The globals outlast a test, so the ones the loader and the saver depend on get a fixed start
  // here. The base class goes first, so that its own settings cannot undo these.
  void SetUp() override {
    AirportTest::SetUp();
    // The paths above hold the 2024 folder names and are expected with g_msfs2020 false, so it is
    // set here and again after each reset of the parameters.
    g_msfs2020.assign(false);
    g_parkAirport.assign("EGLL");
    g_learnedUpdates.store(0);
    g_parameterChanged.store(false);
    g_handmade = false;
    g_learnedFile = LearnedFile{};
    g_parkPositions.clear();
  }
  void TearDown() override {
    g_parkingActive.store(false);
    gf_leaveParkAirport();
    AirportTest::TearDown();
  }
  // extraParameters must be complete parameter elements, since they go in just before the end of
  // the head's parameters block. stands is the whole parkpositions block, by default the five
  // stands of kStands.
  void writeAirport(const std::string& extraParameters = "", const std::string& stands = kStands) {
    std::string head = apfHead({{"airport_name", "Heath Field"}, {"publisher", "Some Pub"}, {"altitude", "83"}});
    head.insert(head.find("</parameters>"), extraParameters);
    writeProgramFile(kLocalPath, head + stands);
  }
  // Differs from writeAirport in two ways: it adds the parkpositions element itself, so the caller
  // passes bare parkpos entries, and its head has no altitude.
  void writeLearned(const std::string& parameters, const std::string& parkpositions) {
    std::string head = apfHead({{"airport_name", "Heath Field"}, {"publisher", "Some Pub"}});
    head.insert(head.find("</parameters>"), parameters);
    writeProgramFile(kLearnedPath, head + "<parkpositions>" + parkpositions + "</parkpositions>");
  }
  // Empties g_parkAirportInfo first, so a value seen after the load was set by it. Returns the
  // loader's error text, which is empty on success; errors in the user's file leave as
  // UserErrorException instead.
  std::string load() {
    g_parkAirportInfo = ParkAirportInfo{};
    return gf_readApf(kLocalPath, g_parkAirportInfo, g_parkAirportQuality);
  }
  // The reference points into g_parkPositions and lasts until the next load fills it again. A
  // missing name fails the test and gives an empty stand, so the caller's checks can run on.
  const ParkPosition& stand(const std::string& name) {
    for (const ParkPosition& s : g_parkPositions)
      if (s.name == name) return s;
    static ParkPosition none;
    ADD_FAILURE() << "no stand " << name;
    return none;
  }
  // Learns one use of a stand as the engine does.
  void learn(const std::string& name, const std::string& airline, const std::string& reg, DaySlot slot) {
    // Each call counts one update, and the saver shows that count in its message. The callsign is
    // the airline with 12 behind it, so two calls for one airline differ in stand, registration or
    // time alone.
    for (ParkPosition& s : g_parkPositions) {
      if (s.name != name) continue;
      FlightIdentity flight;
      flight.airline = airline;
      flight.type = "A320";
      gf_addOption(s.options, flight, false, slot, airline + "12", reg, &test::gf_fakeRegistrationOwner);
      g_learnedUpdates.fetch_add(1);
    }
  }
  // An option reads stand:airline/registration/day/half hours, for example A1:DLH//2/20 for a
  // flight without a registration on day 2 in half hour 20. The sorting makes two lists comparable
  // whatever the order of the options in the stands.
  std::vector<std::string> learnedOptions() {
    std::vector<std::string> out;
    for (const ParkPosition& s : g_parkPositions)
      for (const StandOption& o : s.options)
        if (o.learned)
          out.push_back(s.name + ":" + o.airline + "/" + o.registration + "/" + std::to_string(o.day) + "/" +
                        gf_bitset2hours(o.slots));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Real and soft uses are rated apart and packed into one number. One stand with a single option
// rates 63, one stand in ten with an option rates 6, so the rating follows the share of stands
// that have uses, not their count. With no options at all both parts are -1.
TEST(QualityFactor, RatesTheKnownUsesOfTheStands) {
  struct Case {
    const char* what;
    std::vector<StandOptions> stands;
    std::int32_t real, soft;
    const char* text;
  };
  auto opt = [](std::int32_t day, HalfHourSet slots, bool soft = false, std::int32_t ordinal = 1) {
    return makeOption("A", "B", "", day, slots, ordinal, false, soft);
  };
  std::vector<StandOptions> tenWithOne(10);
  tenWithOne[0] = {opt(3, 0b111)};
  // Many stands, with the same share holding that option.
  std::vector<StandOptions> manyWithOne(1100);
  // 110 of 1,100 stands is the same tenth as one of ten, so both cases expect 6.
  for (std::size_t i = 0; i < manyWithOne.size(); i += 10) manyWithOne[i] = {opt(3, 0b111)};
  std::vector<StandOptions> full(1);
  // The shift leaves the low 48 bits, one for each half hour of a day, and the days run through 1
  // to 7. This takes the rating to 99, the highest, which is shown without a soft part.
  for (int i = 0; i < 300; ++i) full[0].push_back(opt(1 + i % 7, ~0ull >> 16));
  const Case cases[] = {
      {"no stand has options", {{}, {}}, -1, -1, "  "},
      {"ten stands, one option of three half hours", tenWithOne, 6, 0, " 6/ 0"},
      {"1,100 stands, every tenth with one option of three half hours", manyWithOne, 6, 0, " 6/ 0"},
      {"one stand, one soft option of one half hour", {{opt(1, 1, true)}}, 0, 63, " 0/63"},
      {"a free entry counts for nothing", {{opt(1, 1, false, 0)}}, 0, 0, " 0/ 0"},
      {"the most a stand can score", full, 99, 0, "99"},
  };
  for (const Case& c : cases) {
    std::vector<ParkPosition> stands;
    for (StandOptions o : c.stands) stands.push_back(makeStand("S", 52, 4, 20, false, false, false, o));
    const std::uint64_t q = lf_QualityFactor(stands);
    EXPECT_EQ(gf_realQuality(q), c.real) << c.what;
    EXPECT_EQ(gf_softQuality(q), c.soft) << c.what;
    EXPECT_EQ(lf_qualityText(q), c.text) << c.what;
  }
  // A missing soft rating is left out of the text, unlike a soft rating of 0, which shows after
  // the slash when the real one is below 99.
  EXPECT_EQ(lf_qualityText(gf_qualityPair(70, -1)), "70");
}

TEST_F(ParkLoadingTest, AnAirportFileLoadsNumberedRatedAndShown) {
  // Qf_real comes without a Qf_soft, so the soft part stays -1 and the panel shows 70 alone.
  writeAirport("<parameter name=\"Qf_real\" value=\"70\"/><parameter name=\"RT_traffic_week\" value=\"33\"/>");
  EXPECT_EQ(load(), "");
  ASSERT_EQ(g_parkPositions.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g_parkPositions[i].id, static_cast<int>(i + 1));
  // Neighbours are about 111 m apart. The radii of A2 and A3 add up to 140 m and overlap; A1 with
  // A2 comes to 90 m and does not. The numbers are stand ids, which start at 1, not positions in
  // the vector.
  EXPECT_EQ(stand("A2").overlapping, std::vector<std::int32_t>{3});
  EXPECT_EQ(stand("A3").overlapping, std::vector<std::int32_t>{2});
  EXPECT_EQ(gf_realQuality(g_parkAirportQuality), 70);
  EXPECT_EQ(gf_softQuality(g_parkAirportQuality), -1);
  EXPECT_EQ(gf_airportPanel().quality, "70");
  EXPECT_EQ(gf_airportPanel().standCount, 5);
  EXPECT_EQ(gf_airportPanel().publisher, "Some Pub");
  EXPECT_EQ(g_parkAirportInfo.airportName, "Heath Field");
  EXPECT_EQ(g_parkAirportInfo.altitude, 83);
  EXPECT_EQ(g_rtTrafficWeek.load(), 33);
  EXPECT_EQ(g_parkingPercentage.value(), 30);
  EXPECT_TRUE(g_parkingActive.load());
  // The path is fixed at the load even though no learned file exists yet, so that a save knows
  // where to write.
  EXPECT_EQ(g_learnedFile.path.generic_string(), kLearnedPath);
  EXPECT_TRUE(logHas("Airport file read from \"" + kLocalPath + "\" for Heath Field"));
  EXPECT_TRUE(logHas("          parking_percentage      : 30%"));
  EXPECT_TRUE(logHas("          publisher               : Some Pub"));
  EXPECT_TRUE(logHas("          altitude                : 83 ft"));
  EXPECT_TRUE(logHas("          num_parkpos             : 5"));
  EXPECT_TRUE(logHas("          quality factor          : 70"));
  EXPECT_TRUE(logHas("          RT traffic week         : 33"));
}

TEST_F(ParkLoadingTest, BrokenAirportFilesAreRefusedWithTheirTexts) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  };
  const std::string head = apfHead({{"altitude", "1"}});
  std::string deep = head + "<parkpositions><parkpos id=\"A1\">";
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  deep += "</parkpos></parkpositions>";
  const Case cases[] = {
      {"not XML", "<meta><", kLocalPath + " could not be loaded: "},
      {"a stand nested 100,000 deep", deep, kLocalPath + " could not be loaded: nested deeper than 64 levels"},
      {"larger than any airport file", "", kLocalPath + " could not be loaded: larger than 256 MB (268435457 bytes)"},
      {"no meta block", "<parameters><parameter name=\"altitude\" value=\"1\"/></parameters>",
       kLocalPath + " but refused to load, copyright problem"},
      {"no stands", head, "no stands found"},
  };
  for (const Case& c : cases) {
    // An empty content marks the size case: the file is written empty and then stretched to
    // 268,435,457 bytes, one above 256 MB.
    writeProgramFile(kLocalPath, c.content);
    if (c.content.empty()) fs::resize_file(program(kLocalPath), kMaxXmlFileBytes + 1);  // sparse: costs no disk
    // Just the start is compared, because the parser's own description follows the text for a file
    // that is not XML.
    EXPECT_EQ(load().substr(0, c.expected.size()), c.expected) << c.what;
  }
  // This looks at the state after the last case, so the case without stands has to stay at the end
  // of the table.
  EXPECT_TRUE(g_parkingActive.load()) << "an airport without stands still loads";
  EXPECT_TRUE(logHas("===> meta data incorrect?"));
  g_parkAirport.assign("");
  EXPECT_EQ(load(), "gf_readApf, no park airport set");
}

TEST_F(ParkLoadingTest, UserErrorsPassOnAndLeaveNoHalfReadStands) {
  writeProgramFile(kLocalPath, apfHead({{"publisher", "x"}}) + kStands);
  try {
    load();
    ADD_FAILURE() << "no error 65";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
  }
  // The id A1 appears twice. By then the first stand has been read, so the stands must be dropped
  // again for none to remain.
  writeAirport("", "<parkpositions><parkpos id=\"A1\"/><parkpos id=\"A1\"/></parkpositions>");
  EXPECT_THROW(load(), UserErrorException);
  EXPECT_TRUE(g_parkPositions.empty());
  EXPECT_FALSE(g_parkingActive.load());
}

TEST_F(ParkLoadingTest, AnArchivedFileIsFetchedIntoTheParkAirportCopy) {
  test::FakeArchive archive;
  const std::string head = apfHead({{"airport_name", "Heath Field"}, {"publisher", "stock"}, {"altitude", "83"}});
  archive.serve("MSFS/archive/stock/EGLL.xml", head + kStands);
  g_parkAirportInfo = ParkAirportInfo{};
  // Called directly, as load() knows the local path alone. The file the archive holds under
  // MSFS/archive is asked for without the MSFS part and copied to park_airport.xml; its learned
  // file goes by the publisher, here stock.
  EXPECT_EQ(gf_readApf("archive/stock/EGLL.xml", g_parkAirportInfo, g_parkAirportQuality), "");
  EXPECT_TRUE(fs::exists(program("airports/park_airport.xml")));
  EXPECT_EQ(g_parkPositions.size(), 5u);
  EXPECT_EQ(g_learnedFile.path.generic_string(), "airports/learned2024/stock/EGLL.xml");
  EXPECT_TRUE(logHas("Airport file read from \"archive/stock/EGLL.xml\" for Heath Field"));
  EXPECT_EQ(gf_readApf("archive/stock/EDDF.xml", g_parkAirportInfo, g_parkAirportQuality),
            "error downloading from on line");
}

TEST_F(ParkLoadingTest, LearnedEntriesMergeByTheirRules) {
  writeAirport();
  writeLearned("<parameter name=\"LATERAL_RANGE\" value=\"30\"/>",
               // radius widened; a change that is not marked as one is ignored
               "<parkpos id=\"A1\" radius_change=\"true\" radius=\"24.0\">"
               // the airport file's option again, and once more with another callsign: both covered
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"3\" hh=\"10\" cs=\"KLM1\"/>"
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"3\" hh=\"10\" cs=\"KLM9\"/>"
               // overlapping with more half hours: kept whole, so none of them is lost
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"3\" hh=\"10,11,12\"/>"
               // the same flight on other weekdays
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"4\" hh=\"10\"/>"
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"5\" hh=\"10\" cs=\"TOW 1\"/></parkpos>"
               "<parkpos id=\"A2\" radius_change=\"false\" radius=\"99.0\"/>"
               "<parkpos id=\"A3\" cargo_change=\"true\" cargo=\"false\"/>"
               "<parkpos id=\"M1\" latitude=\"52.010000\" longitude=\"4.000000\" heading=\"180.0\" radius=\"25.0\" "
               "cargo=\"true\" ramp=\"false\" manual=\"true\"><opt reg=\"PH-BXA\" day=\"1\" hh=\"2\"/></parkpos>"
               "<parkpos id=\"A4\" latitude=\"52.1\" longitude=\"4.0\" radius=\"20.0\" manual=\"true\"/>"
               "<parkpos id=\"M2\" latitude=\"0\" longitude=\"0\" radius=\"20.0\" manual=\"true\"/>"
               "<parkpos id=\"GONE\"><opt reg=\"\" airl=\"X\" type=\"Y\" day=\"1\" hh=\"1\"/></parkpos>");
  EXPECT_EQ(load(), "");
  const ParkPosition& a1 = stand("A1");
  // Radii are kept in nautical miles, the files have metres; 1852 metres make one nautical mile.
  EXPECT_DOUBLE_EQ(a1.radius * 1852, 24.0);
  EXPECT_TRUE(a1.radiusChanged);
  // The airport file's option plus three of the five learned ones. The two covered entries add
  // none; the longer time range, day 4 and day 5 are appended and take the ordinals 2 to 4.
  ASSERT_EQ(a1.options.size(), 4u);
  EXPECT_TRUE(a1.options[0].learned) << "the covered airport-file option now counts as learned";
  EXPECT_EQ(gf_bitset2hours(a1.options[1].slots), "10,11,12");
  EXPECT_EQ(a1.options[1].ordinal, 2);
  EXPECT_EQ(a1.options[2].day, 4);
  EXPECT_EQ(a1.options[2].ordinal, 3);
  EXPECT_EQ(a1.options[3].callsign, "TOW 1") << "learned files keep every option";
  EXPECT_EQ(a1.options[3].ordinal, 4);
  EXPECT_DOUBLE_EQ(stand("A2").radius * 1852, 70.0);
  EXPECT_FALSE(stand("A2").radiusChanged);
  EXPECT_FALSE(stand("A3").cargo);
  EXPECT_TRUE(stand("A3").cargoChanged);
  const ParkPosition& m1 = stand("M1");
  EXPECT_TRUE(m1.manual);
  EXPECT_EQ(m1.id, 6) << "hand-added stands are numbered after the airport file's";
  ASSERT_EQ(m1.options.size(), 1u);
  EXPECT_TRUE(m1.options[0].learned);
  // The entry holds no airline; KLM comes from looking up the owner of PH-BXA.
  EXPECT_EQ(m1.options[0].airline, "KLM");
  EXPECT_EQ(g_parkPositions.size(), 6u);
  EXPECT_EQ(g_learnedFile.state, LearnedState::Merged);
  // These are A4, which would be a second stand of that name, M2, which has no place, and GONE,
  // which the airport lacks. They stay as text so that a save can write them back.
  EXPECT_EQ(g_learnedFile.keptEntries.size(), 3u) << "refused and unknown entries are kept";
  EXPECT_EQ(g_lateralRange.value(), 30);
  EXPECT_TRUE(logHas("Read from learned airport file: \"" + kLearnedPath + "\""));
  EXPECT_TRUE(logHas("===> manually created standid A4 already exists in " + kLearnedPath));
  EXPECT_TRUE(logHas("===> manually created standid M2 misses correct attributes in " + kLearnedPath));
  EXPECT_TRUE(logHas("learned stand GONE in " + kLearnedPath + " not found?"));
  EXPECT_NE(g_parkAirportQuality, kNoQuality) << "the quality is recomputed from the merged stands";
}

// The planner's form of each stand's options is made with the read, of the merged options.
TEST_F(ParkLoadingTest, TheReadMakesThePlannersFormOfTheMergedOptions) {
  writeAirport();
  writeLearned("",
               "<parkpos id=\"A1\"><opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"4\" hh=\"10,11\"/>"
               "<opt reg=\"\" airl=\"KLM\" type=\"B738\" day=\"6\" hh=\"3\" soft=\"true\"/></parkpos>");
  EXPECT_EQ(load(), "");
  ASSERT_EQ(stand("A1").options.size(), 3u);
  for (const ParkPosition& s : g_parkPositions) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.useKeys.fits(s.options.size()));
    StandUseKeys fresh;
    // Building the form anew from the merged options and comparing field by field shows that the
    // stored one was made after the merge; one made before it would hold a single key for A1
    // instead of three.
    gf_makeUseKeys(s.options, s.options.size(), fresh);
    ASSERT_EQ(s.useKeys.keys.size(), fresh.keys.size());
    for (std::size_t i = 0; i < fresh.keys.size(); ++i) {
      EXPECT_EQ(s.useKeys.keys[i].index, fresh.keys[i].index);
      EXPECT_EQ(s.useKeys.keys[i].slots, fresh.keys[i].slots);
    }
    EXPECT_EQ(s.useKeys.first, fresh.first);
    EXPECT_EQ(s.useKeys.slots, fresh.slots);
  }
  EXPECT_EQ(stand("A1").useKeys.keys.size(), 3u);
}

TEST_F(ParkLoadingTest, TheSettingsSnapshotIsApplied) {
  struct Case {
    const char* what;
    std::string parameters;
    std::function<void()> check;
  };
  // A MAX_FIT of n half hours is logged as (n + 1) / 2 hours: 47 gives 24, 20 gives 10.5. 47 is
  // also the upper limit and the value when the file has none. Percentages and lateral ranges stop
  // at 100.
  const Case cases[] = {
      {"absent values", "",
       [] {
         EXPECT_EQ(g_maxLive.value(), -1);
         EXPECT_EQ(g_parkingPercentage.value(), 30);
         EXPECT_EQ(g_maxFit.value(), 47);
       }},
      {"MAX_FIT 47 is 24 hours", "<parameter name=\"MAX_FIT\" value=\"47\"/>",
       [this] {
         EXPECT_FLOAT_EQ(g_maxFitFl.value(), 24.0f);
         EXPECT_TRUE(logHas("          MAX_FIT                 : 47 (max number of half hours, is 24 hrs decimal)"));
       }},
      {"MAX_FIT 60 is clamped", "<parameter name=\"MAX_FIT\" value=\"60\"/>", [] { EXPECT_EQ(g_maxFit.value(), 47); }},
      {"MAX_FIT_WEEK stands in", "<parameter name=\"MAX_FIT_WEEK\" value=\"20\"/>",
       [this] {
         EXPECT_EQ(g_maxFit.value(), 20);
         EXPECT_TRUE(logHas("is 10.5 hrs decimal"));
       }},
      {"values are taken and logged",
       "<parameter name=\"MAX_LIVE\" value=\"12\"/><parameter name=\"parking_percentage\" value=\"55\"/>"
       "<parameter name=\"WEEK\" value=\"true\"/><parameter name=\"LEARN_SOFT\" value=\"false\"/>",
       [this] {
         EXPECT_EQ(g_maxLive.value(), 12);
         EXPECT_EQ(g_parkingPercentage.value(), 55);
         EXPECT_TRUE(g_week.value());
         EXPECT_FALSE(g_learnSoft.value());
         EXPECT_TRUE(logHas("          WEEK                    : true"));
         EXPECT_TRUE(logHas("          parking_percentage      : 55"));
       }},
      {"out-of-range values are clamped",
       "<parameter name=\"parking_percentage\" value=\"150\"/><parameter name=\"LATERAL_RANGE\" value=\"500\"/>",
       [] {
         EXPECT_EQ(g_parkingPercentage.value(), 100);
         EXPECT_EQ(g_lateralRange.value(), 100);
         EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), 100.0);
       }},
      {"AUTO_RANGE off restores the manual range",
       "<parameter name=\"LATERAL_RANGE\" value=\"30\"/><parameter name=\"AUTO_RANGE\" value=\"false\"/>",
       [] { EXPECT_EQ(g_lateralRange.value(), 40) << "whatever LATERAL_RANGE the file holds"; }},
  };
  // With AUTO_RANGE off the lateral range comes from this hook, so 40 wins over the 30 in the
  // file. The hooks are emptied after the loop, as they would act on later tests.
  ParkingHooks hooks;
  hooks.manualLateralRange = [] { return 40; };
  gf_setParkingHooks(hooks);
  for (const Case& c : cases) {
    // Each case must start from the defaults, or a value taken by the case before would pass for
    // an absent one. g_msfs2020 is set after the reset, so that the reset cannot change the
    // folders in use.
    gf_resetAllParametersToDefaults();
    g_msfs2020.assign(false);
    writeAirport();
    writeLearned(c.parameters, "");
    EXPECT_EQ(load(), "") << c.what;
    c.check();
  }
  gf_setParkingHooks({});
}

// Reading the files changes nothing the main loop owns; the apply alone gives the settings,
// globals, log lines and message of a load, in the order the load gives them.
TEST_F(ParkLoadingTest, AReadChangesNothingUntilItsApply) {
  // Puts what a load may change into one line, so a single comparison before and after the read
  // catches a change in any of these values.
  auto state = [] {
    return fmt::format(
        "live {} share {} week {} fit {} range {} traffic week {} altitude {} handmade {} stands {} shown {} "
        "learned '{}' publisher '{}' active {}",
        g_maxLive.value(), g_parkingPercentage.value(), g_week.value(), g_maxFit.value(), g_lateralRange.value(),
        g_rtTrafficWeek.load(), g_parkAirportAltitude, g_handmade, g_parkPositions.size(), gf_airportPanel().standCount,
        g_learnedFile.path.generic_string(), gf_airportPanel().publisher, g_parkingActive.load());
  };
  struct Case {
    const char* what;
    std::string learned;  // the learned file's parameters; empty: no learned file
    std::string applied;  // the state after the apply
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<std::string> controls;  // what the apply leaves the window's controls to show
  };
  const std::string warning =
      "Warning: learned file airport name: \"Other Field\" differs from archived file airport name: \"Heath Field\"";
  const Case cases[] = {
      {"without a learned file",
       "",
       "live 7 share 30 week false fit 3 range 12 traffic week 33 altitude 83 handmade false stands 5 shown 5 "
       "learned '" +
           kLearnedPath + "' publisher 'Some Pub' active true",
       {"          parking_percentage      : 30%", "Airport file read from \"" + kLocalPath + "\" for Heath Field"},
       {},
       {"parking_percentage disabled", "parking_percentage 30", "Flush static enabled"}},
      {"with a learned file of another name",
       "<parameter name=\"MAX_LIVE\" value=\"12\"/><parameter name=\"parking_percentage\" value=\"55\"/>"
       "<parameter name=\"WEEK\" value=\"true\"/><parameter name=\"LATERAL_RANGE\" value=\"30\"/>"
       "<parameter name=\"MAX_FIT\" value=\"20\"/>",
       "live 12 share 55 week true fit 20 range 30 traffic week 33 altitude 83 handmade false stands 5 shown 5 "
       "learned '" +
           kLearnedPath + "' publisher 'Some Pub' active true",
       {"Read from learned airport file: \"" + kLearnedPath + "\"", warning, "          MAX_LIVE                : 12",
        "          LATERAL_RANGE           : 30", "          WEEK                    : true",
        "          parking_percentage      : 55",
        "          MAX_FIT                 : 20 (max number of half hours, is 10.5 hrs decimal)",
        "learned stand Z9 in " + kLearnedPath + " not found?",
        "Airport file read from \"" + kLocalPath + "\" for Heath Field"},
       {warning},
       {"MAX_LIVE 12", "LATERAL_RANGE 30", "LATERAL_RANGE enabled", "WEEK on", "parking_percentage 55",
        "MAX_FIT_FL 10.500000", "Flush static enabled"}},
  };
  // The window's messages and control changes are recorded, so that a read which speaks to the
  // window can be told from one that leaves it to the apply.
  auto ui = std::make_shared<test::RecordingUi>();
  gf_setUiSink(ui);
  test::RecordingControls controls;
  // The window shows states, not calls: their order carries nothing.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const Case& c : cases) {
    gf_resetAllParametersToDefaults();
    g_msfs2020.assign(false);
    // The start values differ from what an apply sets, so a value that it fails to set shows.
    // Where the expected text repeats one, as with live 7, fit 3 and range 12 in the first case, a
    // load without a learned file must not touch it.
    g_maxLive.assign(7);
    g_parkingPercentage.assign(9);
    g_maxFit.assign(3);
    g_lateralRange.assign(12);
    g_rtTrafficWeek.store(1);
    g_parkAirportAltitude = 5;
    g_handmade = true;
    g_learnedFile = LearnedFile{};
    gf_publishAirportPanel([](AirportPanel& panel) {
      panel.standCount = -1;
      panel.publisher.clear();
    });
    g_parkingActive.store(false);
    gf_enableControl(g_parkingPercentage, true);  // as a park airport before this one leaves it
    ui->clear();
    controls.clear();
    fs::remove_all(program("airports/learned2024"));
    writeAirport("<parameter name=\"RT_traffic_week\" value=\"33\"/>");
    if (!c.learned.empty()) {
      std::string head = apfHead({{"airport_name", "Other Field"}, {"publisher", "Some Pub"}});
      head.insert(head.find("</parameters>"), c.learned);
      // Z9 is no stand of the airport; it gives the line about a learned stand that was not found.
      writeProgramFile(kLearnedPath, head + "<parkpositions><parkpos id=\"Z9\"/></parkpositions>");
    }
    const std::string before = state();
    const std::size_t logged = m_log.lines().size();

    // Reading and applying are separate steps. What the read finds, log lines and messages
    // included, travels in the returned object until gf_applyApfRead acts on it.
    ApfRead read = gf_readApfFiles(kLocalPath, nullptr);
    EXPECT_EQ(state(), before) << c.what;
    EXPECT_EQ(m_log.lines().size(), logged) << c.what << ": the read logs nothing itself";
    EXPECT_TRUE(ui->messages().empty()) << c.what;
    EXPECT_TRUE(controls.calls().empty()) << c.what << ": the read leaves the controls alone";

    g_parkAirportInfo = ParkAirportInfo{};
    EXPECT_EQ(gf_applyApfRead(read, g_parkAirportInfo, g_parkAirportQuality), "") << c.what;
    EXPECT_EQ(state(), c.applied) << c.what;
    EXPECT_EQ(ui->messages(), c.messages) << c.what;
    EXPECT_EQ(sorted(controls.calls()), sorted(c.controls)) << c.what;
    const std::vector<std::string> all = m_log.lines();
    // Keeps the expected ones among the lines added since before the read, in log order. The
    // comparison then fails on a missing line, a doubled one or a changed order, while other lines
    // do not matter.
    std::vector<std::string> lines;
    for (std::size_t i = logged; i < all.size(); ++i)
      if (std::find(c.lines.begin(), c.lines.end(), all[i]) != c.lines.end()) lines.push_back(all[i]);
    EXPECT_EQ(lines, c.lines) << c.what << ": the lines in the order of a load";
    g_parkingActive.store(false);
    gf_leaveParkAirport();
  }
  gf_setUiSink(nullptr);
}

TEST_F(ParkLoadingTest, AHandmadeFileReplacesTheStandsUnlessItIsBroken) {
  writeAirport();
  writeLearned(
      "<parameter name=\"handmade\" value=\"false\"/>",
      "<parkpos id=\"X1\" latitude=\"52.1\" longitude=\"4.1\" heading=\"0.0\" radius=\"20.0\" cargo=\"false\" "
      "ramp=\"false\"/><parkpos id=\"X2\" latitude=\"52.2\" longitude=\"4.1\" heading=\"0.0\" radius=\"20.0\"/>");
  EXPECT_EQ(load(), "");
  EXPECT_TRUE(g_handmade) << "the parameter's presence makes the file hand-made";
  // The two stands of the learned file have replaced the five of the airport file; they were not
  // merged with them.
  ASSERT_EQ(g_parkPositions.size(), 2u);
  EXPECT_EQ(g_parkPositions[0].name, "X1");
  EXPECT_TRUE(logHas("A handmade airport file overruled the archived file!"));
  EXPECT_TRUE(logHas("Airport file read from \"" + kLearnedPath + "\" for Heath Field"));

  // A doubled id in a hand-made file is logged and the file is not used, while the same mistake in
  // the airport file itself leaves the load as an exception.
  writeLearned("<parameter name=\"handmade\" value=\"true\"/>", "<parkpos id=\"X1\"/><parkpos id=\"X1\"/>");
  EXPECT_EQ(load(), "");
  EXPECT_FALSE(g_handmade);
  EXPECT_EQ(g_parkPositions.size(), 5u) << "a broken hand-made file leaves the airport file's stands";
  EXPECT_EQ(g_learnedFile.state, LearnedState::NotMerged);
  EXPECT_TRUE(logHas("exception in lf_readLearned: 94: Parking position X1 appears more than once?"));
}

// Two visits, two saves and a reload keep every learned option exactly once, and the learned
// file never takes the airport file's own options.
TEST_F(ParkLoadingTest, TwoVisitsKeepEveryLearnedOptionOnce) {
  writeAirport();
  EXPECT_EQ(load(), "");
  // The half hours 30 and 31 on A2 stay two options. With the later ones on A4 and A1 this gives
  // the five that are counted below: two on A1, two on A2 and one on A4.
  learn("A1", "DLH", "", gf_makeDaySlot(2, 20));
  learn("A2", "KLM", "PH-BXA", gf_makeDaySlot(6, 30));
  learn("A2", "KLM", "PH-BXA", gf_makeDaySlot(6, 31));
  const std::vector<std::string> first = learnedOptions();
  gf_saveAirportFile();
  EXPECT_TRUE(logHas(" \"" + kLearnedPath + "\" saved with 3 updates "));
  ASSERT_EQ(load(), "");
  EXPECT_EQ(learnedOptions(), first);
  learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
  learn("A1", "DLH", "", gf_makeDaySlot(3, 20));
  std::vector<std::string> both = learnedOptions();
  gf_saveAirportFile();
  ASSERT_EQ(load(), "");
  EXPECT_EQ(learnedOptions(), both);
  EXPECT_EQ(both.size(), 5u);
  // The file is read once more without the loader, to count the options as they are stored, before
  // any merge can hide a double one.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(program(kLearnedPath).c_str()));
  int kept = 0;
  for (pugi::xml_node p : doc.child("parkpositions").children("parkpos"))
    for (pugi::xml_node o : p.children("opt")) {
      ++kept;
      EXPECT_STRNE(o.attribute("cs").value(), "KLM1") << "the airport file's option is not copied";
    }
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(stand("A1").options.size(), 3u) << "its airport-file option and two learned ones";
}

TEST_F(ParkLoadingTest, SavedFilesAndTheirMessages) {
  struct Case {
    int updates;
    bool parameterChanged;
    std::string ending;
  };
  const Case cases[] = {
      {0, true, "saved with 0 updates and one or more parameter changes"},
      {1, false, "saved with 1 update "},
      {2, false, "saved with 2 updates "},
  };
  for (const Case& c : cases) {
    writeAirport();
    ASSERT_EQ(load(), "");
    // The counters are set by hand and no stand is touched, so the message and the reset after a
    // save are tested apart from any learning.
    g_learnedUpdates.store(c.updates);
    g_parameterChanged.store(c.parameterChanged);
    gf_saveAirportFile();
    EXPECT_TRUE(logHas(c.ending)) << c.ending;
    EXPECT_EQ(g_learnedUpdates.load(), 0);
    EXPECT_FALSE(g_parameterChanged.load());
  }
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(program(kLearnedPath).c_str()));
  // A stand enters the learned file when something about it changed or was learned; the settings
  // are written even so.
  EXPECT_FALSE(doc.child("parkpositions").child("parkpos")) << "no stand changed or learned anything";
  EXPECT_EQ(lf_intParameter(doc, "LATERAL_RANGE"), 40);
}

TEST_F(ParkLoadingTest, AHandmadeAirportIsSavedWhole) {
  writeAirport();
  writeLearned("<parameter name=\"handmade\" value=\"true\"/>",
               "<parkpos id=\"X1\" latitude=\"52.1\" longitude=\"4.1\" heading=\"0.0\" radius=\"20.0\">"
               "<opt reg=\"\" airl=\"A\" type=\"B\" day=\"1\" hh=\"1\"/></parkpos>"
               "<parkpos id=\"X2\" latitude=\"52.2\" longitude=\"4.1\" heading=\"0.0\" radius=\"20.0\"/>");
  ASSERT_EQ(load(), "");
  // A hand-made file is written whole, so the flag has nothing to mark: the stand keeps its values
  // without the radius_change attribute.
  g_parkPositions[1].radiusChanged = true;
  g_learnedUpdates.store(1);
  gf_saveAirportFile();
  EXPECT_TRUE(logHas(" handmade \"" + kLearnedPath + "\" saved with 1 update "));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(program(kLearnedPath).c_str()));
  // The learned file was written without an altitude, so the 83 comes from the airport file.
  EXPECT_EQ(lf_intParameter(doc, "altitude"), 83);
  // One of the two stands has an option, which gives about half of the 63 that a lone stand with
  // one option rates.
  EXPECT_EQ(lf_intParameter(doc, "Qf_real"), 32);
  EXPECT_EQ(lf_intParameter(doc, "Qf_soft"), 0);
  const pugi::xml_node x2 = doc.child("parkpositions").first_child().next_sibling();
  EXPECT_STREQ(x2.attribute("latitude").value(), "52.200000");
  EXPECT_FALSE(x2.attribute("radius_change"));
  EXPECT_EQ(doc.child("parkpositions").first_child().child("opt").attribute("hh").as_string(), std::string("1"));
}

TEST_F(ParkLoadingTest, NothingLearnedIsLostWhenFilesAreBrokenOrSavesFail) {
  writeAirport();
  // A learned file that does not parse is kept under numbered names, never overwritten.
  writeProgramFile(kLearnedPath, "<broken");
  // With this name taken by other content, the broken file has to go to the next free number,
  // EGLL1.xml.
  writeProgramFile("airports/learned2024/thirdparty/Some Pub/EGLL0.xml", "earlier");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(test::gf_readFile(program("airports/learned2024/thirdparty/Some Pub/EGLL1.xml")), "<broken");
  EXPECT_EQ(test::gf_readFile(program("airports/learned2024/thirdparty/Some Pub/EGLL0.xml")), "earlier");
  EXPECT_TRUE(logHas(kLearnedPath + " found, but could not be loaded, saved as *.0.xml: "));

  // A learned file whose meta block is refused is moved aside before the save writes a new one.
  const std::string refused =
      "<parameters/><parkpositions><parkpos id=\"A1\"><opt reg=\"\" airl=\"Q\" type=\"R\" "
      "day=\"1\" hh=\"1\"/></parkpos></parkpositions>";
  writeProgramFile(kLearnedPath, refused);
  ASSERT_EQ(load(), "");
  EXPECT_EQ(g_learnedFile.state, LearnedState::NotMerged);
  learn("A1", "DLH", "", gf_makeDaySlot(2, 20));
  gf_saveAirportFile();
  // EGLL0 and EGLL1 are taken, so the refused file is copied to EGLL2. Its entry for A1 would
  // otherwise be lost, since the save writes what is in memory and the load took nothing from that
  // file.
  EXPECT_EQ(test::gf_readFile(program("airports/learned2024/thirdparty/Some Pub/EGLL2.xml")), refused);
  EXPECT_TRUE(logHas("was not merged, kept as"));

  // A learned entry whose stand is gone survives a save and comes back when the stand does.
  writeLearned("", "<parkpos id=\"GONE\"><opt reg=\"\" airl=\"X\" type=\"Y\" day=\"1\" hh=\"1\"/></parkpos>");
  ASSERT_EQ(load(), "");
  learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
  gf_saveAirportFile();
  // The new airport file has a stand GONE, so the kept entry now merges like any other.
  writeAirport("",
               "<parkpositions><parkpos id=\"GONE\" latitude=\"52.0\" longitude=\"4.0\" radius=\"20\"/>"
               "<parkpos id=\"A4\" latitude=\"52.1\" longitude=\"4.0\" radius=\"20\"/></parkpositions>");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(learnedOptions(), (std::vector<std::string>{"A4:EZY//1/1", "GONE:X//1/1"}));

  // A save that breaks off leaves the old file byte-identical.
  const std::string before = test::gf_readFile(program(kLearnedPath));
  learn("A4", "EZY", "", gf_makeDaySlot(2, 2));
  // The fault makes the write break off. It is taken out straight after the save, as it would stop
  // later saves too.
  gf_setApfWriteFault([] { return true; });
  gf_saveAirportFile();
  gf_setApfWriteFault(nullptr);
  EXPECT_EQ(test::gf_readFile(program(kLearnedPath)), before);
  EXPECT_TRUE(logHas(" saving \"" + kLearnedPath + "\" did not succeed"));
}

TEST_F(ParkLoadingTest, WithoutALoadTheSaverUsesThePublisherFolder) {
  struct Case {
    std::string publisher;
    std::string expected;
  };
  const Case cases[] = {
      {"stock", "airports/learned2024/stock/EGLL.xml"},
      {"simaddon", "airports/learned2024/simaddon/EGLL.xml"},
      {"Some Pub", "airports/learned2024/thirdparty/Some Pub/EGLL.xml"},
      {"unknown", "airports/learned2024/thirdparty/unknown/EGLL.xml"},
      {"../..", "airports/learned2024/thirdparty/.._../EGLL.xml"},
  };
  for (const Case& c : cases) {
    // Without a load there is no path, so the saver makes it from the publisher: stock and
    // simaddon have folders of their own, other names go below thirdparty. A name with a slash
    // becomes one folder name there and so stays below it.
    g_learnedFile = LearnedFile{};
    g_parkAirportInfo.publisher = c.publisher;
    gf_saveAirportFile();
    EXPECT_TRUE(fs::exists(program(c.expected))) << c.expected;
  }
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(program("airports/learned2024/thirdparty/unknown/EGLL.xml").c_str()));
  EXPECT_EQ(lf_stringParameter(doc, "BGLpath"), "");
  EXPECT_EQ(lf_stringParameter(doc, "manufacturer"), "");
}

// Every value of every stand the learned file carries: place, radius, flags and each option whole.
std::string lf_standValues(const ParkPosition& s) {
  // Angles and radii are turned back from radians and nautical miles into the degrees and metres
  // of the file, with its number of decimals, so that rounding in the conversion does not count as
  // a change.
  std::string text = fmt::format(
      "{} {:.6f},{:.6f} h{:.1f} r{:.1f} cargo={} ramp={} heli={} manual={} widened={} "
      "recargoed={}",
      s.name, s.lat, s.lon, s.heading * kRadToDeg, s.radius / kNmPerMetre, s.cargo, s.ramp, s.heli, s.manual,
      s.radiusChanged, s.cargoChanged);
  for (const StandOption& o : s.options)
    text += fmt::format(" | {} {}/{}/{} cs={}:{} day={} hh={} soft={} learned={}", o.ordinal, o.airline, o.type,
                        o.registration, o.callsign, o.callsign2, o.day, gf_bitset2hours(o.slots), o.soft, o.learned);
  return text;
}

// What a user changes and the program learns comes back from the learned file value for value:
// a radius and a cargo flag changed either way, stands added by hand of every kind, and options with
// every field set (a known registration gets its owner from the data base both times).
TEST_F(ParkLoadingTest, EveryChangedValueComesBackFromTheLearnedFile) {
  writeAirport();
  // The three stands added by hand differ in cargo, ramp and heli, and M1 has values with a half,
  // such as 181.5 degrees, which a writer of whole numbers would lose.
  writeLearned("",
               "<parkpos id=\"M1\" latitude=\"52.010000\" longitude=\"4.100000\" heading=\"181.5\" radius=\"25.5\" "
               "cargo=\"true\" ramp=\"true\" manual=\"true\"/>"
               "<parkpos id=\"M2\" latitude=\"52.020000\" longitude=\"4.200000\" heading=\"12.5\" radius=\"14.0\" "
               "heli=\"true\" ramp=\"false\" manual=\"true\"/>"
               "<parkpos id=\"M3\" latitude=\"52.030000\" longitude=\"4.300000\" heading=\"270.0\" radius=\"31.0\" "
               "cargo=\"false\" ramp=\"true\" manual=\"true\"/>");
  ASSERT_EQ(load(), "");
  for (ParkPosition& s : g_parkPositions) {
    if (s.name == "A1") {  // cargo switched on, radius widened
      // The flag beside the value matters: the merge ignores a radius whose change is not marked,
      // so a new value without its flag would not come back.
      s.cargo = s.cargoChanged = true;
      s.radius = 33.3 * kNmPerMetre;
      s.radiusChanged = true;
    } else if (s.name == "A3") {  // cargo switched off
      s.cargo = false;
      s.cargoChanged = true;
    } else if (s.name == "A4") {  // only widened
      s.radius = 21.5 * kNmPerMetre;
      s.radiusChanged = true;
    } else if (s.name == "M1") {
      // Bits 47 and 0 are the last and the first half hour of a day, the two ends of the range.
      s.options.push_back(makeOption("EZY", "A20N", "G-UZHA", 6, (1ull << 47) | 1, 1, true, true, "EZY12", "EZY13"));
    } else if (s.name == "A2") {
      // The shifted pattern sets the half hours 20, 21 and 23, so the list in the file has a gap.
      s.options.push_back(makeOption("SWR", "BCS3", "HB-JCA", 2, 0b1011ull << 20, 1, true, false, "SWR7", ""));
      s.options.push_back(makeOption("XXX", "YYY", "PH-BXA", 7, 1ull << 30, 2, true, false, "", "KLM9"));
      s.options.push_back(makeOption("DLH", "A321", "", 1, 1ull << 5, 3, true, true, "DLH5", "DLH6"));
    }
  }
  std::vector<std::string> before;
  for (const ParkPosition& s : g_parkPositions) before.push_back(lf_standValues(s));
  // The known registration is saved without airline and type, which the data base gives back.
  std::replace(before.begin(), before.end(), before[1],
               std::string(before[1]).replace(before[1].find("XXX/YYY"), 7, "KLM/B738"));
  g_learnedUpdates.store(4);
  gf_saveAirportFile();
  ASSERT_EQ(load(), "");
  std::vector<std::string> after;
  for (const ParkPosition& s : g_parkPositions) after.push_back(lf_standValues(s));
  EXPECT_EQ(after, before);
}

// A kept entry (its stand is gone) is written back byte for byte at every save: its quotes, blanks,
// comment and nesting stay, and the file does not grow from save to save.
TEST_F(ParkLoadingTest, AKeptEntryIsWrittenBackAsItWasRead) {
  // Sixty levels inside the entry stay below the limit of 64 for the whole file, with
  // parkpositions and parkpos above them.
  std::string nested;
  for (int i = 0; i < 60; ++i) nested += "<x a='1'>";
  for (int i = 0; i < 60; ++i) nested += "</x>";
  // The text is full of places where a plain search for the end of the entry would stop early: a
  // tag end inside quotes, the element's own tags in a comment and in a processing instruction, a
  // CDATA section, and a blank in the closing tag.
  const std::string gone =
      "<parkpos  id='GONE' extra=\"a &amp; b\" q='x/>y>'>\n  <!-- by hand <parkpos> -->\n<?note </parkpos>?>"
      "  <opt reg=\"\" airl=\"X\" type=\"Y\" day=\"1\" hh=\"1\"/>" +
      nested + "<![CDATA[ <not/> ]]></parkpos >";
  writeAirport();
  writeLearned("", gone + "<parkpos id=\"A1\"><opt reg=\"\" airl=\"Q\" type=\"R\" day=\"2\" hh=\"3\"/></parkpos>");
  std::uintmax_t size = 0;
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    ASSERT_EQ(load(), "");
    ASSERT_EQ(g_learnedFile.keptEntries, std::vector<std::string>{gone});
    // The half hour moves on with each save, so that every round really learns one new option.
    learn("A4", "EZY", "", gf_makeDaySlot(1, 1 + save));
    gf_saveAirportFile();
    const std::string written = test::gf_readFile(program(kLearnedPath));
    EXPECT_NE(written.find("\t" + gone + "\n"), std::string::npos) << written;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(written.c_str()));
    // The stands in the file are GONE, A1 and A4; a kept entry counts like the others and comes
    // first.
    EXPECT_EQ(lf_intParameter(doc, "num_parkpos"), 3);
    EXPECT_EQ(doc.child("parkpositions").first_child().attribute("id").value(), std::string("GONE"));
    if (save > 0) {
      // The sizes are unsigned, so a file that had shrunk would give a huge difference and fail
      // here as well.
      EXPECT_LT(fs::file_size(program(kLearnedPath)) - size, 80u) << "one option more, nothing else";
    }
    size = fs::file_size(program(kLearnedPath));
  }
}

// An entry for a stand that a later entry of the same file makes by hand is kept at the first
// reading; so it is after a save, when the file is read back.
TEST_F(ParkLoadingTest, AnEntryBeforeTheHandMadeStandItNamesIsKeptAgainAfterASave) {
  // The file is merged from front to back: when this entry is met there is no M1 yet, and it is
  // kept as text. Kept entries are written before the stands, so after a save the order is the
  // same again.
  const std::string early =
      "<parkpos id=\"M1\"><opt reg=\"\" airl=\"EZY\" type=\"A320\" day=\"5\" hh=\"20\"/></parkpos>";
  writeAirport();
  writeLearned("", early +
                       "<parkpos id=\"M1\" latitude=\"51.473\" longitude=\"-0.463\" heading=\"90.0\" radius=\"25.0\" "
                       "manual=\"true\"/>");
  ASSERT_EQ(load(), "");
  ASSERT_EQ(g_learnedFile.keptEntries, std::vector<std::string>{early});
  const auto optionsOfM1 = [] {
    for (const ParkPosition& p : g_parkPositions)
      if (p.name == "M1") return p.options.size();
    return std::size_t{99};
  };
  // The count itself is not laid down; what matters is that the second load gives the same, so the
  // kept entry has not turned into an option of M1.
  const std::size_t firstOptions = optionsOfM1();
  learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
  gf_saveAirportFile();
  ASSERT_EQ(load(), "");
  EXPECT_EQ(g_learnedFile.keptEntries, std::vector<std::string>{early});
  EXPECT_EQ(optionsOfM1(), firstOptions);
}

// Learned files beyond the bounds are not read, kept aside with the reason in the log, and the
// save writes a new file beside that copy.
TEST_F(ParkLoadingTest, LearnedFilesBeyondTheBoundsAreKeptAsideUnread) {
  const std::string backup = "airports/learned2024/thirdparty/Some Pub/EGLL0.xml";
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  struct Case {
    const char* what;
    std::string entries;  // "" for a file larger than the bound
    std::string reason;
  };
  const Case cases[] = {
      {"an entry nested 100,000 deep", "<parkpos id=\"A1\">" + deep + "</parkpos>", "nested deeper than 64 levels"},
      {"larger than any learned file", "", "larger than 256 MB (268435457 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has to find EGLL0.xml free, or its copy would get the next number.
    fs::remove(program(backup));
    writeAirport();
    writeLearned("", c.entries);
    if (c.entries.empty()) fs::resize_file(program(kLearnedPath), kMaxXmlFileBytes + 1);  // sparse
    const std::uintmax_t size = fs::file_size(program(kLearnedPath));
    ASSERT_EQ(load(), "");
    EXPECT_TRUE(logHas(kLearnedPath + " found, but could not be loaded, saved as *.0.xml: " + c.reason));
    EXPECT_EQ(g_learnedFile.state, LearnedState::NotMerged);
    EXPECT_EQ(fs::file_size(program(backup)), size);
    learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
    gf_saveAirportFile();
    // The new file is small, as it holds the learned option and the settings, while the copy keeps
    // its full size after the save.
    EXPECT_LT(fs::file_size(program(kLearnedPath)), 4096u);
    EXPECT_EQ(fs::file_size(program(backup)), size);
  }
}

// A save after an unmerged load keeps the learned file in place until the new one replaces it: a
// write that breaks off leaves it whole, and the next load finds its backup instead of making more.
TEST_F(ParkLoadingTest, AnUnmergedLearnedFileStaysInPlaceWhileItsSaveFails) {
  const std::string folder = "airports/learned2024/thirdparty/Some Pub/";
  const std::string refused =
      "<parameters/><parkpositions><parkpos id=\"A1\"><opt reg=\"\" airl=\"Q\" type=\"R\" "
      "day=\"1\" hh=\"1\"/></parkpos></parkpositions>";
  writeAirport();
  writeProgramFile(kLearnedPath, refused);
  ASSERT_EQ(load(), "");
  ASSERT_EQ(g_learnedFile.state, LearnedState::NotMerged);
  learn("A1", "DLH", "", gf_makeDaySlot(2, 20));
  // This save copies the refused file to EGLL0.xml and then breaks off. The file in place must not
  // be touched before its successor is complete, or a break at this point would leave no learned
  // file.
  gf_setApfWriteFault([] { return true; });
  gf_saveAirportFile();
  gf_setApfWriteFault(nullptr);
  EXPECT_TRUE(logHas(" saving \"" + kLearnedPath + "\" did not succeed"));
  EXPECT_EQ(test::gf_readFile(program(kLearnedPath)), refused) << "the learned file is never moved away";
  EXPECT_EQ(test::gf_readFile(program(folder + "EGLL0.xml")), refused);
  gf_saveAirportFile();  // the same visit tries again: its copy is made already
  EXPECT_FALSE(fs::exists(program(folder + "EGLL1.xml")));
  EXPECT_EQ(learnedOptions(), std::vector<std::string>{"A1:DLH//2/20"});

  // What a kill after the copy leaves: the file, its copy and the temporary file of the new one.
  // The next run's save finds the copy, makes no other, and writes the file.
  writeProgramFile(kLearnedPath, refused);
  writeProgramFile(folder + "EGLL.xml.kvt-tmp.999999.1", "<meta");
  ASSERT_EQ(load(), "");
  ASSERT_EQ(g_learnedFile.state, LearnedState::NotMerged);
  learn("A2", "EZY", "", gf_makeDaySlot(3, 4));
  gf_saveAirportFile();
  EXPECT_FALSE(fs::exists(program(folder + "EGLL1.xml"))) << "the copy left behind is found, not made again";
  EXPECT_FALSE(fs::exists(program(folder + "EGLL.xml.kvt-tmp.999999.1")));
  EXPECT_EQ(test::gf_readFile(program(folder + "EGLL0.xml")), refused);
  ASSERT_EQ(load(), "");
  // The refused file's own option for A1 does not appear: it was set aside, not merged, and the
  // file now holds what this run learned.
  EXPECT_EQ(learnedOptions(), std::vector<std::string>{"A2:EZY//3/4"});

  // Next run: the file (saved over now) is merged; a broken one is kept once, however often it is loaded.
  writeProgramFile(kLearnedPath, "<broken");
  ASSERT_EQ(load(), "");
  ASSERT_EQ(load(), "");
  EXPECT_EQ(test::gf_readFile(program(folder + "EGLL1.xml")), "<broken");
  EXPECT_FALSE(fs::exists(program(folder + "EGLL2.xml"))) << "a backup left behind is found, not made again";
}

// What a save of an earlier version left when it was stopped after moving the learned file aside:
// only the backup, perhaps with a temporary file of the new one. The next load reads the newest
// backup in its place, and its save writes the learned file again.
TEST_F(ParkLoadingTest, ABackupLeftAloneIsReadInPlaceOfTheLearnedFile) {
  const std::string folder = "airports/learned2024/thirdparty/Some Pub/";
  writeAirport();
  const std::string older = apfHead({{"airport_name", "Heath Field"}}) +
                            "<parkpositions><parkpos id=\"A2\"><opt reg=\"\" airl=\"OLD\" type=\"A320\" day=\"1\" "
                            "hh=\"1\"/></parkpos></parkpositions>";
  const std::string newer = apfHead({{"airport_name", "Heath Field"}}) +
                            "<parkpositions><parkpos id=\"A3\"><opt reg=\"\" airl=\"NEW\" type=\"A320\" day=\"2\" "
                            "hh=\"2\"/></parkpos></parkpositions>";
  writeProgramFile(folder + "EGLL0.xml", older);
  writeProgramFile(folder + "EGLL1.xml", newer);
  // A cut-off temporary file must not be taken for a backup, and it is gone at the end.
  writeProgramFile(folder + "EGLL.xml.kvt-tmp.999999.1", newer.substr(0, 40));
  // The two files are written within moments of each other, so the older one is set back an hour
  // to make the newest clear.
  fs::last_write_time(program(folder + "EGLL0.xml"),
                      fs::last_write_time(program(folder + "EGLL1.xml")) - std::chrono::hours(1));
  ASSERT_EQ(load(), "");
  EXPECT_TRUE(
      logHas("learned file " + kLearnedPath + " not found, its backup " + folder + "EGLL1.xml is read in its place"));
  EXPECT_EQ(learnedOptions(), std::vector<std::string>{"A3:NEW//2/2"});
  // The path is still that of the missing file, so the save writes there and leaves the backup
  // alone.
  EXPECT_EQ(g_learnedFile.path.generic_string(), kLearnedPath);
  learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
  gf_saveAirportFile();
  EXPECT_EQ(test::gf_readFile(program(folder + "EGLL1.xml")), newer) << "the backup stays as it was";
  EXPECT_FALSE(fs::exists(program(folder + "EGLL2.xml")));
  ASSERT_EQ(load(), "");
  EXPECT_EQ(learnedOptions(), (std::vector<std::string>{"A3:NEW//2/2", "A4:EZY//1/1"}));
  EXPECT_FALSE(logHas("EGLL0.xml is read"));
  EXPECT_FALSE(fs::exists(program(folder + "EGLL.xml.kvt-tmp.999999.1")));
}

// A kept entry of a file in another encoding cannot be copied as bytes into the UTF-8 file: it is
// written once in UTF-8 and stays so from then on.
TEST_F(ParkLoadingTest, AKeptEntryOfAnotherEncodingIsWrittenInUtf8AndThenKept) {
  writeAirport();
  // The 22 characters cut off are the length of a plain XML declaration with its line end; the
  // file may have one declaration, and here it must name ISO-8859-1.
  writeProgramFile(kLearnedPath, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                                     apfHead({{"airport_name", "Heath Field"}}).substr(22) +
                                     "<parkpositions><parkpos id='Z\xFCrich'/></parkpositions>");
  ASSERT_EQ(load(), "");
  // The byte FC is ü in ISO-8859-1 and becomes the two bytes C3 BC. The entry is written out anew,
  // which also turns the single quotes into double ones; from the next load on the text no longer
  // changes.
  EXPECT_EQ(g_learnedFile.keptEntries, std::vector<std::string>{"<parkpos id=\"Z\xC3\xBCrich\"/>"});
  learn("A4", "EZY", "", gf_makeDaySlot(1, 1));
  gf_saveAirportFile();
  ASSERT_EQ(load(), "");
  EXPECT_EQ(g_learnedFile.keptEntries, std::vector<std::string>{"<parkpos id=\"Z\xC3\xBCrich\"/>"});
}

// Names from outside files reach the log and the window cut short, however long they are in the file.
TEST_F(ParkLoadingTest, LongNamesFromTheFilesAreCutShortInTheLogAndTheWindow) {
  // 50 MB, which is the 52,428,800 in the expected text; 160 characters are shown before the cut.
  const std::string name(50 * 1024 * 1024, 'N');
  const std::string id(1024 * 1024, 'S');
  const std::string cut = std::string(160, 'N') + "... (52428800 bytes)";
  writeProgramFile(kLocalPath,
                   apfHead({{"airport_name", name}, {"publisher", "Some Pub"}, {"altitude", "83"}}) + kStands);
  const std::string day(1024 * 1024, '9');
  // Two long values take different ways to the log: the id of an unknown stand and the day of an
  // option, which is skipped because it is no valid day.
  writeLearned("", "<parkpos id=\"" + id + "\"/><parkpos id=\"A1\"><opt reg=\"\" airl=\"X\" type=\"Y\" day=\"" + day +
                       "\" hh=\"1\"/></parkpos>");
  ASSERT_EQ(load(), "");
  EXPECT_TRUE(logHas("Airport file read from \"" + kLocalPath + "\" for " + cut));
  EXPECT_TRUE(logHas("learned stand " + std::string(160, 'S') + "... (1048576 bytes) in "));
  EXPECT_TRUE(logHas("opt of stand A1 with day " + std::string(160, '9') + "... (1048576 bytes) skipped"));
  EXPECT_EQ(g_parkAirportInfo.airportName, name) << "the name itself stays whole for the learned file";
  // A long publisher names the learned file's folder: no path of it is shown whole either.
  const std::string publisher(1024 * 1024, 'P');
  const std::string publisherCut = std::string(160, 'P') + "... (1048576 bytes)";
  writeProgramFile(kLocalPath,
                   apfHead({{"airport_name", "Heath Field"}, {"publisher", publisher}, {"altitude", "83"}}) + kStands);
  ASSERT_EQ(load(), "");
  EXPECT_EQ(gf_airportPanel().publisher, publisherCut);
  EXPECT_TRUE(logHas("          publisher               : " + publisherCut));
  // The bound is far below the shortest of the long values, 1,048,576 bytes, so it finds a whole
  // name in any line, also in ones not named above.
  EXPECT_LT(m_log.text().size(), 32u * 1024) << "no line holds a whole name";
}

}  // namespace
}  // namespace kvt
