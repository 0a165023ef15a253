// The matcher's titles on a seeded fixture, recorded in a table: a few thousand liveries, a data base
// of registrations the flights carry, flights that land on every match step and miss, at every
// depth, with the random pick off and on (seeded), live and static. The table holds what the matcher
// gave when it was recorded; any change of a title, a step or the order of the random draws shows.
// KVT_RECORD_MATCH_TABLE=<file> writes the table instead of comparing (for a deliberate change).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "tests/liveries/livery_fixture.h"
#include "tests/support/files.h"

namespace kvt {
namespace {

using test::gf_livery;

// Builds a reproducible world of liveries, registrations and flights, runs the live and the static
// matcher over it, and compares the outcome line by line with a stored text file. SetUp fills the
// model lists, the index and the registration records and keeps copies of what it built. flights()
// draws from those copies, and table() matches copies of the flights under six settings. The title
// numbers and the picks follow from the order of the random draws, so an added, removed or moved
// draw changes the recorded lines.
constexpr std::uint32_t kFixtureSeed = 41;
constexpr std::size_t kFixtureLiveries = 3000;
constexpr std::size_t kFixtureAirlines = 60;
constexpr std::size_t kFixtureRegistrations = 2000;
constexpr std::size_t kFixtureFlights = 240;

// Writes n as a number of fixed length in base alphabet.size(), last character first. With 25
// letters and length 3, 27 gives C (27 % 25 = 2), then B, then A: "ABC". Digits beyond the length
// are dropped, so n has to stay below alphabet size to the power of length for the codes to be
// distinct.
std::string lf_code(std::size_t n, std::size_t length, std::string_view alphabet) {
  std::string out(length, alphabet[0]);
  for (std::size_t i = length; i-- > 0; n /= alphabet.size()) out[i] = alphabet[n % alphabet.size()];
  return out;
}
// The alphabet leaves out Z, and the indexes below 60 end at "ACJ", so a drawn airline is never
// one of the fixed codes ZZZ, PVT, QQQ or XXX used in this fixture.
std::string lf_airline(std::size_t i) { return lf_code(i, 3, "ABCDEFGHIJKLMNOPQRSTUVWXY"); }
std::string lf_registration(std::size_t i) { return "D-" + lf_code(i, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

class MatchTableTest : public test::LiveryTest {
 protected:
  void SetUp() override {
    LiveryTest::SetUp();
    std::mt19937 rng(kFixtureSeed);
    g_largeModels.clear();
    g_heavyModels.clear();
    g_validModels.clear();
    for (int i = 0; i < 12; ++i) m_large.push_back(fmt::format("L{:02}", i));
    for (int i = 0; i < 6; ++i) m_heavy.push_back(fmt::format("H{:02}", i));
    for (int i = 0; i < 6; ++i) m_light.push_back(fmt::format("P{:02}", i));
    g_largeModels.insert(m_large.begin(), m_large.end());
    g_heavyModels.insert(m_heavy.begin(), m_heavy.end());
    g_rotorcraftModels = {"R01", "R02", "R03"};
    g_buzjetModels = {"B01", "B02"};
    for (const auto* pool : {&m_large, &m_heavy, &m_light}) g_validModels.insert(pool->begin(), pool->end());
    g_validModels.insert({"R01", "R02", "R03", "B01", "B02"});
    // L06 to L11, H03 to H05 and both B types are in no group. The flights use H05 and B02 for
    // searches that have no similar type to turn to.
    g_similarGroups = {{"L00", "L01", "L02"}, {"L03", "L04", "L05"}, {"H00", "H01", "H02"},
                       {"P00", "P01", "P02"}, {"P03", "P04", "P05"}, {"R01", "R02", "R03"}};

    std::vector<LiveryData> liveries;
    // The index before the insertion goes into the title and the registration, which makes both
    // unique. Every seventh title carries the FSLTL_ mark: livery 14 becomes "T14 R01 FSLTL_".
    const auto add = [&](std::string airline, const std::string& type, bool withCode, bool cargo) {
      const std::size_t n = liveries.size();
      liveries.push_back(gf_livery(std::move(airline), type,
                                   fmt::format("T{} {}{}", n, type, n % 7 == 0 ? " FSLTL_" : ""),
                                   withCode ? lf_registration(n) : "", cargo));
    };
    for (const auto& type : m_large) add("ZZZ", type, false, rng() % 4 == 0);
    // P02, P05, R02 and B02 get no livery from any airline, and P03 and P04 only one from PVT in
    // the line below. Flights of these types therefore need a later step or a substitute type, or
    // they miss.
    for (const char* type : {"P00", "P01", "R01", "B01"}) add("ZZZ", type, false, false);
    for (const char* type : {"P00", "P03", "P04"}) add("PVT", type, true, false);
    while (liveries.size() < kFixtureLiveries) {
      // Kinds 0 to 14 of 20 take a large type, so about three quarters of the filler liveries are
      // large and the rest heavy.
      const std::uint32_t kind = static_cast<std::uint32_t>(rng() % 20);
      const auto& pool = kind < 15 ? m_large : m_heavy;
      add(lf_airline(rng() % kFixtureAirlines), pool[rng() % pool.size()], rng() % 10 < 5, rng() % 8 == 0);
    }
    // Special liveries (named with one code in a user file) and a title the simulator refused.
    std::string special;
    // The width in {:02} is only a minimum, so the codes run from X-SPC100 to X-SPC129. The
    // flights of kind 1 draw from the same range, and the file has to exist before build() is
    // called.
    for (std::size_t i = 100; i < 130; ++i) special += fmt::format("{};X-SPC{:02}\n", liveries[i].title, i);
    writeFile("input/my_regcodes/special.txt", special);
    m_refused = liveries[200].title;
    for (std::size_t i = 0; i < liveries.size(); ++i)
      if (!liveries[i].regcode.empty()) m_coded.push_back(i);
    // build() takes over the local vector, so this copy is made first. flights() reads it later
    // through the indexes in m_coded, which rely on the order staying the same.
    m_liveries = liveries;
    build(std::move(liveries));
    g_notCreatedTitles.push_back(m_refused);

    // The data base: registrations of the fixture's airlines and of others, some with an operator.
    for (std::size_t i = 0; i < kFixtureRegistrations; ++i) {
      // QQQ has no liveries, so for every fifth registration only the operator code can name an
      // airline of the fixture. Where i is divisible by 5 the draw is skipped, which is part of
      // the recorded sequence.
      const std::string airline = i % 5 == 0 ? "QQQ" : lf_airline(rng() % kFixtureAirlines);
      const std::string operatorCode = i % 3 == 0 ? lf_airline(rng() % kFixtureAirlines) : "";
      const auto& pool = i % 4 == 0 ? m_heavy : m_large;
      g_dbaseRecords[fmt::format("F-G{:04}", i)] = RegInfo{airline, pool[rng() % pool.size()], operatorCode, false};
    }
  }

  // Flights of every kind; the registrations from the data base, from the liveries, or none.
  std::vector<AircraftPerfData> flights() const {
    // A generator of its own keeps the draws made here independent of how many SetUp made.
    std::mt19937 rng(kFixtureSeed + 1);
    std::vector<AircraftPerfData> out;
    for (std::size_t i = 0; i < kFixtureFlights; ++i) {
      AircraftPerfData record;
      FlightIdentity& id = record.identity;
      id.callsign = fmt::format("TAB{}", i);
      // Drawn for every flight, also for kinds that don't use it. Moving it into the cases would
      // shift the draws of all later flights.
      const std::string dbaseReg = fmt::format("F-G{:04}", rng() % kFixtureRegistrations);
      switch (i % 10) {
        case 0: {
          const std::string& code = m_liveries[m_coded[rng() % m_coded.size()]].regcode;
          // Half of the codes lose their second character, the hyphen: "D-AABE" becomes "DAABE".
          // XXX has no liveries, so the registration is what leads to the right title.
          id.registration = rng() % 2 ? code : code.substr(0, 1) + code.substr(2);
          id.airline = "XXX", id.type = "H05";
          break;
        }
        case 1:
          id.registration = fmt::format("X-SPC{:02}", 100 + rng() % 30), id.airline = "XXX", id.type = "L00";
          break;
        case 2:
        case 3: {
          const LiveryData& l = m_liveries[rng() % m_liveries.size()];
          id.airline = l.airline, id.type = l.type, id.registration = rng() % 2 ? dbaseReg : "";
          break;
        }
        case 4:
          id.airline = lf_airline(rng() % kFixtureAirlines), id.type = m_large[rng() % m_large.size()];
          id.registration = dbaseReg;
          break;
        case 5: id.airline = "", id.type = m_large[rng() % m_large.size()], id.registration = dbaseReg; break;
        case 6: id.airline = "PVT", id.type = m_light[rng() % m_light.size()]; break;
        case 7: id.airline = "XXX", id.type = rng() % 2 ? "R02" : "B02"; break;
        case 8: id.airline = "XXX", id.type = m_light[3 + rng() % 3], id.registration = dbaseReg; break;
        default: id.airline = lf_airline(rng() % kFixtureAirlines), id.type = "H05"; break;
      }
      record.category = gf_modelCategory(id.type);
      record.cargoFlight = rng() % 6 == 0 ? 1 : 0;
      out.push_back(std::move(record));
    }
    return out;
  }

  // One table line per flight and setting: the setting, the flight, the title (or "-") and the step.
  std::vector<std::string> table() {
    std::vector<std::string> lines;
    const std::vector<AircraftPerfData> all = flights();
    for (const bool random : {false, true}) {
      for (const int depth : {2, 3, 4}) {
        g_randomKey.assign(random);
        g_matchingDepth.assign(depth);
        // Seeding again for each setting, with 43, 44 and 45 for the depths, keeps a block's picks
        // independent of how many numbers the blocks before it used.
        gf_seedThreadRandom(kFixtureSeed + static_cast<std::uint32_t>(depth));
        for (const AircraftPerfData& flight : all) {
          AircraftPerfData live = flight;
          const auto before = stepCounts();
          matchLivery(live);
          const auto after = stepCounts();
          // The step is read from the counter that moved during the call: index 3 changed means
          // step 4, and 0 stays when no counter moved.
          int step = 0;
          for (int s = 0; s < kMatchSteps; ++s)
            if (after[static_cast<std::size_t>(s)] != before[static_cast<std::size_t>(s)]) step = s + 1;
          // Starts from the untouched flight, because the static matcher keeps a title that the
          // record already has. It draws from the same seeded generator as the live call, so the
          // order of the two calls matters too.
          AircraftPerfData parked = flight;
          const bool found = matchStaticLivery(parked, MatchStand{"A1", flight.cargoFlight != 0});
          const FlightIdentity& id = flight.identity;
          lines.push_back(fmt::format("r{} d{} {} {}/{}/{}/{} live={} step={} fsltl={} static={}", random ? 1 : 0,
                                      depth, id.callsign, id.airline, id.type, id.registration, flight.cargoFlight,
                                      live.liveryTitle.empty() ? "-" : std::string(live.liveryTitle), step, live.fsltl,
                                      found ? std::string(parked.liveryTitle) : "-"));
        }
      }
    }
    g_randomKey.assign(true);
    g_matchingDepth.assign(4);
    return lines;
  }

  static std::array<std::int64_t, kMatchSteps> stepCounts() {
    std::array<std::int64_t, kMatchSteps> c{};
    for (int i = 0; i < kMatchSteps; ++i)
      c[static_cast<std::size_t>(i)] = g_matchStepCounts[static_cast<std::size_t>(i)].load();
    return c;
  }

  std::vector<std::string> m_large, m_heavy, m_light;
  std::vector<LiveryData> m_liveries;
  std::vector<std::size_t> m_coded;
  std::string m_refused;
};

TEST_F(MatchTableTest, TitlesAsRecorded) {
  const std::vector<std::string> lines = table();
  const std::filesystem::path recorded = std::filesystem::path(KVT_TEST_DATA_DIR) / "liveries" / "match_table.txt";
  if (const char* target = std::getenv("KVT_RECORD_MATCH_TABLE")) {
    std::ofstream out(target, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
    GTEST_SKIP() << "table written to " << target;
  }
  // A recording run has ended at the skip above, so only a normal run reads the stored table.
  const std::vector<std::string> expected = test::gf_splitLines(test::gf_readFile(recorded));
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  // The table reaches every step and the misses, with the random pick on and off.
  std::set<std::string> steps;
  // Builds keys such as "r04" from the first two characters and the digit after " step=", which is
  // six characters long. A change of the line format in table() has to keep both places.
  for (const std::string& line : lines) steps.insert(line.substr(0, 2) + line.substr(line.find(" step=") + 6, 1));
  for (const char* s :
       {"r00", "r01", "r02", "r03", "r04", "r05", "r06", "r10", "r11", "r12", "r13", "r14", "r15", "r16"})
    EXPECT_TRUE(steps.contains(s)) << s;
}

}  // namespace
}  // namespace kvt
