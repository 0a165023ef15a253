// Stand records and the airport file: overlaps, the attributes each kind of entry carries in each
// mode, round trips, option reading, repeated ids, parameter readers and a write that fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/park_position.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/settings_keys.h"
#include "tests/airports/airport_fixture.h"

namespace kvt {
namespace {

using test::AirportTest;
using test::makeOption;
using test::makeStand;

// Degrees of latitude for a distance in metres (one minute of arc is one nautical mile).
double lf_metresNorth(double metres) { return metres / 1852.0 / 60.0; }

// Degrees of longitude for a distance in metres along the parallel of that latitude.
double lf_metresEast(double metres, double lat) { return lf_metresNorth(metres) / std::cos(lat * kDegToRad); }

// The ids of the stands that overlap s by the plain rule, held against every stand: their radii
// together exceed 1.1 times the distance of the centres.
std::vector<std::int32_t> lf_plainOverlaps(const std::vector<ParkPosition>& stands, const ParkPosition& s) {
  // The slow but plain reference for the faster search. Both sides of the comparison are in
  // nautical miles. Stands are told apart by id, so they must be numbered first: with every id
  // still 0, each stand would look like s itself and the result would be empty. A NaN in a radius
  // or a distance makes the comparison false, so such a pair does not overlap.
  std::vector<std::int32_t> ids;
  for (const ParkPosition& t : stands)
    if (t.id != s.id && s.radius + t.radius > 1.1 * GeoPoint{s.lat, s.lon}.distanceNm(GeoPoint{t.lat, t.lon}))
      ids.push_back(t.id);
  return ids;
}

// Keeps document order, so a comparison with the result checks the order of the attributes as well
// as their presence.
std::vector<std::string> lf_attributeNames(pugi::xml_node node) {
  std::vector<std::string> names;
  for (pugi::xml_attribute a : node.attributes()) names.emplace_back(a.name());
  return names;
}

// A document without a parameters element gives an empty list, because pugixml lets a null node be
// iterated as one without children.
std::vector<std::string> lf_parameterNames(const pugi::xml_document& doc) {
  std::vector<std::string> names;
  for (pugi::xml_node p : doc.child("parameters").children("parameter"))
    names.emplace_back(p.attribute("name").value());
  return names;
}

TEST(ParkPositions, OverlapRuleComparesRadiiWithTheDistance) {
  // The expected lists hold ids, which count from 1, not indexes: {{2}, {1}} means that the first
  // stand lists the second and the second lists the first.
  struct Case {
    const char* what;
    std::vector<double> northMetres;  // stand positions along one meridian, radius 20 m each
    bool numbered;
    std::vector<std::vector<std::int32_t>> expected;
  };
  const Case cases[] = {
      {"36 m apart overlap (40 > 39.6)", {0, 36}, true, {{2}, {1}}},
      {"37 m apart do not (40 < 40.7)", {0, 37}, true, {{}, {}}},
      {"a single stand", {0}, true, {{}}},
      {"the middle stand overlaps both, in list order", {0, 30, 60}, true, {{2}, {1, 3}, {2}}},
      {"without ids nothing is marked", {0, 30}, false, {{}, {}}},
  };
  for (const Case& c : cases) {
    std::vector<ParkPosition> stands;
    for (std::size_t i = 0; i < c.northMetres.size(); ++i)
      stands.push_back(makeStand("S" + std::to_string(i), 52 + lf_metresNorth(c.northMetres[i]), 4.7, 20));
    // Skipped for the unnumbered case, where two stands 30 m apart would otherwise overlap (40 >
    // 33). Their ids stay 0 and both lists must stay empty.
    if (c.numbered) lf_numberStands(stands);
    lf_markOverlappingStands(stands);
    for (std::size_t i = 0; i < stands.size(); ++i) {
      EXPECT_EQ(stands[i].overlapping, c.expected[i]) << c.what << ", stand " << i;
      // The lists must hold no spare capacity, so a marker that only grows them by push_back could
      // fail here even with the right ids.
      EXPECT_EQ(stands[i].overlapping.capacity(), stands[i].overlapping.size()) << c.what;
    }
  }
}

// A field of stands of mixed sizes, a few with absurd values: each stand lists exactly those whose
// radii together exceed 1.1 times the distance of the centres, in list order.
TEST(ParkPositions, OverlapsOfAFieldMatchTheRuleForEveryPair) {
  // The fixed seed makes the engine deliver the same numbers on each run, so a failing stand can
  // be found again by its name.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> metres(0, 600);
  std::uniform_real_distribution<double> radius(3, 70);
  std::vector<ParkPosition> stands;
  // The factor 1.6 roughly undoes the narrowing of longitude at 52 degrees north, where the cosine
  // is about 0.616. The field is thus close to a square of 600 m, dense enough for stands to have
  // neighbours on every side.
  for (int i = 0; i < 400; ++i)
    stands.push_back(makeStand("S" + std::to_string(i), 52 + lf_metresNorth(metres(random)),
                               4.7 + lf_metresNorth(metres(random)) * 1.6, radius(random)));
  // The odd values are set directly on the finished stands, after the random ones have been drawn,
  // and before marking, which has to cope with them. An infinite radius defeats any search window
  // derived from the largest radius, and NaN breaks the ordering a sort relies on.
  stands[17].radius = std::numeric_limits<double>::infinity();
  stands[40].radius = std::numeric_limits<double>::quiet_NaN();
  stands[41].lat = std::numeric_limits<double>::quiet_NaN();
  // A negative radius still takes part in the sum: -30 m with 50 m makes 20 m, which overlaps
  // below about 18.2 m. The marker may not simply skip such a stand.
  stands[99].radius = -stands[99].radius;
  stands[200].lat = stands[201].lat;  // equal latitudes
  lf_numberStands(stands);
  lf_markOverlappingStands(stands);
  for (const ParkPosition& s : stands) EXPECT_EQ(s.overlapping, lf_plainOverlaps(stands, s)) << s.name;
  // Of 400 stands, 397 remain: stand 17 does not list itself, stand 40 has a NaN radius and stand
  // 41 a NaN latitude. The negative radius of stand 99 does not matter, as infinity minus a finite
  // number is still infinity.
  EXPECT_EQ(stands[17].overlapping.size(), stands.size() - 3) << "the endless radius overlaps all but the NaNs";
}

// Pairs where the shortcuts of the search meet the sphere's awkward places: across the date line,
// around a pole, at the equator, at just under and just over the distance that overlaps (20 m and
// 20 m overlap below 36.36 m), and with longitudes that are no number. Each pair is marked as the
// plain rule says.
TEST(ParkPositions, OverlapsAcrossTheDateLineAndAroundThePolesMatchTheRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double lat1, lon1, lat2, lon2;
    bool overlap;
    double radius1 = 20, radius2 = 20;
  };
  // Stands a tenth of a millimetre across whose radii just exceed 1.1 times their distance: the
  // bounds must leave the decision to the exact test beyond the rounding of the distance.
  const double tinyLat = 29.6332884732104;
  // The distance comes from the same function the exact test uses, so its rounding is already part
  // of the radius derived from it.
  const double tinyNm = GeoPoint{tinyLat, 179.9}.distanceNm(GeoPoint{tinyLat, 179.9 + 1.19e-9});
  // Each radius is half of 1.1 times the distance, enlarged by five parts in ten million, so that
  // the two together only just pass the limit. Dividing by kNmPerMetre turns nautical miles into
  // the metres makeStand expects.
  const double tinyRadius = tinyNm * 1.1 * 1.0000005 / 2 / kNmPerMetre;
  // Most cases come in pairs around the limit. With 20 m each it is 40 / 1.1 = 36.36 m, so 36.0 m
  // overlaps and 36.7 m does not. With 5 m and 60 m it is 65 / 1.1 = 59.09 m, so 57.9 m overlaps
  // and 59.2 m does not. Cases that straddle a meridian put half the distance on each side: 18.0 m
  // twice makes 36.0 m. An infinite longitude stays without overlap even when the radius is
  // infinite.
  const Case cases[] = {
      {"stands a tenth of a millimetre across", tinyLat, 179.9, tinyLat, 179.9 + 1.19e-9, true, tinyRadius, tinyRadius},
      {"equator, 36.0 m east", 0, 0, 0, lf_metresEast(36.0, 0), true},
      {"equator, 36.7 m east", 0, 0, 0, lf_metresEast(36.7, 0), false},
      {"equator, 36.0 m across the prime meridian", 0, -lf_metresEast(18.0, 0), 0, lf_metresEast(18.0, 0), true},
      {"equator, 179.9999 and -179.9999 (22 m)", 0, 179.9999, 0, -179.9999, true},
      {"equator, 179.9998 and -179.9998 (44 m)", 0, 179.9998, 0, -179.9998, false},
      {"52 N, 36.0 m across the date line", 52, 180 - lf_metresEast(18.0, 52), 52, -180 + lf_metresEast(18.0, 52),
       true},
      {"52 N, 36.7 m across the date line", 52, 180 - lf_metresEast(18.35, 52), 52, -180 + lf_metresEast(18.35, 52),
       false},
      {"52 N, 179.9999 and -179.9999 (14 m)", 52, 179.9999, 52, -179.9999, true},
      {"-180 and 180 are one meridian", -33, -180, -33, 180, true},
      {"a longitude past 180 (360 degrees on)", 52, 4.7 + 360, 52, 4.7, true},
      {"a longitude past 180, 36.7 m off", 52, 4.7 + 360, 52, 4.7 + lf_metresEast(36.7, 52), false},
      {"89.9 N, 36.0 m east", 89.9, 10, 89.9, 10 + lf_metresEast(36.0, 89.9), true},
      {"89.9 N, 36.7 m east", 89.9, 10, 89.9, 10 + lf_metresEast(36.7, 89.9), false},
      {"89.9 N, 36.0 m across the date line", 89.9, 180 - lf_metresEast(18.0, 89.9), 89.9,
       -180 + lf_metresEast(18.0, 89.9), true},
      {"89.9 S, 36.7 m east", -89.9, -120, -89.9, -120 + lf_metresEast(36.7, -89.9), false},
      {"89.9 S, 36.0 m east", -89.9, -120, -89.9, -120 + lf_metresEast(36.0, -89.9), true},
      {"either side of the pole, 36.0 m apart", 90 - lf_metresNorth(18.0), 0, 90 - lf_metresNorth(18.0), 180, true},
      {"either side of the pole, 36.7 m apart", 90 - lf_metresNorth(18.35), 0, 90 - lf_metresNorth(18.35), 180, false},
      {"either side of the pole at right angles", 90 - lf_metresNorth(25.0), 45, 90 - lf_metresNorth(25.0), 135, true},
      {"both on the pole, any longitudes", 90, 0, 90, 123.4, true},
      {"a latitude just past the pole", 90 + lf_metresNorth(1), 0, 90 - lf_metresNorth(1), 180, true},
      {"36.0 m off diagonally at 60 N", 60, 4.7, 60 + lf_metresNorth(36.0 / std::sqrt(2.0)),
       4.7 + lf_metresEast(36.0 / std::sqrt(2.0), 60), true},
      {"radii 5 m and 60 m, 57.9 m east", 52, 4.7, 52, 4.7 + lf_metresEast(57.9, 52), true, 5, 60},
      {"radii 5 m and 60 m, 59.2 m east", 52, 4.7, 52, 4.7 + lf_metresEast(59.2, 52), false, 5, 60},
      {"no longitude", 52, nan, 52, 4.7, false},
      {"an endless longitude", 52, inf, 52, 4.7, false},
      {"an endless longitude and an endless radius", 52, -inf, 52, 4.7, false, inf},
      {"neither has a longitude", 52, nan, 52, nan, false},
  };
  for (const Case& c : cases) {
    std::vector<ParkPosition> stands{makeStand("P", c.lat1, c.lon1, c.radius1),
                                     makeStand("Q", c.lat2, c.lon2, c.radius2)};
    lf_numberStands(stands);
    // Checks the case itself first: if the reference disagrees with the table, the coordinates are
    // wrong and the result of the marker would prove nothing. P has id 1 and Q id 2, so an overlap
    // shows as {2} in the list of P.
    ASSERT_EQ(lf_plainOverlaps(stands, stands[0]),
              c.overlap ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{})
        << c.what << ": the case is not what it says";
    lf_markOverlappingStands(stands);
    // Both stands are checked, because an overlap must be entered on each side; a search that
    // looks only forwards from one stand could miss the way back.
    for (const ParkPosition& s : stands)
      EXPECT_EQ(s.overlapping, lf_plainOverlaps(stands, s)) << c.what << ", " << s.name;
  }
}

TEST(ParkPositions, ConstructionTakesOverNameAndOptionsAndKeepsNauticalMiles) {
  std::string name = "A12";
  StandOptions options{makeOption("KLM", "B738", "", 3, 0b111, 1)};
  ParkPosition stand(name, options, StandPlace{52.3, 4.7, 1.5}, 20.0, true, false, false);
  // The constructor takes its name and options from the caller's variables and leaves them empty,
  // so a caller that still needs them must pass copies.
  EXPECT_TRUE(name.empty());
  EXPECT_TRUE(options.empty());
  EXPECT_EQ(stand.name, "A12");
  ASSERT_EQ(stand.options.size(), 1u);
  // 20 m divided by 1852 m per nautical mile. Code that reads radius must convert it before
  // treating it as metres.
  EXPECT_DOUBLE_EQ(stand.radius, 0.010799136069114472);
  // The id stays 0 until lf_numberStands gives the stand its number.
  EXPECT_EQ(stand.id, 0);
  EXPECT_TRUE(stand.cargo);
  EXPECT_FALSE(stand.manual || stand.radiusChanged || stand.taken || stand.occupied || stand.reserved);
}

class AirportFileTest : public AirportTest {};

TEST_F(AirportFileTest, EachKindOfEntryCarriesItsAttributesInOrder) {
  ParkPosition plain = makeStand("A1", 52.1, 4.1, 20, false, true);
  ParkPosition heli = makeStand("helipad1", 52.2, 4.2, 15, false, false, true);
  ParkPosition manual = makeStand("M1", 52.3, 4.3, 25, true, true);
  manual.manual = true;
  ParkPosition widened = makeStand("B2", 52.4, 4.4, 24);
  widened.radiusChanged = true;
  ParkPosition recargoed = makeStand("C3", 52.5, 4.5, 30, true);
  recargoed.cargoChanged = true;
  // Copied after radiusChanged was set, so this stand carries both marks and shows the order in
  // which the two changes are written.
  ParkPosition both = widened;
  both.name = "D4";
  both.cargoChanged = true;
  using Names = std::vector<std::string>;
  // Attribute names in the order they must be written. A helicopter stand has heli where the
  // others have cargo, and manual is added at the end for a stand with that mark.
  const Names full{"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"};
  const Names fullHeli{"id", "latitude", "longitude", "heading", "radius", "heli", "ramp"};
  const Names fullManual{"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp", "manual"};
  struct Case {
    const ParkPosition* stand;
    int mode;
    bool handmade;
    Names expected;
  };
  // The mode and the hand-made mark decide together. A learned file normally holds just the id of
  // an unchanged stand, plus a marker and the new value for each change; a manual stand is written
  // in full. With the hand-made mark a learned file writes stands in full, and then the widened
  // stand has no radius_change, since its radius is there anyway.
  const Case cases[] = {
      {&plain, kGeneratedFile, false, full},
      {&heli, kGeneratedFile, false, fullHeli},
      {&manual, kLearnedFile, false, fullManual},
      {&plain, kLearnedFile, false, {"id"}},
      {&widened, kLearnedFile, false, {"id", "radius_change", "radius"}},
      {&recargoed, kLearnedFile, false, {"id", "cargo_change", "cargo"}},
      {&both, kLearnedFile, false, {"id", "radius_change", "radius", "cargo_change", "cargo"}},
      {&widened, kLearnedFile, true, full},
      {&heli, kLearnedFile, true, fullHeli},
      {&plain, kGeneratedFile, true, full},  // a generated file ignores the hand-made mark
  };
  for (const Case& c : cases) {
    AirportFileData data;
    data.handmade = c.handmade;
    data.stands = {*c.stand};
    // A new document for each case, so that nodes built for one case cannot show up in the names
    // read for the next.
    pugi::xml_document doc;
    ASSERT_TRUE(lf_buildApfDocument(doc, data, c.mode));
    const pugi::xml_node parkpos = doc.child("parkpositions").child("parkpos");
    EXPECT_EQ(lf_attributeNames(parkpos), c.expected) << c.stand->name << " mode " << c.mode << " hm " << c.handmade;
  }
}

TEST_F(AirportFileTest, ParametersFollowModePublisherAndHandmadeMark) {
  using Names = std::vector<std::string>;
  const Names snapshot{"LATERAL_RANGE",      "AUTO_RANGE",        "WEEK",   "PARK_FAKE", "PARK_SOFT",
                       "parking_percentage", "INITIAL_LOAD_ONLY", "MAX_FIT"};
  // Takes head by value and returns the extended copy, so snapshot stays unchanged and calls can
  // be nested to join three parts in order.
  auto with = [](Names head, const Names& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* what;
    int mode;
    bool handmade;
    std::string publisher;
    std::int32_t maxLive;
    Names expected;
  };
  // Only the learned cases carry the block of settings in snapshot. MAX_LIVE appears between that
  // block and LEARN_SOFT when the setting is 0 and is missing when it is -1, so 0 counts as a real
  // value here. The hand-made mark adds its own parameters around altitude and num_parkpos, but
  // again only in a learned file.
  const Case cases[] = {
      {"generated", kGeneratedFile, false, "stock", -1, {"airport_name", "publisher", "altitude", "num_parkpos"}},
      {"generated, unknown publisher",
       kGeneratedFile,
       false,
       "unknown",
       -1,
       {"airport_name", "publisher", "altitude", "num_parkpos", "BGLpath", "manufacturer", "creator"}},
      {"generated, hand-made mark ignored",
       kGeneratedFile,
       true,
       "stock",
       -1,
       {"airport_name", "publisher", "altitude", "num_parkpos"}},
      {"learned", kLearnedFile, false, "stock", -1,
       with(with({"airport_name", "publisher", "num_parkpos"}, snapshot), {"LEARN_SOFT"})},
      {"learned with MAX_LIVE", kLearnedFile, false, "stock", 0,
       with(with({"airport_name", "publisher", "num_parkpos"}, snapshot), {"MAX_LIVE", "LEARN_SOFT"})},
      {"learned hand-made", kLearnedFile, true, "Some Pub", -1,
       with(with({"airport_name", "publisher", "handmade", "altitude", "num_parkpos", "Qf_real", "Qf_soft"}, snapshot),
            {"LEARN_SOFT"})},
  };
  for (const Case& c : cases) {
    // Set for every case, including those that expect no MAX_LIVE, because the setting is global
    // and would otherwise keep the value of the case before.
    g_maxLive.assign(c.maxLive);
    AirportFileData data;
    data.publisher = c.publisher;
    data.handmade = c.handmade;
    pugi::xml_document doc;
    ASSERT_TRUE(lf_buildApfDocument(doc, data, c.mode));
    EXPECT_EQ(lf_parameterNames(doc), c.expected) << c.what;
  }
}

TEST_F(AirportFileTest, OptionsAreWrittenWithAirlineOnlyForUnknownRegistrations) {
  ParkPosition stand = makeStand("A1", 52, 4, 20);
  // The first registration is in the fake data base, so airline and type can be looked up again
  // and are left out of the file. The second option has no registration and the third an unknown
  // one, so both need them written. Bits 14 and 16 become the text "14,16", and two callsigns are
  // joined by a colon.
  stand.options = {
      makeOption("KLM", "B738", "PH-BXA", 3, (1u << 14) | (1u << 16), 1, true, false, "KLM1234", "KLM1235"),
      makeOption("XYZ", "A320", "", 5, 1u << 20, 2, true, true),
      makeOption("ABC", "E190", "N123", 1, 0, 3, true, false, "ABC1"),
      makeOption("FRE", "A320", "", 2, 1, 0, true),  // a free entry is not written
  };
  AirportFileData data;
  data.stands = {stand};
  pugi::xml_document doc;
  ASSERT_TRUE(lf_buildApfDocument(doc, data, kLearnedFile));
  std::vector<std::vector<std::string>> written;
  std::vector<std::string> texts;
  for (pugi::xml_node opt : doc.child("parkpositions").child("parkpos").children("opt")) {
    written.push_back(lf_attributeNames(opt));
    // A missing attribute reads as an empty string, so the second option gives "20|" although it
    // has no cs at all; the names collected above show that difference. The third has an hh
    // attribute with empty text, because none of its slots is set.
    texts.push_back(std::string(opt.attribute("hh").value()) + "|" + opt.attribute("cs").value());
  }
  using Names = std::vector<std::string>;
  EXPECT_EQ(written, (std::vector<Names>{{"reg", "day", "hh", "cs"},
                                         {"reg", "airl", "type", "soft", "day", "hh"},
                                         {"reg", "airl", "type", "day", "hh", "cs"}}));
  EXPECT_EQ(texts, (std::vector<std::string>{"14,16|KLM1234:KLM1235", "20|", "|ABC1"}));
}

TEST_F(AirportFileTest, GeneratedFileReadsBackToTheSameStands) {
  AirportFileData data;
  data.icao = "EHAM";
  data.airportName = "Example Field";
  data.publisher = "unknown";
  data.altitude = -11;
  // The heading 359.96 is chosen for its rounding: with one decimal it becomes 360.0 and is not
  // wrapped to 0.
  data.stands = {makeStand("A12", 52.308613, 4.763889, 20, false, true, false, {}, 359.96),
                 makeStand("helipad1", 52.309, 4.764, 15, false, false, true, {}, 0),
                 makeStand("C3", 52.31, 4.765, 30.2, true, false)};
  const auto path = program("EHAM.xml");
  ASSERT_TRUE(gf_writeApf(data, path, kGeneratedFile));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  EXPECT_EQ(std::string(doc.child("parkpositions").first_child().attribute("heading").value()), "360.0");
  EXPECT_EQ(std::string(doc.child("parkpositions").first_child().attribute("radius").value()), "20.0");
  EXPECT_EQ(lf_intParameter(doc, "num_parkpos"), 3);
  EXPECT_EQ(lf_intParameter(doc, "altitude"), -11);
  // Read from the file just written, so writer and reader are tested against each other and not
  // only against the document in memory.
  std::vector<ParkPosition> read;
  lf_readParkPositions(doc, read);
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ParkPosition& a = data.stands[i];
    const ParkPosition& b = read[i];
    EXPECT_EQ(a.name, b.name);
    // The tolerances follow from what the file keeps. A millionth of a degree of latitude is about
    // 0.11 m, and a radius written with one decimal of a metre can be off by 0.05 m. The factor
    // 1852 brings the stored nautical miles back to metres.
    EXPECT_NEAR(a.lat, b.lat, 1e-6);
    EXPECT_NEAR(a.lon, b.lon, 1e-6);
    EXPECT_NEAR(a.radius * 1852, b.radius * 1852, 0.05);
    EXPECT_EQ(a.cargo, b.cargo);
    EXPECT_EQ(a.ramp, b.ramp);
    EXPECT_EQ(a.heli, b.heli);
    EXPECT_TRUE(b.options.empty());
    EXPECT_FALSE(b.manual);
  }
  // Compared with 360 degrees, not with the 359.96 that went in, since the written text is all the
  // reader has.
  EXPECT_NEAR(read[0].heading, 360.0 * kDegToRad, 1e-9);
  EXPECT_EQ(gf_readPublisher(path), "unknown");
  // A file that cannot be read gives an empty publisher and no error, which differs from the text
  // "unknown" that a file may really contain.
  EXPECT_EQ(gf_readPublisher(program("none.xml")), "");
}

