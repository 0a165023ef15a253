// The airport list and names, the airport at a position (with the stand comparison of two airports in
// range, through a fake of the airport files) and the display texts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "refdata/airport_list.h"
#include "tests/refdata/fake_neighbours.h"
#include "tests/support/program_folder_test.h"

namespace kvt {
namespace {

constexpr double kNmPerDegree = 60.0;  // along a meridian one minute of arc is one nautical mile

// Starts each test with no airports, no names and empty fake tables. The reset matters because
// gf_readAirports keeps a list it has read and would otherwise carry it into the next test.
class AirportListTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    gf_resetAirportsForTest();
    g_airportNames.clear();
    test::gf_resetFakeNeighbours();
  }
  void TearDown() override {
    gf_resetAirportsForTest();
    ProgramFolderTest::TearDown();
  }
  void airportsFile(const std::string& xml) { writeFile("input/airports_msfs.xml", xml); }
  // Airports on the meridian 0 at the given distances north of the origin.
  void airportsAt(const std::vector<std::pair<std::string, double>>& codeAndNm) {
    std::string xml = "<airports>";
    for (const auto& [code, nm] : codeAndNm) {
      // A distance becomes a latitude: 4.9999 nm / 60 is 0.0833316667 degrees. Ten decimals are
      // far finer than the 0.0002 nm between the rows on either side of the five mile limit.
      xml += "<airport code=\"" + code + "\" lat=\"" + fmt::format("{:.10f}", nm / kNmPerDegree) +
             "\" lon=\"0\" alt=\"0\"/>";
    }
    airportsFile(xml + "</airports>");
    ASSERT_TRUE(gf_readAirports());
  }
};

TEST_F(AirportListTest, ReadsSortsAndKeepsTheList) {
  // The entries stand in reverse order of code, next to a foreign element before the root and
  // another one inside it. One latitude starts with a blank and one altitude ends in "ft", which
  // must not stop the numbers from being read.
  airportsFile(R"~(<?xml version="1.0"?><other/><airports>
<airport code="EHLE" lat="52.460278" lon="5.527222" alt="-13"/>
<airport code="EHAM" iata="AMS" lat=" 52.308601" lon="4.763890" alt="-11.3ft"/>
<runway/></airports>)~");
  EXPECT_TRUE(gf_readAirports());
  ASSERT_EQ(g_airports.size(), 2u);
  EXPECT_EQ(g_airports[0].code, "EHAM");
  EXPECT_EQ(g_airports[0].iata, "AMS");
  EXPECT_DOUBLE_EQ(g_airports[0].lat, 52.308601);
  // The altitude passes through a float, so the expected value is -11.3f widened to double, which
  // is not the same number as -11.3.
  EXPECT_EQ(g_airports[0].alt, static_cast<double>(-11.3f)) << "float precision";
  EXPECT_EQ(g_airports[1].iata, "");
  EXPECT_TRUE(logHas("2 airports read from \"" + at("input/airports_msfs.xml").string() + "\""));
  // The file now holds an empty list. Two airports remaining after the second call shows that it
  // was not read again.
  airportsFile("<airports/>");
  EXPECT_TRUE(gf_readAirports()) << "read once per process";
  EXPECT_EQ(g_airports.size(), 2u);
}

