// Flight identity texts and the per-category performance record.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "model/aircraft_perf.h"
#include "model/flight_identity.h"
#include "core/random.h"
#include "refdata/dbase.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

FlightIdentity lf_identity(std::string callsign, std::string registration, std::string origin, std::string destination,
                           std::string airline, std::string type) {
  FlightIdentity id;
  id.callsign = std::move(callsign);
  id.registration = std::move(registration);
  id.origin = std::move(origin);
  id.destination = std::move(destination);
  id.airline = std::move(airline);
  id.type = std::move(type);
  return id;
}

// One identity and the three texts expected from it; logShort is logLine without the route, and
// without padding after the registration.
struct ColumnsCase {
  const char* name;
  FlightIdentity id;
  const char* logLine;
  const char* logShort;
  const char* route;
};

TEST(FlightIdentityColumns, LogLayouts) {
  // In logLine the callsign and registration are padded to 8 columns, origin, destination and
  // airline to 3, with a blank between columns. The arrow gives way to blanks when both ends of
  // the route are empty, so an empty route still takes 3 + 2 + 3 = 8 columns. Longer texts push
  // the rest to the right: "EGKK" alone makes a route of 4 + 2 + 3 = 9.
  const ColumnsCase cases[] = {
      {"every text fits", lf_identity("DLH4AB", "D-AIBL", "EDDF", "LEPA", "DLH", "A20N"),
       "DLH4AB   D-AIBL   EDDF->LEPA DLH A20N", "DLH4AB   D-AIBL DLH A20N", "EDDF->LEPA"},
      {"three-letter codes give 35 columns", lf_identity("KLM1234", "PHBXA", "AMS", "LHR", "KLM", "B738"),
       "KLM1234  PHBXA    AMS->LHR KLM B738", "KLM1234  PHBXA KLM B738", "AMS->LHR"},
      {"no route, no registration", lf_identity("N123AB", "", "", "", "", "C172"),
       "N123AB                         C172", "N123AB        C172", "        "},
      {"origin only", lf_identity("EZY12", "G-EZAA", "EGKK", "", "EZY", "A319"), "EZY12    G-EZAA   EGKK->    EZY A319",
       "EZY12    G-EZAA EZY A319", "EGKK->   "},
      {"long texts are never cut", lf_identity("VERYLONGCS", "REGISTRATION1", "AB", "C", "ABCD", "TYPE5"),
       "VERYLONGCS REGISTRATION1 AB ->C   ABCD TYPE5", "VERYLONGCS REGISTRATION1 ABCD TYPE5", "AB ->C  "},
  };
  for (const ColumnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id.logLine(), c.logLine);
    EXPECT_EQ(c.id.logShort(), c.logShort);
    EXPECT_EQ(c.id.route(), c.route);
  }
  // With three-letter codes the airline starts at 9 + 9 + 8 + 1 = 27, and the line ends after 27 +
  // 3 + 1 + 4 = 35 columns.
  const FlightIdentity fits = lf_identity("KLM1234", "PHBXA", "AMS", "LHR", "KLM", "B738");
  EXPECT_EQ(fits.logLine().size(), 35u);
  EXPECT_EQ(fits.logLine().substr(27, 3), "KLM");
  EXPECT_EQ(fits.airlineTypeReg(), "KLM B738 PHBXA");
  // Empty texts keep their columns: 3 for the airline, a blank and 4 for the type.
  EXPECT_EQ(FlightIdentity{}.airlineType(), "        ");
}