TEST_F(AirportFileTest, HandmadeFileRoundTripsStandsAndOptions) {
  AirportFileData data;
  data.handmade = true;
  data.publisher = "stock";
  data.altitude = 120;
  data.realQuality = 63;
  data.softQuality = 12;
  ParkPosition a = makeStand("A1", 52.123456, 4.654321, 20, true, false, false, {}, 123.4);
  // In a hand-made file the stand is written in full, so this mark must not stop the position,
  // heading or options from being written.
  a.radiusChanged = true;
  // PH-BXA is written without airline and type, so KLM and B738 come back through the lookup that
  // SetUp installed. The slots 0b1110 are half hours 1, 2 and 3. The second option uses half hour
  // 47, the last of the day, which needs a 64-bit literal for the shift.
  a.options = {makeOption("KLM", "B738", "PH-BXA", 3, 0b1110, 1, true, false, "KLM12", "KLM13"),
               makeOption("XYZ", "A320", "", 7, 1ull << 47, 2, false, true)};
  data.stands = {a, makeStand("H1", 52.001, 4.001, 10, false, true, true, {}, 7.5)};
  const auto path = program("EGLL.xml");
  ASSERT_TRUE(gf_writeApf(data, path, kLearnedFile));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  EXPECT_EQ(lf_boolParameter(doc, "handmade"), true);
  EXPECT_EQ(lf_intParameter(doc, "Qf_real"), 63);
  EXPECT_EQ(lf_intParameter(doc, "Qf_soft"), 12);
  EXPECT_EQ(lf_intParameter(doc, "altitude"), 120);
  std::vector<ParkPosition> read;
  lf_readParkPositions(doc, read);
  ASSERT_EQ(read.size(), 2u);
  // Every value of the stands and their options, as written.
  const auto values = [](const ParkPosition& s) {
    // Formats to the precision of the file, six decimals for positions and one for heading and
    // radius, so rounding in the file does not count as a difference. The learned mark and the
    // ordinal are left out; they are checked separately below, because learned is meant to differ
    // after reading.
    std::string text = fmt::format("{} {:.6f},{:.6f} h{:.1f} r{:.1f} cargo={} ramp={} heli={}", s.name, s.lat, s.lon,
                                   s.heading * kRadToDeg, s.radius / kNmPerMetre, s.cargo, s.ramp, s.heli);
    for (const StandOption& o : s.options)
      text += fmt::format(" | {}/{}/{} cs={}:{} day={} slots={} soft={}", o.airline, o.type, o.registration, o.callsign,
                          o.callsign2, o.day, o.slots, o.soft);
    return text;
  };
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(values(read[i]), values(data.stands[i]));
  ASSERT_EQ(read[0].options.size(), 2u);
  const StandOption& o1 = read[0].options[0];
  EXPECT_EQ(o1.airline, "KLM");
  EXPECT_EQ(o1.type, "B738");
  EXPECT_EQ(o1.registration, "PH-BXA");
  EXPECT_EQ(o1.callsign, "KLM12");
  EXPECT_EQ(o1.callsign2, "KLM13");
  EXPECT_EQ(o1.slots, 0b1110u);
  EXPECT_EQ(o1.day, 3);
  EXPECT_EQ(o1.ordinal, 1);
  EXPECT_FALSE(o1.learned) << "options of an airport file are not learned";
  const StandOption& o2 = read[0].options[1];
  EXPECT_EQ(o2.airline, "XYZ");
  EXPECT_TRUE(o2.soft);
  EXPECT_EQ(o2.slots, 1ull << 47);
  EXPECT_EQ(o2.ordinal, 2);
  EXPECT_TRUE(read[1].heli);
}

