// The park-airport list file, the choice of the park airport from the user's position, and the
// nearest stand of a destination airport.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "airports/airport_sources.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "core/status_snapshot.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "tests/airports/fake_archive.h"
#include "tests/airports/park_airport_fixture.h"

namespace kvt {
namespace {

using test::gf_nmNorth;
namespace fs = std::filesystem;

// Tests the reading, saving and reordering of the park-airport list, the choice and loading of the
// park airport, and the search for a destination's nearest stand. The tests share process-wide
// state: they fill g_airports and g_parkAirports, write files into the program folder, set the
// user's position and drive the code with ticks. A choice and the load that follows it take
// separate ticks, so several tests tick twice before they look at the stands. Tests that hold the
// archive call the tick functions one by one, to see the state in between.
class ParkAirportListTest : public test::ParkAirportTest {};

TEST_F(ParkAirportListTest, TheFileIsReadLineByLine) {
  // Of the eight lines three become entries: the blank one is passed over, blanks around a code
  // are dropped, a second comma is a syntax error, codes are matched with their case, and the
  // first line of an airport wins over a later one. A trailing comma, as in EHRD, gives an entry
  // without a stand.
  writeProgramFile("airports/my_park_airports.txt", "EGLL,A12\n\n  EHAM  \nEGKK,1,2\negll\nXXXX\nEGLL,B3\nEHRD,\n");
  EXPECT_FALSE(gf_readParkAirports()) << "an unknown airport makes the result false";
  EXPECT_EQ(listCodes(), (std::vector<std::string>{"EGLL,A12", "EHAM", "EHRD"}));
  EXPECT_EQ(g_parkAirports[1].latitude, 53.0);
  EXPECT_TRUE(logHas("===> my_park_airports.txt:EGKK,1,2 wrong syntax, skipped"));
  EXPECT_TRUE(logHas("airport egll is unknown"));
  EXPECT_TRUE(logHas("airport XXXX is unknown"));
  EXPECT_TRUE(logHas("===> my_park_airports.txt:EGLL double, skipped"));
  EXPECT_TRUE(logHas("3 park airports read from \"my_park_airports.txt\""));
  // A missing file is no error: the result is true, and the three entries of the first reading are
  // gone.
  fs::remove(program("airports/my_park_airports.txt"));
  EXPECT_TRUE(gf_readParkAirports());
  EXPECT_TRUE(g_parkAirports.empty());
  EXPECT_TRUE(logHas("airports/my_park_airports.txt not found"));
}

TEST_F(ParkAirportListTest, OwnAirportFilesAddTheirAirports) {
  writeProgramFile("airports/my_park_airports.txt", "EGLL\n");
  // EGLL is listed already and ZZZZ is no known airport, so two of the four files add an entry.
  // They come behind the listed airport in the order of their codes, EGKK before EHAM, although
  // EHAM was written first, and the unknown code leaves the result true.
  for (const char* f : {"EGLL.xml", "EHAM.txt", "EGKK.xml", "ZZZZ.xml"})
    writeProgramFile(std::string("airports/my_thirdparty2024/") + f, "");
  // EHRD is a known airport, yet its file lies in the folder without the year and adds nothing
  // here.
  writeProgramFile("airports/my_thirdparty/EHRD.xml", "");
  EXPECT_TRUE(gf_readParkAirports());
  EXPECT_EQ(listCodes(), (std::vector<std::string>{"EGLL", "EGKK", "EHAM"}));
  EXPECT_TRUE(logHas("2 park airports added from my_thirdparty folder(-s) "));
}

TEST_F(ParkAirportListTest, ManyAirportsAreWarnedAbove3000) {
  // 3000 has to come first: nothing in the loop clears the log, so the warning of the larger list
  // would still be found when the smaller one is checked.
  for (int count : {3000, 3001}) {
    g_airports.clear();
    std::string text;
    for (int i = 0; i < count; ++i) {
      const std::string code = fmt::format("K{:04}", i);
      g_airports.push_back(Airport{code, "", 40.0, -100.0 + i * 0.001, 0});
      text += code + "\n";
    }
    writeProgramFile("airports/my_park_airports.txt", text);
    EXPECT_TRUE(gf_readParkAirports());
    EXPECT_EQ(g_parkAirports.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(logHas("Warning: There are 3001 airports in my_park_airports.txt"), count == 3001);
  }
}

// Hostile lists: a line of 1 MB reaches the log and the message line cut short; a list beyond any
// real one is neither read nor written over (a sparse file of that size costs no disk).
TEST_F(ParkAirportListTest, LongLinesAreShownCutShortAndAHugeListIsLeftAlone) {
  // One megabyte is 1,048,576 bytes; the line with the two commas is four characters longer, which
  // gives the 1,048,580 in its message.
  const std::string code(1024 * 1024, 'Q');
  writeProgramFile("airports/my_park_airports.txt", "EGLL\n" + code + "\n" + code + ",1,2\n");
  EXPECT_FALSE(gf_readParkAirports());
  EXPECT_TRUE(logHas("airport " + std::string(160, 'Q') + "... (1048576 bytes) is unknown"));
  EXPECT_TRUE(logHas("my_park_airports.txt:" + std::string(160, 'Q') + "... (1048580 bytes) wrong syntax, skipped"));
  // The bound covers the whole log, so neither long line can have reached it uncut by way of
  // another message.
  EXPECT_LT(m_log.text().size(), 4096u);

  const fs::path list = program("airports/my_park_airports.txt");
  // The valid first line stays when the file is grown to 4,194,305 bytes, one above the bound. An
  // empty list afterwards therefore shows that nothing was read, and not that nothing was found.
  writeProgramFile("airports/my_park_airports.txt", "EGLL\n");
  fs::resize_file(list, 4 * 1024 * 1024 + 1);
  EXPECT_TRUE(gf_readParkAirports());
  EXPECT_TRUE(g_parkAirports.empty());
  EXPECT_TRUE(logHas("===> my_park_airports.txt is larger than 4 MB (4194305 bytes), not read"));
  {
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports.push_back(ParkAirportEntry{"EHAM", "", 53.0, 0.0, 0});
  }
  gf_saveParkAirport();
  EXPECT_EQ(fs::file_size(list), 4u * 1024 * 1024 + 1) << "the user's file stays as it is";
  EXPECT_TRUE(logHas("===> my_park_airports.txt is larger than 4 MB (4194305 bytes), not written"));
}

TEST_F(ParkAirportListTest, SavingWritesTheFirstEntrysLine) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    ParkAirportEntry first;
    const char* after;
    const char* log;
  };
  // The saved airport's line moves to the top and the other lines keep their order below it, as
  // EHAM does. A stand that was there and is now empty leaves the comma, a new entry without a
  // stand has none; the reader takes both forms as no stand. The name A,1 would put a second comma
  // in the line, which the reader skips as wrong syntax, so the code is written alone.
  const Case cases[] = {
      {"a new file", nullptr, {"EGLL", "A1", 0, 0, 0}, "EGLL,A1\n", "my_park_airports.txt created with EGLL,A1"},
      {"a stand updated",
       "EHAM\nEGLL,A1\n",
       {"EGLL", "B2", 0, 0, 0},
       "EGLL,B2\nEHAM\n",
       "my_park_airports.txt:EGLL,B2 updated stand"},
      {"an emptied stand keeps the comma",
       "EGLL,A1\n",
       {"EGLL", "", 0, 0, 0},
       "EGLL,\n",
       "my_park_airports.txt:EGLL, updated stand"},
      {"a new line without a stand",
       "EHAM\n",
       {"EGKK", "", 0, 0, 0},
       "EGKK\nEHAM\n",
       "my_park_airports.txt:EGKK new entry"},
      {"a stand name the file cannot hold",
       "EHAM\n",
       {"EGKK", "A,1", 0, 0, 0},
       "EGKK\nEHAM\n",
       "stand name \"A,1\" of EGKK cannot be kept in my_park_airports.txt"},
  };
  for (const Case& c : cases) {
    fs::remove(program("airports/my_park_airports.txt"));
    if (c.before) writeProgramFile("airports/my_park_airports.txt", c.before);
    // The second entry must not show up in the file: a save writes the front entry and leaves the
    // rest of the list alone.
    g_parkAirports = {c.first, ParkAirportEntry{"EHRD", "X", 0, 0, 0}};
    gf_saveParkAirport();
    EXPECT_EQ(listFile(), c.after) << c.what;
    EXPECT_TRUE(logHas(c.log)) << c.what;
  }
}

// EGKK is listed already, so it moves from third to first and no second entry appears. EHRD is
// new, so it is inserted in front and saved, and the new file holds its line alone, without the
// three entries that are just in memory.
TEST_F(ParkAirportListTest, ADestinationGoesToTheFront) {
  g_parkAirports = {ParkAirportEntry{"EGLL", "A1", 52, 0, 0}, ParkAirportEntry{"EHAM", "", 53, 0, 0},
                    ParkAirportEntry{"EGKK", "", 51, 0, 0}};
  gf_addParkAirport("EGKK", 51, 0);
  EXPECT_EQ(listCodes(), (std::vector<std::string>{"EGKK", "EGLL,A1", "EHAM"}));
  EXPECT_FALSE(fs::exists(program("airports/my_park_airports.txt"))) << "a move saves nothing";
  gf_addParkAirport("EHRD", 52.1, 0);
  EXPECT_EQ(listCodes().front(), "EHRD");
  EXPECT_EQ(listFile(), "EHRD\n");
}

class ParkSelectionTest : public test::ParkAirportTest {};

TEST_F(ParkSelectionTest, OnTheGroundTheNearestAirportWithAFileIsChosenAndLoadedNext) {
  userAt(52.0 + gf_nmNorth(3), 0, true);
  userAt(40.0, 0, true);
  tick(true);
  EXPECT_TRUE(logHas("User aircraft on the ground, no airport in sight"));
  {
    test::FakeArchive archive;  // EGLL has no file anywhere
    userAt(52.0 + gf_nmNorth(1), 0, true);
    tick(true);
    EXPECT_TRUE(logHas("User aircraft on the ground at EGLL, no airport file found"));
    EXPECT_TRUE(g_parkAirport.empty());
  }
  writeAirportFile("EGLL");
  // With the position known, userStand names the stand the user occupies; after the load it
  // becomes the reservation and the stand in the list file.
  g_userPositionKnown.store(true);
  userStand = "S2";
  // The choice and the load take a tick each. This one sets the airport, asks for the load and
  // counts one preparation; the stands are still empty.
  tick(true);
  EXPECT_EQ(g_parkAirport.value(), "EGLL");
  EXPECT_TRUE(g_loadParkAirportRequest);
  EXPECT_EQ(preparations, 1);
  EXPECT_TRUE(g_parkPositions.empty()) << "loaded on the next call";
  EXPECT_TRUE(logHas("The park airport is EGLL (LHR)"));
  {
    // The traffic reader keeps ground traffic near the chosen airport from the choice on.
    const TrafficFilter chosen = g_trafficReader.filter();
    EXPECT_TRUE(chosen.parkAirportSet);
    EXPECT_DOUBLE_EQ(chosen.parkAirportLatitude, 52.0);
    EXPECT_FALSE(chosen.parkingActive);
    EXPECT_FALSE(chosen.referenceElevation.has_value()) << "no stands loaded yet";
  }
  // The load fills the three stands, after which the filter has the reference elevation, the
  // planner has run once, and the list and its file hold EGLL,S2.
  tick(false);
  EXPECT_EQ(g_parkPositions.size(), 3u);
  {
    const TrafficFilter loaded = g_trafficReader.filter();
    EXPECT_TRUE(loaded.parkingActive);
    EXPECT_EQ(loaded.referenceElevation, std::optional<double>(10.0)) << "the file's altitude";
    EXPECT_DOUBLE_EQ(loaded.parkAirportAltitude, 10.0);
  }
  EXPECT_EQ(plans, 1);
  EXPECT_TRUE(gf_airportPanel().loaded);
  EXPECT_EQ(gf_airportPanel().airportName, "EGLL Field");
  EXPECT_TRUE(g_softLearningAllowed.load()) << "few stands";
  EXPECT_EQ(listCodes(), std::vector<std::string>{"EGLL,S2"}) << "the user's stand goes to the front of the list";
  EXPECT_EQ(listFile(), "EGLL,S2\n");
  EXPECT_EQ(g_reservedStand.value(), "S2");
  EXPECT_TRUE(gf_airportPanel().reservedStandFound);
  tick(false);
  EXPECT_EQ(g_parkAirport.value(), "EGLL") << "on the ground the park airport stays";
  // Leaving must reset the traffic filter too, or ground traffic would go on being kept for an
  // airport that is no longer the park airport.
  gf_leaveParkAirport();
  const TrafficFilter left = g_trafficReader.filter();
  EXPECT_FALSE(left.parkAirportSet);
  EXPECT_FALSE(left.parkingActive);
  EXPECT_FALSE(left.referenceElevation.has_value());
}

// The stock file of the airport is on its way from the archive: the tick neither says there is
// none nor leaves the airport, and the next ticks go on where it stood.
TEST_F(ParkSelectionTest, AnAirportFileOnItsWayFromTheArchiveIsWaitedFor) {
  writeAirportFile("EGLL");
  // The fixture's file is taken over as the archive's answer and then deleted, so that nothing on
  // disk can satisfy the search.
  const std::string stock = test::gf_readFile(program("airports/my_thirdparty2024/EGLL.xml"));
  fs::remove(program("airports/my_thirdparty2024/EGLL.xml"));
  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EGLL.xml", stock);
  ArchiveLimits limits;
  // 20 ms is short enough that a reading gives up waiting while the transfer is held, which leaves
  // the file neither found nor absent.
  limits.waitMs = 20;
  gf_setArchiveLimits(limits);
  userAt(52.0 + gf_nmNorth(1), 0, true);
  archive.hold();
  tick(true);
  EXPECT_FALSE(logHas("User aircraft on the ground at EGLL, no airport file found"));
  EXPECT_TRUE(g_parkAirport.empty());
  archive.release();
  // The tick on which the answer is taken is not fixed, so the test ticks until the airport is
  // set; the bound of 500 ends a search that finds nothing, and the assertion after it reports
  // that.
  for (int i = 0; i < 500 && g_parkAirport.empty(); ++i) tick(true);
  ASSERT_EQ(g_parkAirport.value(), "EGLL");
  ASSERT_TRUE(g_loadParkAirportRequest);

  // The load needs the file again, and with the archive held once more it must keep its request
  // instead of treating the airport as one without a file.
  archive.hold();
  tick(true);
  EXPECT_TRUE(g_loadParkAirportRequest) << "loaded on a later call";
  EXPECT_EQ(g_parkAirport.value(), "EGLL") << "not left";
  EXPECT_EQ(clears, 0);
  archive.release();
  for (int i = 0; i < 500 && g_loadParkAirportRequest; ++i) tick(true);
  EXPECT_FALSE(g_loadParkAirportRequest);
  EXPECT_EQ(g_parkPositions.size(), 3u);
  EXPECT_EQ(plans, 1);
  EXPECT_FALSE(logHas("User aircraft on the ground at EGLL, no airport file found"));
  gf_setArchiveLimits(ArchiveLimits{});
}

TEST_F(ParkSelectionTest, AirborneTheFirstListedAirportInSightIsChosen) {
  writeAirportFile("EGLL");
  g_parkAirports = {ParkAirportEntry{"EHAM", "", 53, 0, 0}, ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  // The limits are 20 nm and 18,000 ft, and each is missed by a tiny step before both are met:
  // 18,001 ft at 20 nm, then 1e-9 degrees beyond 20 nm at 18,000 ft.
  g_airportRange.assign(20);
  g_airportHeight.assign(18000);
  userAt(52.0 + gf_nmNorth(20), 0, false, 18001);
  // EHAM is listed first but lies about 40 nm off, EGLL 20 nm. The sort takes place although the
  // height rules out a choice.
  tick(false);
  EXPECT_EQ(listCodes().front(), "EGLL") << "sorted by distance";
  EXPECT_TRUE(g_parkAirport.empty()) << "too high";
  userAt(52.0 + gf_nmNorth(20) + 1e-9, 0, false, 18000);
  tick(false);
  EXPECT_TRUE(g_parkAirport.empty()) << "just beyond the range";
  // 19.99 nm is inside the range and appears as 20.0 in the log, which shows one decimal.
  userAt(52.0 + gf_nmNorth(19.99), 0, false, 18000);
  tick(false);
  EXPECT_EQ(g_parkAirport.value(), "EGLL");
  EXPECT_TRUE(logHas("EGLL in sight at 20.0 nm"));
  tick(false);
  EXPECT_EQ(g_parkPositions.size(), 3u);
  // Out of sight again: given up.
  userAt(52.0 + gf_nmNorth(25), 0, false, 1000);
  tick(false);
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(logHas("EGLL (LHR) is out of sight (25.0 nm), parked aircraft will be removed"));
  EXPECT_TRUE(g_parkPositions.empty());
}

TEST_F(ParkSelectionTest, AnEquallyNearListedAirportReplacesTheParkAirport) {
  writeAirportFile("EGLL");
  g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  userAt(52.0 + gf_nmNorth(5), 0, false, 1000);
  tick(false);
  tick(false);
  ASSERT_EQ(g_parkAirport.value(), "EGLL");
  // EHRD lies 10 nm north of EGLL: halfway between, both are 5 nm away.
  g_parkAirports.push_back(ParkAirportEntry{"EHRD", "", 52.0 + gf_nmNorth(10), 0, 0});
  // A destination stops the sorting by distance, so the order made by hand in the next line holds.
  g_destination.assign("EHRD");
  std::rotate(g_parkAirports.begin(), g_parkAirports.begin() + 1, g_parkAirports.end());
  // The extra 1e-7 degrees, some 0.000006 nm, puts the user just north of the middle, so that
  // rounding cannot make EGLL the nearer one.
  userAt(52.0 + gf_nmNorth(5) + 1e-7, 0, false, 1000);
  tick(false);
  EXPECT_EQ(listCodes().front(), "EHRD") << "with a destination the list keeps its order";
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(logHas("EHRD is in sight (5.0 nm), parked aircraft at EGLL (LHR) will be removed first"));
  g_destination.assign("");
}

TEST_F(ParkSelectionTest, NoPositionYetChoosesNothingAndAFailedLoadLeavesTheAirport) {
  g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  // A place this close to 0/0 counts as no position yet. Without that rule the list would be
  // sorted and searched from a point the aircraft is not at.
  userAt(0.0005, 0.01, false);
  tick(false);
  EXPECT_TRUE(g_parkAirport.empty());
  EXPECT_EQ(g_parkAirports.front().distance, 0.0) << "no sorting either";
  test::FakeArchive archive;
  userAt(52.0, 0, false, 100);
  tick(false);
  ASSERT_EQ(g_parkAirport.value(), "EGLL") << "airborne choices make no file check";
  tick(false);
  EXPECT_TRUE(logHas("EGLL not found"));
  EXPECT_TRUE(g_parkAirport.empty());
  writeProgramFile("airports/my_thirdparty2024/EGLL.xml", test::apfHead({{"publisher", "x"}}) + "<parkpositions/>");
  tick(false);
  tick(false);
  EXPECT_TRUE(g_parkAirport.empty()) << "a missing altitude is shown and the airport left";
  EXPECT_TRUE(logHas("Error 65: Parameter altitude not found"));
}

TEST_F(ParkSelectionTest, ReReadMovesTheReservation) {
  writeAirportFile("EGLL");
  writeProgramFile("airports/my_park_airports.txt", "EGLL,S1\n");
  ASSERT_TRUE(gf_readParkAirports());
  userAt(52.0, 0, false, 100);
  tick(false);
  tick(false);
  ASSERT_EQ(g_reservedStand.value(), "S1");
  writeProgramFile("airports/my_park_airports.txt", "EGLL,S3\n");
  g_userPositionKnown.store(true);
  std::string text;
  // Reads the list again and moves the reservation from S1 to S3: the old stand is freed once and
  // S3, the third stand, is marked.
  EXPECT_TRUE(gf_checkParkAirports(true, text));
  EXPECT_EQ(text, "reserved stand changed from \"S1\" to \"S3\"");
  EXPECT_EQ(g_reservedStand.value(), "S3");
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(g_parkPositions[2].reserved);
  // With the file unchanged the second check finds nothing to move; the text is emptied first so
  // that an old message cannot pass for a new one.
  text.clear();
  EXPECT_TRUE(gf_checkParkAirports(true, text));
  EXPECT_EQ(text, "park airports and stands are okay");
  writeProgramFile("airports/my_park_airports.txt", "QQQQ\n");
  text.clear();
  EXPECT_FALSE(gf_checkParkAirports(true, text));
  EXPECT_EQ(text, "");
}

TEST_F(ParkSelectionTest, TheSampleAirportOfTheRunScriptBecomesTheParkAirport) {
  for (Airport& a : g_airports)
    if (a.code == "EHAM") a = Airport{"EHAM", "AMS", 52.3086, 4.7639, -11};
  fs::create_directories(program("airports/my_thirdparty2024"));
  fs::copy_file(fs::path(KVT_SAMPLES_DIR) / "EHAM.xml", program("airports/my_thirdparty2024/EHAM.xml"));
  userAt(52.3086, 4.7639, true);  // the stand-in's default place of the user aircraft
  g_userPositionKnown.store(true);
  userStand = "A1";
  tick(true);
  tick(false);
  EXPECT_EQ(g_parkAirport.value(), "EHAM");
  EXPECT_EQ(g_parkPositions.size(), 7u);
  EXPECT_EQ(gf_airportPanel().standCount, 7);
  EXPECT_EQ(gf_airportPanel().publisher, "Kestrove sample");
  EXPECT_EQ(g_reservedStand.value(), "A1");
  for (const ParkPosition& s : g_parkPositions) EXPECT_TRUE(s.overlapping.empty()) << s.name;
}

// The stands of an airport file served by the archive, for an airport of the list.
std::string lf_stockFile(const Airport& airport, int stands) {
  std::string text =
      test::apfHead({{"airport_name", airport.code + " Field"}, {"publisher", "stock"}, {"altitude", "20"}}) +
      "<parkpositions>";
  // Stands are 0.001 degrees apart, about 111 m, which is far more than two radii of 20 m, so none
  // overlap. The names T1 and up tell them from the S1 to S3 of the EGLL file.
  for (int i = 0; i < stands; ++i)
    text += fmt::format("<parkpos id=\"T{}\" latitude=\"{}\" longitude=\"{}\" heading=\"0.0\" radius=\"20.0\"/>", i + 1,
                        airport.lat + 0.001 * i, airport.lon);
  return text + "</parkpositions>";
}

// A change of park airport while the main loop ticks: the old stands go at once, the loop goes on
// ticking while the new airport's file is on its way, the result is taken in one tick with the new
// stands in place, and the planner runs on the tick after.
TEST_F(ParkSelectionTest, AChangeOfParkAirportNeverHoldsTheLoop) {
  writeAirportFile("EGLL");
  g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  userAt(52.0 + gf_nmNorth(5), 0, false, 1000);
  tick(false);
  tick(false);
  ASSERT_EQ(g_parkPositions.size(), 3u);
  ASSERT_EQ(plans, 1);

  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EHRD.xml", lf_stockFile(*gf_findAirport("EHRD"), 5));
  ArchiveLimits limits;
  limits.waitMs = 60000;  // the reading waits for the held transfer as long as it takes
  gf_setArchiveLimits(limits);
  archive.hold();
  g_parkAirports.push_back(ParkAirportEntry{"EHRD", "", 52.0 + gf_nmNorth(10), 0, 0});
  g_destination.assign("EHRD");
  std::rotate(g_parkAirports.begin(), g_parkAirports.begin() + 1, g_parkAirports.end());
  userAt(52.0 + gf_nmNorth(5) + 1e-7, 0, false, 1000);
  tick(false);  // EGLL is left
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(g_parkPositions.empty());
  tick(false);  // EHRD is chosen
  ASSERT_EQ(g_parkAirport.value(), "EHRD");
  gf_parkAirportTick(false);  // the load starts
  for (int i = 0; i < 50; ++i) {
    gf_parkAirportWorkTick();  // returns at once while the transfer is held
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(g_parkPositions.empty());
  EXPECT_FALSE(g_parkingActive.load());
  EXPECT_EQ(plans, 1);
  EXPECT_TRUE(gf_parkAirportWorkPending());
  EXPECT_FALSE(logHas("Airport file read from \"archive/stock/EHRD.xml\""));
  archive.release();
  // The lambda ticks and looks, and it stops at the first tick that makes parking active. No
  // further tick has run by then, which is why plans must still be 1.
  ASSERT_TRUE(test::gf_eventually([] {
    gf_parkAirportWorkTick();
    return g_parkingActive.load();
  }));
  EXPECT_EQ(g_parkPositions.size(), 5u) << "taken in one tick, whole";
  EXPECT_EQ(g_parkPositions.front().name, "T1");
  EXPECT_TRUE(logHas("Airport file read from \"archive/stock/EHRD.xml\" for EHRD Field"));
  EXPECT_EQ(plans, 1) << "the planner runs on a tick of its own";
  gf_parkAirportWorkTick();
  EXPECT_EQ(plans, 2);
  EXPECT_FALSE(gf_parkAirportWorkPending());
  g_destination.assign("");
  gf_setArchiveLimits(ArchiveLimits{});
}

// A stop or restart while the file is read: the load is dropped with the airport, and what it read
// is never applied, not even to the next run's park airport.
TEST_F(ParkSelectionTest, ALoadUnderWayWhenTheAirportIsLeftIsNeverApplied) {
  writeAirportFile("EGLL");
  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EHRD.xml", lf_stockFile(*gf_findAirport("EHRD"), 5));
  ArchiveLimits limits;
  limits.waitMs = 60000;
  gf_setArchiveLimits(limits);
  archive.hold();
  g_parkAirports = {ParkAirportEntry{"EHRD", "", 52.0 + gf_nmNorth(10), 0, 0}};
  userAt(52.0 + gf_nmNorth(10), 0, false, 1000);
  tick(false);
  ASSERT_EQ(g_parkAirport.value(), "EHRD");
  gf_parkAirportTick(false);  // the load starts and waits for the archive
  gf_parkAirportWorkTick();
  ASSERT_TRUE(gf_parkAirportWorkPending());
  gf_leaveParkAirport();  // as the stop does
  EXPECT_FALSE(gf_parkAirportWorkPending());
  // The order matters: the transfer is released and the read has ended before the five ticks, so a
  // result would be there to apply if the load had not been dropped.
  archive.release();
  gf_waitOffLoopIdle();  // the dropped read has ended
  for (int i = 0; i < 5; ++i) gf_parkAirportWorkTick();
  EXPECT_TRUE(g_parkPositions.empty());
  EXPECT_FALSE(g_parkingActive.load());
  EXPECT_FALSE(gf_airportPanel().loaded);
  EXPECT_EQ(plans, 0);
  // The next run: its park airport is EGLL, chosen and loaded as ever.
  g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  userAt(52.0, 0, false, 1000);
  tick(false);
  ASSERT_EQ(g_parkAirport.value(), "EGLL");
  tick(false);
  EXPECT_EQ(g_parkPositions.size(), 3u);
  EXPECT_EQ(g_parkPositions.front().name, "S1");
  EXPECT_EQ(plans, 1);
  EXPECT_FALSE(logHas("for EHRD Field"));
  gf_setArchiveLimits(ArchiveLimits{});
}

// On the ground the closest-airport search asks the archive off the main loop: the loop ticks on
// while the answer is held, a failed transfer is asked again (never taken for an absent file), and
// the file is used once it came.
TEST_F(ParkSelectionTest, TheSearchOnTheGroundNeverWaitsForTheArchive) {
  test::FakeArchive archive;
  // The file is there, but its transfer fails at first; the entry in failing is taken out later,
  // so the same address then answers.
  archive.serve("MSFS/archive/stock/EGLL.xml", lf_stockFile(*gf_findAirport("EGLL"), 4));
  archive.fail("MSFS/archive/stock/EGLL.xml");
  userAt(52.0 + gf_nmNorth(1), 0, true);
  tick(true);
  EXPECT_TRUE(logHas("User aircraft on the ground at EGLL, no airport file found")) << "the transfer failed";
  EXPECT_TRUE(g_parkAirport.empty());
  archive.failing.clear();
  ArchiveLimits limits;
  limits.waitMs = 60000;
  gf_setArchiveLimits(limits);
  archive.hold();
  gf_parkAirportTick(true);
  for (int i = 0; i < 50; ++i) {
    gf_parkAirportWorkTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(g_parkAirport.empty());
  EXPECT_TRUE(gf_parkAirportWorkPending());
  gf_parkAirportTick(true);  // a call while the search runs starts no second one
  archive.release();
  settle();
  ASSERT_EQ(g_parkAirport.value(), "EGLL") << "asked again after the failure";
  tick(false);
  EXPECT_EQ(g_parkPositions.size(), 4u);
  EXPECT_EQ(plans, 1);
  gf_setArchiveLimits(ArchiveLimits{});
}

// The search's answer comes after the user aircraft took off: it chooses nothing, and the airborne
// choice takes over.
TEST_F(ParkSelectionTest, AGroundAnswerTakenAfterTheTakeOffChoosesNothing) {
  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EGLL.xml", lf_stockFile(*gf_findAirport("EGLL"), 2));
  ArchiveLimits limits;
  limits.waitMs = 60000;
  gf_setArchiveLimits(limits);
  archive.hold();
  userAt(52.0 + gf_nmNorth(1), 0, true);
  gf_parkAirportTick(true);
  // The position changes while the answer is still held, so the search began on the ground and its
  // answer comes in the air.
  userAt(52.0 + gf_nmNorth(1), 0, false, 500);
  archive.release();
  settle();
  EXPECT_TRUE(g_parkAirport.empty());
  EXPECT_FALSE(logHas("User aircraft on the ground at EGLL"));
  g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
  tick(false);
  EXPECT_EQ(g_parkAirport.value(), "EGLL");
  EXPECT_TRUE(logHas("EGLL in sight at 1.0 nm"));
  gf_setArchiveLimits(ArchiveLimits{});
}

class DestinationStandsTest : public test::ParkAirportTest {};

TEST_F(DestinationStandsTest, TheNearestStandOfTheAirportsFile) {
  const Airport egll = *gf_findAirport("EGLL");
  const GeoPoint at{52.0, 0.0};
  auto file = [](const std::string& stands) {
    return test::apfHead({{"altitude", "1"}}) + "<parkpositions>" + stands + "</parkpositions>";
  };
  // The nearest of the three is taken, and of two at the same distance the first. Coordinates
  // written by std::to_string have six decimals, an error below 0.0001 nm, which the tolerance of
  // 0.001 covers.
  writeProgramFile(
      "airports/my_thirdparty2024/EGLL.xml",
      file("<parkpos id=\"far\" latitude=\"" + std::to_string(52.0 + gf_nmNorth(0.5)) +
           "\" longitude=\"0\"/><parkpos id=\"near\" latitude=\"" + std::to_string(52.0 + gf_nmNorth(0.2)) +
           "\" longitude=\"0\"/><parkpos id=\"same\" latitude=\"" + std::to_string(52.0 + gf_nmNorth(0.2)) +
           "\" longitude=\"0\"/>"));
  std::string stand = "before";
  EXPECT_NEAR(gf_readDestApfForClosestStand(egll, at, stand), 0.2, 1e-3);
  EXPECT_EQ(stand, "near");
  EXPECT_FALSE(fs::exists(program("airport.xml"))) << "a local file is read in place";
  // 150 nm is beyond the 100 nm that the search returns when it finds nothing, so the stand text
  // is left as it was.
  writeProgramFile(
      "airports/my_thirdparty2024/EGLL.xml",
      file("<parkpos id=\"x\" latitude=\"" + std::to_string(52.0 + gf_nmNorth(150)) + "\" longitude=\"0\"/>"));
  stand = "before";
  EXPECT_EQ(gf_readDestApfForClosestStand(egll, at, stand), 100.0);
  EXPECT_EQ(stand, "before");
  // A stand without an id is still the nearest one; its empty name replaces the text from before.
  writeProgramFile("airports/my_thirdparty2024/EGLL.xml", file("<parkpos latitude=\"52.0\" longitude=\"0\"/>"));
  EXPECT_NEAR(gf_readDestApfForClosestStand(egll, at, stand), 0.0, 1e-9);
  EXPECT_EQ(stand, "");
  fs::remove(program("airports/my_thirdparty2024/EGLL.xml"));
  test::FakeArchive archive;
  archive.serve("MSFS/archive/stock/EGLL.xml", file("<parkpos id=\"a\" latitude=\"52.0\" longitude=\"0\"/>"));
  stand.clear();
  EXPECT_EQ(gf_readDestApfForClosestStand(egll, at, stand), 0.0);
  EXPECT_EQ(stand, "a");
  EXPECT_TRUE(fs::exists(program("airport.xml"))) << "a fetched file stays";
  archive.serve("MSFS/archive/stock/EGLL.xml", "<broken");
  // Makes the next reading ask the archive again, so that the broken file is seen instead of an
  // answer remembered from before.
  gf_resetArchiveAnswers();
  EXPECT_EQ(gf_readDestApfForClosestStand(egll, at, stand), 100.0);
  EXPECT_FALSE(fs::exists(program("airport.xml"))) << "an unreadable fetched file is removed";
  archive.files.clear();
  gf_resetArchiveAnswers();
  EXPECT_EQ(gf_readDestApfForClosestStand(egll, at, stand), 100.0);
}

}  // namespace
}  // namespace kvt