TEST(FlightIdentityCallsign, PresenceAndAirline) {
  struct Case {
    const char* callsign;
    bool has;
    bool airline;
    const char* airlineAfter;
  };
  // The two checks are independent. A callsign counts as present at 1 to 8 characters unless it is
  // all "@", while an airline needs three capitals followed by a digit. "BAW9ABCDEF" is therefore
  // too long to be present, yet still yields BAW.
  const Case cases[] = {
      {"", false, false, "OLD"},          {"@@@@@@@@", false, false, "OLD"},  {"ABCDEFGH", true, false, "OLD"},
      {"ABCDEFGHI", false, false, "OLD"}, {"BAW1", true, true, "BAW"},        {"BAW123X", true, true, "BAW"},
      {"BA12", true, false, "OLD"},       {"baw1", true, false, "OLD"},       {"BAWX", true, false, "OLD"},
      {"BAW", true, false, "OLD"},        {"BAW9ABCDEF", false, true, "BAW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callsign);
    FlightIdentity id;
    id.callsign = c.callsign;
    // A known old value shows that a failed extraction leaves the airline as it was.
    id.airline = "OLD";
    EXPECT_EQ(id.hasCallsign(), c.has);
    EXPECT_EQ(id.airlineFromCallsign(), c.airline);
    EXPECT_EQ(id.airline, c.airlineAfter);
  }
}

TEST(FlightIdentityCopy, MovesTextsAndCopiesFlag) {
  FlightIdentity source = lf_identity("SAS1", "SE-ROA", "ESSA", "EKCH", "SAS", "A20N");
  source.callsign2 = "SK1";
  source.callsign3 = "SK2";
  source.flag = 1;
  FlightIdentity target;
  target.copyIdentity(source);
  EXPECT_EQ(target.logLine(), "SAS1     SE-ROA   ESSA->EKCH SAS A20N");
  EXPECT_EQ(target.callsign2, "SK1");
  EXPECT_EQ(target.callsign3, "SK2");
  EXPECT_EQ(target.flag, 1);
  // Of the source only the flag is read after the call; the test relies on nothing about its
  // texts.
  EXPECT_EQ(source.flag, 1);
  // The callsigns differ here, so this also shows that only airline and type are compared.
  EXPECT_TRUE(sameAirlineType(target, lf_identity("X", "", "", "", "SAS", "A20N")));
  EXPECT_FALSE(sameAirlineType(target, lf_identity("X", "", "", "", "SAS", "A320")));
}

// A variation stand-in that alternates the sign, as even and odd engine draws would.
int g_drawCount = 0;
double lf_alternatingVary(double value, double percent) {
  const double sign = (g_drawCount++ % 2 == 0) ? 1.0 : -1.0;
  return value + sign * value * percent / 100.0;
}

TEST(AircraftPerfData, CategoryRowsAndVariedPitches) {
  struct Case {
    ModelCategory category;
    const char* name;
    std::int32_t flare, touchdown, rotation, climb;
    double rotationDeg, climbDeg;
  };
  // Each row holds the ticks for flare, touchdown, rotation and climb, then the two pitches in
  // degrees before variation.
  const Case cases[] = {
      {0, "Light", 250, 250, 100, 200, -9, -15},    {1, "Buzjets", 300, 300, 200, 250, -8, -18},
      {2, "Large", 400, 350, 200, 300, -6, -16.5},  {3, "Heavy", 450, 450, 250, 400, -5, -12.5},
      {4, "HighPerf", 150, 150, 100, 200, -6, -20}, {5, "Rotorcraft", 100, 100, 100, 100, -20, -30},
  };
  constexpr double kRad = std::numbers::pi / 180.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gf_categoryName(c.category), c.name);
    for (int draw = 0; draw < 2; ++draw) {
      // Starting the count at 0 or 1 covers both signs. The rotation pitch must take the first
      // draw and the climb pitch the second, so they get opposite signs: Light from 0 gives -9 *
      // 1.025 = -9.225 and -15 * 0.95 = -14.25 degrees. Swapping the draws in the constructor
      // would fail here.
      g_drawCount = draw;
      FlightIdentity id = lf_identity("ABC1", "REG", "", "", "ABC", "TYPE");
      const AircraftPerfData perf(std::move(id), PerfSource{0.0123, c.category, &lf_alternatingVary});
      const double sign = draw == 0 ? 1.0 : -1.0;
      // The record stays at Large whatever category was passed in; that category only selects the
      // row and its ticks and pitches.
      EXPECT_EQ(perf.category, kCategoryLarge);
      EXPECT_DOUBLE_EQ(perf.halfWingspan, 0.0123);
      EXPECT_EQ(perf.flareTicks, c.flare);
      EXPECT_EQ(perf.touchdownTicks, c.touchdown);
      EXPECT_EQ(perf.rotationTicks, c.rotation);
      EXPECT_EQ(perf.climbTicks, c.climb);
      EXPECT_NEAR(perf.rotationPitch, c.rotationDeg * (1 + sign * 0.025) * kRad, 1e-12);
      EXPECT_NEAR(perf.climbPitch, c.climbDeg * (1 - sign * 0.05) * kRad, 1e-12);
      EXPECT_EQ(perf.identity.callsign, "ABC1");
      // The empty callsign shows that the constructor took over the strings instead of copying
      // them.
      EXPECT_TRUE(id.callsign.empty());
      EXPECT_EQ(perf.hexId, HexId{0});
      EXPECT_TRUE(perf.liveryTitle.empty());
      EXPECT_EQ(perf.staticCgHeight, 0.0);
    }
  }
  // The loop leaves the count advanced, so it is reset to make the next draw positive again.
  g_drawCount = 0;
  const AircraftPerfData light(FlightIdentity{}, PerfSource{0, 0, &lf_alternatingVary});
  EXPECT_NEAR(light.rotationPitch / kRad, -9.225, 1e-9);
}