TEST_F(AirportFileTest, OptionsAreReadByTheirRules) {
  struct Case {
    const char* what;
    const char* opts;
    std::vector<std::string> expected;  // "airline type reg cs cs2 day slots ordinal soft"
  };
  // Half hours are bits: "1,2" gives 2 + 4 = 6, and "47" gives 2 to the power 47. Empty parts and
  // numbers from 48 up are ignored without losing the rest, so "48,2" still gives 4. The ordinal
  // counts only the options that are kept: after the towing vehicle is dropped, the next option
  // gets 1, not 2. For D-AIBA the lookup replaces both XXX and YYY, with the operator CLH chosen
  // before the owner DLH.
  const Case cases[] = {
      {"two callsigns",
       R"(<opt reg="" airl="DLH" type="A320" day="2" hh="1,2" cs="DLH4AB:DLH123"/>)",
       {"DLH A320  DLH4AB DLH123 2 6 1 0"}},
      {"a third part drops the second callsign",
       R"(<opt reg="" airl="A" type="B" day="1" hh="" cs="A:B:C"/>)",
       {"A B  A  1 0 1 0"}},
      {"a towing vehicle uses no ordinal",
       R"(<opt reg="" airl="X" type="Y" day="1" hh="0" cs="TOW 12"/><opt reg="" airl="Z" type="W" day="1" hh="0"/>)",
       {"Z W    1 1 1 0"}},
      {"a known registration takes the data base's owner, the operator first",
       R"(<opt reg="D-AIBA" airl="XXX" type="YYY" day="4" hh="3"/><opt reg="PH-BXA" day="4" hh="3"/>)",
       {"CLH A319 D-AIBA   4 8 1 0", "KLM B738 PH-BXA   4 8 2 0"}},
      {"an unknown registration keeps its attributes",
       R"(<opt reg="N1" airl="AAL" type="B38M" soft="Yes" day="7" hh="47"/>)",
       {"AAL B38M N1   7 140737488355328 1 1"}},
      {"half hours in every spelling read as the slot reader reads them",
       R"(<opt airl="A" type="B" day="1" hh="05,5,"/><opt airl="A" type="B" day="1" hh=" 3"/>)"
       R"(<opt airl="A" type="B" day="1" hh="1,,2"/><opt airl="A" type="B" day="1" hh="48,2"/>)"
       R"(<opt airl="A" type="B" day="1" hh="100"/><opt airl="A" type="B" day="1" hh="0,47"/>)",
       {"A B    1 32 1 0", "A B    1 8 2 0", "A B    1 6 3 0", "A B    1 4 4 0", "A B    1 0 5 0",
        "A B    1 140737488355329 6 0"}},
      {"the first of a repeated attribute counts",
       R"(<opt airl="A" airl="X" type="B" day="2" day="9" hh="1" cs="C1" cs="C2"/>)",
       {"A B  C1  2 2 1 0"}},
      {"a weekday outside 1..7 is dropped",
       R"(<opt reg="" airl="A" type="B" day="0" hh="1"/><opt reg="" airl="A" type="B" day="8" hh="1"/><opt reg="" airl="A" type="B" hh="1"/>)",
       {}},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    const std::string text = std::string("<parkpositions><parkpos id=\"A1\">") + c.opts + "</parkpos></parkpositions>";
    ASSERT_TRUE(doc.load_string(text.c_str())) << c.what;
    std::vector<ParkPosition> stands;
    lf_readParkPositions(doc, stands);
    ASSERT_EQ(stands.size(), 1u);
    std::vector<std::string> got;
    // Empty fields still leave their separating space, so the double space in "DLH A320  DLH4AB"
    // stands for an empty registration.
    for (const StandOption& o : stands[0].options)
      got.push_back(fmt::format("{} {} {} {} {} {} {} {} {}", o.airline, o.type, o.registration, o.callsign,
                                o.callsign2, o.day, o.slots, o.ordinal, o.soft ? 1 : 0));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// A stand with many options, more registrations than the memo's first table holds: every option
// in order with consecutive ordinals, each registration asked once, the known ones with their owner.
std::atomic<int> g_lookupsAsked{0};
// Knows each registration that ends in an even digit, so a test can work out the expected answer
// from the name alone. The last character is read without a check, so the registration must not be
// empty.
std::optional<RegistrationOwner> lf_countingLookup(const std::string& registration) {
  g_lookupsAsked.fetch_add(1);
  if ((registration.back() - '0') % 2 == 0) return RegistrationOwner{"OWN", "B744", ""};
  return std::nullopt;
}

TEST_F(AirportFileTest, ManyOptionsAreReadInOrderAndEachRegistrationAskedOnce) {
  constexpr int kOptions = 1500;
  constexpr int kRegistrations = 700;
  std::string text = "<parkpositions><parkpos id=\"A1\">";
  // Registrations repeat after 700 options: R0 to R99 occur three times and the others twice. Both
  // dropped options share theirs with options that are kept (64 with 764, 700 with 0 and 1400), so
  // the expected number of lookups does not depend on whether a dropped option is looked up.
  for (int i = 0; i < kOptions; ++i) {
    const int day = i == 64 || i == 700 ? 9 : 1 + i % 7;  // two dropped, one at a batch's edge
    text += fmt::format(R"(<opt reg="R{}" airl="AIR" type="T{}" day="{}" hh="{}" cs="C{}"/>)", i % kRegistrations,
                        i % 5, day, i % 48, i);
  }
  text += "</parkpos></parkpositions>";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  g_lookupsAsked.store(0);
  // Replaces the lookup SetUp installed, and must come before the read. The counter is set to zero
  // first, so that it counts this read alone.
  gf_setApfRegistrationLookup(&lf_countingLookup);
  std::vector<ParkPosition> stands;
  lf_readParkPositions(doc, stands);
  EXPECT_EQ(g_lookupsAsked.load(), kRegistrations);
  ASSERT_EQ(stands.size(), 1u);
  const StandOptions& options = stands[0].options;
  ASSERT_EQ(options.size(), static_cast<std::size_t>(kOptions - 2));
  // Follows the kept options while i follows the written ones. After option 64 is skipped, option
  // 65 has ordinal 65 and lies at index 64, so a gap or a swap at a dropped option shows at once.
  int ordinal = 1;
  for (int i = 0; i < kOptions; ++i) {
    if (i == 64 || i == 700) continue;
    const StandOption& o = options[static_cast<std::size_t>(ordinal - 1)];
    ASSERT_EQ(o.ordinal, ordinal) << i;
    EXPECT_EQ(o.callsign, "C" + std::to_string(i));
    EXPECT_EQ(o.registration, "R" + std::to_string(i % kRegistrations));
    // The 1 has the type of the slot set before it is shifted, as shifts up to 47 do not fit in an
    // int.
    EXPECT_EQ(o.slots, HalfHourSet{1} << (i % 48));
    // The same parity rule as in lf_countingLookup: R10 ends in an even digit and gets OWN and
    // B744, while R7 keeps AIR and the type from its own attributes.
    const bool known = (o.registration.back() - '0') % 2 == 0;
    EXPECT_EQ(o.airline, known ? "OWN" : "AIR") << o.registration;
    EXPECT_EQ(o.type, known ? "B744" : "T" + std::to_string(i % 5)) << o.registration;
    ++ordinal;
  }
}

TEST_F(AirportFileTest, RepeatedStandIdRaisesError94AndKeepsTheStandsBefore) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<parkpositions><parkpos id="A1"/><parkpos id="B2"/><parkpos id="A1"/><parkpos id="C3"/></parkpositions>)"));
  std::vector<ParkPosition> stands;
  try {
    lf_readParkPositions(doc, stands);
    FAIL() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "94: Parking position A1 appears more than once?");
  }
  // The stands are added to the caller's vector while reading, so A1 and B2 remain after the
  // exception. The second A1 is not added and C3 is not reached; a caller that catches the error
  // holds a partial list.
  EXPECT_EQ(stands.size(), 2u);
}