TEST_F(AirportListTest, EveryReadFailureIsUserError88AndKeepsNothing) {
  const std::string path = at("input/airports_msfs.xml").string();
  struct Row {
    const char* name;
    const char* xml;  // nullptr: no file
    std::string message;
  };
  // The texts after "88: " show which conversion failed: latitude and longitude go through stod,
  // the altitude through stof. That is why 1e60 is too large for an altitude although a double
  // could hold it, while 1e999 is too large even for a double.
  const Row rows[] = {
      {"missing file", nullptr, "88: " + path + " not loaded File was not found"},
      {"other root", "<airportlist/>", "88: " + path + " not found"},
      {"empty document", "", "88: " + path + " not found"},
      {"no lat", R"~(<airports><airport code="A" lon="1" alt="1"/></airports>)~", "88: invalid stod argument"},
      {"lat no number", R"~(<airports><airport code="A" lat="x" lon="1" alt="1"/></airports>)~",
       "88: invalid stod argument"},
      {"lon too large", R"~(<airports><airport code="A" lat="1" lon="1e999" alt="1"/></airports>)~",
       "88: stod argument out of range"},
      {"no alt", R"~(<airports><airport code="A" lat="1" lon="1"/></airports>)~", "88: invalid stof argument"},
      {"alt too large", R"~(<airports><airport code="A" lat="1" lon="1" alt="1e60"/></airports>)~",
       "88: stof argument out of range"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes what the previous row left, so that the row with a null xml really finds no file.
    std::filesystem::remove(at("input/airports_msfs.xml"));
    if (row.xml != nullptr) airportsFile(row.xml);
    try {
      gf_readAirports();
      ADD_FAILURE() << "read";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
    // No row may leave entries behind. This also lets the next row read again, as a list once read
    // is kept.
    EXPECT_TRUE(g_airports.empty());
  }
  airportsFile(R"~(<airports><airport code="OK" lat="1" lon="1" alt="1"/></airports>)~");
  EXPECT_TRUE(gf_readAirports()) << "a failed read is tried again";
  EXPECT_EQ(g_airports.size(), 1u);
}

TEST_F(AirportListTest, NamesKeepTheFirstAndNeverFail) {
  // No names file exists yet, so the call returns false and logs a count of zero without throwing.
  EXPECT_FALSE(gf_readAirportNames());
  EXPECT_TRUE(logHas("0 airport names read from \"" + at("input/airports_msfs_names.xml").string() + "\""));
  writeFile("input/airports_msfs_names.xml", R"~(<AirportNames><airport ICAO="EHAM" name="Amsterdam Airport Schiphol"/>
<airport ICAO="EHAM" name="Second name ignored"/><airport ICAO="EGLL"/></AirportNames>)~");
  EXPECT_TRUE(gf_readAirportNames());
  EXPECT_EQ(g_airportNames.at("EHAM"), "Amsterdam Airport Schiphol");
  EXPECT_EQ(g_airportNames.at("EGLL"), "");
  // The file is broken now, but the names read before are still there and the call returns true.
  writeFile("input/airports_msfs_names.xml", "not xml <");
  EXPECT_TRUE(gf_readAirportNames()) << "the table is kept";
}

TEST_F(AirportListTest, FindsByExactCodeAndShowsNames) {
  airportsAt({{"EHAM", 0}, {"EGLL", 1}, {"KJFK", 2}});
  EXPECT_EQ(gf_findAirport("EGLL")->code, "EGLL");
  // The code has to match as a whole and in case: neither lower case letters, nor the first three
  // letters, nor an empty text find EGLL.
  EXPECT_FALSE(gf_findAirport("egll"));
  EXPECT_FALSE(gf_findAirport("EGL"));
  EXPECT_FALSE(gf_findAirport(""));
  struct Row {
    Airport airport;
    const char* shown;
  };
  // The IATA code is put in brackets only when there is one, and a question mark takes the place
  // of a missing main code.
  const Row rows[] = {
      {{"EHAM", "AMS"}, "EHAM (AMS)"}, {{"EHAM", ""}, "EHAM"}, {{"", "AMS"}, "? (AMS)"}, {{"", ""}, "?"}};
  for (const auto& row : rows) EXPECT_EQ(row.airport.displayName(), row.shown);
}

TEST_F(AirportListTest, ClosestAirportWithinFiveMiles) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, double>> airports;  // code, nm from the position
    std::map<std::string, std::pair<double, std::string>> stands;
    const char* expected;  // nullptr: none
    std::vector<std::string> probes;
  };
  // The probes show when stands are compared: none with fewer than two airports in range,
  // otherwise the two nearest, the nearest first. With AAAA at 3, BBBB at 1 and CCCC at 2, only
  // BBBB and CCCC are asked. The neighbour wins only with a smaller stand distance; 0.3 against
  // 0.3 keeps the nearer airport.
  const Row rows[] = {
      {"none in range", {{"AAAA", 5.0001}, {"BBBB", 40}}, {}, nullptr, {}},
      {"one just in range", {{"AAAA", 4.9999}, {"BBBB", 5.0001}}, {}, "AAAA", {}},
      {"two, both without stands", {{"AAAA", 1}, {"BBBB", 2}}, {}, "AAAA", {"AAAA", "BBBB"}},
      {"two, neighbour's stand nearer",
       {{"AAAA", 1}, {"BBBB", 2}},
       {{"AAAA", {0.5, "A1"}}, {"BBBB", {0.1, "B7"}}},
       "BBBB",
       {"AAAA", "BBBB"}},
      {"two, equal stands keep the nearer",
       {{"AAAA", 2}, {"BBBB", 1}},
       {{"AAAA", {0.3, "A1"}}, {"BBBB", {0.3, "B1"}}},
       "BBBB",
       {"BBBB", "AAAA"}},
      {"three: the second-nearest is compared",
       {{"AAAA", 3}, {"BBBB", 1}, {"CCCC", 2}},
       {{"CCCC", {0.05, "C1"}}},
       "CCCC",
       {"BBBB", "CCCC"}},
      {"equal distances are compared", {{"AAAA", 2}, {"BBBB", 2}}, {{"BBBB", {0.2, "B1"}}}, "BBBB", {"AAAA", "BBBB"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The list must be reset before each row, or airportsAt would write a new file and still get
    // the old airports. The fakes are reset before the stands are filled in, which also clears the
    // probes of the row before.
    gf_resetAirportsForTest();
    airportsAt(row.airports);
    test::gf_resetFakeNeighbours();
    test::gf_fakeNeighbours().nearestStands = row.stands;
    const auto found = gf_closestAirport(GeoPoint{0.0, 0.0});
    if (row.expected == nullptr) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->code, row.expected);
    }
    EXPECT_EQ(test::gf_fakeNeighbours().standProbes, row.probes);
  }
  // Comes from the row where BBBB's stand is 0.1 nm away: 0.1 * 1852 = 185.2, shown as 185 meters.
  EXPECT_TRUE(
      logHas("Airport AAAA is closest, but stand B7 at neighbouring airport BBBB is closest at 185 meters ..."));
  EXPECT_TRUE(logHas("Airport BBBB is closest, neighbour is CCCC"));
}

// No airport file is read here, so both lookups run on an empty list and have to return nothing.
TEST_F(AirportListTest, EmptyListHasNoClosestAirport) {
  EXPECT_FALSE(gf_closestAirport(GeoPoint{52.3, 4.7}));
  EXPECT_FALSE(gf_findAirport("EHAM"));
}

}  // namespace
}  // namespace kvt