TEST(AircraftPerfData, CategoryOutsideTheTableIsRefused) {
  // 6 and -1 lie just outside the rows 0 to 5; the constructor must refuse such a category too,
  // not just the name lookup.
  EXPECT_THROW(gf_categoryName(6), std::out_of_range);
  EXPECT_THROW(gf_categoryName(-1), std::out_of_range);
  EXPECT_THROW(AircraftPerfData(FlightIdentity{}, PerfSource{0, 6, &lf_alternatingVary}), std::out_of_range);
}

TEST(AircraftPerfData, BuiltFromTheReferenceData) {
  // The tables are global, so the copy is put back at the end to keep these entries out of later
  // tests.
  const DbaseTables saved = g_dbaseTables;
  g_heavyModels = {"B77W"};
  g_buzjetModels = {"C68A"};
  g_halfWingspans = {{"B77W", 0.0174}};
  // Averages are indexed by category: C68A is in category 1 and gets 0.0095, ZZZZ falls to
  // category 0 and gets 0.006. B77W would get 0.016 from category 3, but its own entry of 0.0174
  // goes first.
  g_avgHalfWingspans = {0.006, 0.0095, 0.009, 0.016, 0.005, 0.003};
  constexpr double kRad = std::numbers::pi / 180.0;
  struct Case {
    const char* type;
    double halfWingspan;
    std::int32_t flareTicks;
    double rotationDeg;
  };
  const Case cases[] = {
      {"B77W", 0.0174, 450, -5.0},  // its own wingspan, heavy row
      {"C68A", 0.0095, 300, -8.0},  // the category's average
      {"ZZZZ", 0.006, 250, -9.0},   // a type in no set: light
  };
  gf_seedThreadRandom(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FlightIdentity id;
    id.type = c.type;
    const AircraftPerfData perf{std::move(id)};
    EXPECT_EQ(perf.identity.type, c.type);
    EXPECT_EQ(perf.category, kCategoryLarge);  // the creator stores the category
    EXPECT_DOUBLE_EQ(perf.halfWingspan, c.halfWingspan);
    EXPECT_EQ(perf.flareTicks, c.flareTicks);
    const double rotation = perf.rotationPitch / kRad;
    // The sign of the real draw is not fixed by the test, so either end is accepted: for B77W that
    // is -5.125 or -4.875 degrees.
    EXPECT_TRUE(std::fabs(rotation - c.rotationDeg * 1.025) < 1e-9 ||
                std::fabs(rotation - c.rotationDeg * 0.975) < 1e-9)
        << rotation;
  }
  g_dbaseTables = saved;
}

}  // namespace
}  // namespace kvt