TEST_F(AirportFileTest, ParameterReadersGiveEmptyForAbsentAndTheirTypesOtherwise) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<parameters><parameter name="a" value="Yes"/><parameter name="b" value="1"/><parameter name="c" value="false"/>
         <parameter name="n" value="abc"/><parameter name="m" value="12abc"/><parameter name="k" value="-40"/>
         <parameter name="t"/></parameters>)"));
  // Three results must stay apart: a parameter that is absent gives nullopt, one without a value
  // gives false or an empty string, and one with a value is converted. "Yes" and "1" both count as
  // true.
  EXPECT_EQ(lf_boolParameter(doc, "a"), true);
  EXPECT_EQ(lf_boolParameter(doc, "b"), true);
  EXPECT_EQ(lf_boolParameter(doc, "c"), false);
  EXPECT_EQ(lf_boolParameter(doc, "t"), false);
  EXPECT_EQ(lf_boolParameter(doc, "none"), std::nullopt);
  EXPECT_EQ(lf_intParameter(doc, "n"), 0);
  // The whole text must be a number: "12abc" gives 0, not the leading 12. A caller therefore
  // cannot tell a malformed number from a real 0, only from an absent parameter.
  EXPECT_EQ(lf_intParameter(doc, "m"), 0);
  EXPECT_EQ(lf_intParameter(doc, "k"), -40);
  EXPECT_EQ(lf_intParameter(doc, "none"), std::nullopt);
  EXPECT_EQ(lf_stringParameter(doc, "t"), "");
  EXPECT_EQ(lf_stringParameter(doc, "a"), "Yes");
  EXPECT_EQ(lf_stringParameter(doc, "none"), std::nullopt);
}

TEST_F(AirportFileTest, AWriteThatBreaksOffLeavesTheOldFileByteIdentical) {
  AirportFileData data;
  data.stands = {makeStand("A1", 52, 4, 20)};
  const auto path = program("EHAM.xml");
  ASSERT_TRUE(gf_writeApf(data, path, kGeneratedFile));
  const std::string before = test::gf_readFile(path);
  // The second version has one stand more, so a write that went through in spite of the fault
  // would change the bytes compared below.
  data.stands.push_back(makeStand("B2", 52.1, 4, 20));
  // A hook that returns true makes the write fail. It is global, so it is removed again right
  // after the call, and TearDown removes it too if the test ends early.
  gf_setApfWriteFault([] { return true; });
  EXPECT_FALSE(gf_writeApf(data, path, kGeneratedFile));
  gf_setApfWriteFault(nullptr);
  EXPECT_EQ(test::gf_readFile(path), before);
  std::size_t files = 0;
  // The program folder belongs to this test and held nothing before the first write, so exactly
  // one entry means that EHAM.xml is the only file there.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(program(""))) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace kvt
