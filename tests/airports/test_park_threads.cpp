// The stands and the park-airport list are shared with the SimConnect thread: while the main-loop
// thread loads, merges, saves and destroys the park airport again and again, a second thread keeps
// reading the stands and writing the user's stand into the list, as the user-aircraft handlers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/learned_merge.h"
#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "model/flight_identity.h"
#include "tests/airports/park_airport_fixture.h"
#include "tests/support/waiting.h"

namespace kvt {
namespace {

using test::apfHead;
using test::gf_nmNorth;
using test::makeOption;
using test::makeStand;

// The SimConnect thread's view: the nearest stand within reach, read under the stands' lock.
std::string lf_standNear(double lat, double lon) {
  std::lock_guard lock(g_parkPositionsMutex);
  std::string best;
  double bestNm = 0.03;
  for (const ParkPosition& s : g_parkPositions) {
    const double d = GeoPoint{lat, lon}.distanceNm(GeoPoint{s.lat, s.lon});
    if (d < bestNm) {
      bestNm = d;
      best = s.name;
    }
  }
  return best;
}

class ParkThreadsTest : public test::ParkAirportTest {};

// A file of many stands: the stands, their options and the log lines come out in file order.
TEST_F(ParkThreadsTest, ALargeFileIsReadWithItsLinesInFileOrder) {
  constexpr int kStands = 1100;
  std::string text = "<parkpositions>";
  for (int i = 0; i < kStands; ++i) {
    text += fmt::format(R"(<parkpos id="S{}" latitude="52" longitude="{}" radius="20">)", i, i * 0.001);
    text += fmt::format(R"(<opt reg="PH-BXA" day="{}" hh="{}"/>)", i == 5 || i == 400 || i == 1050 ? 9 : 1 + i % 7,
                        i == 6 || i == 700 ? "1,,2" : "3,4");
    text += fmt::format(R"(<opt reg="N{}" airl="AAL" type="B38M" day="2" hh="{}" cs="C{}"/>)", i % 37, i % 48, i);
    text += "</parkpos>";
  }
  text += "</parkpositions>";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  std::vector<ParkPosition> stands;
  lf_readParkPositions(doc, stands);
  ASSERT_EQ(stands.size(), static_cast<std::size_t>(kStands));
  for (int i = 0; i < kStands; ++i) {
    const ParkPosition& s = stands[static_cast<std::size_t>(i)];
    ASSERT_EQ(s.name, "S" + std::to_string(i));
    const bool dropped = i == 5 || i == 400 || i == 1050;
    ASSERT_EQ(s.options.size(), dropped ? 1u : 2u) << s.name;
    if (!dropped) {
      EXPECT_EQ(s.options[0].airline, "KLM") << s.name;
      EXPECT_EQ(s.options[0].slots, i == 6 || i == 700 ? 0b110u : 0b11000u) << s.name;
    }
    const StandOption& last = s.options.back();
    EXPECT_EQ(last.ordinal, dropped ? 1 : 2) << s.name;
    EXPECT_EQ(last.callsign, "C" + std::to_string(i));
    EXPECT_EQ(last.registration, "N" + std::to_string(i % 37));
    EXPECT_EQ(last.slots, HalfHourSet{1} << (i % 48));
  }
  std::vector<std::string> wanted{"opt of stand S5 with day 9 skipped", "lf_hours2bitset",
                                  "opt of stand S400 with day 9 skipped", "lf_hours2bitset",
                                  "opt of stand S1050 with day 9 skipped"};
  std::vector<std::string> got;
  for (const std::string& line : m_log.lines()) {
    for (const std::string& w : {wanted[0], wanted[1], wanted[2], wanted[4]})
      if (line.find(w) != std::string::npos) got.push_back(w);
  }
  EXPECT_EQ(got, wanted);
}

// A learned file of many entries that names the airport's stands in a scattered order, with the
// entries a merge must treat apart: a stand named twice, a stand added by hand in the middle and
// named again later, a hand-added id that exists already, an unknown stand, a weekday and half
// hours that are refused. Beside the file, what one thread merging it in file order leaves.
constexpr int kLearnedStands = 1100;
// Coprime with the stand count: entry k names stand k * kStride % kLearnedStands.
constexpr int kStride = 37;

int lf_standAt(int k) { return k * kStride % kLearnedStands; }

HalfHourSet lf_slot(int slot) { return HalfHourSet{1} << (slot % 48); }

// The airport file's stands: one use each, on a weekday and half hour of their own.
std::vector<ParkPosition> lf_airportStands() {
  std::vector<ParkPosition> stands;
  stands.reserve(kLearnedStands + 1);
  for (int i = 0; i < kLearnedStands; ++i)
    stands.push_back(makeStand("S" + std::to_string(i), 52 + 0.0005 * i, 4.0, 20, false, false, false,
                               {makeOption("KLM", "B738", "", 1 + i % 7, lf_slot(i), 1)}));
  return stands;
}

struct LearnedFileCase {
  std::string text;
  std::vector<ParkPosition> stands;  // as merged: the airport file's, then the hand-added M1
  std::vector<std::string> kept;
  std::vector<std::string> lines;  // the merge's log lines, in file order
};

LearnedFileCase lf_largeLearnedFile(const std::string& where) {
  LearnedFileCase c;
  c.stands = lf_airportStands();
  std::string body;
  int twice = -1;
  for (int k = 0; k < kLearnedStands; ++k) {
    const int i = lf_standAt(k);
    ParkPosition& stand = c.stands[static_cast<std::size_t>(i)];
    if (k % 11 != 10) {  // every eleventh stand has no entry and keeps its use unlearned
      std::string changes;
      if (k % 97 == 0) {
        changes += R"( radius_change="true" radius="33")";
        stand.radius = 33 * kNmPerMetre;
        stand.radiusChanged = true;
      }
      if (k % 89 == 1) {
        changes += R"( cargo_change="true" cargo="true")";
        stand.cargo = true;
        stand.cargoChanged = true;
      }
      const bool oddHours = k == 150 || k == 1050;
      const int learnedDay = 1 + (i + 3) % 7;
      body += fmt::format(R"(<parkpos id="S{}"{}>)", i, changes);
      // The airport file's use again: it adds nothing, and now counts as learned.
      body += fmt::format(R"(<opt reg="" airl="KLM" type="B738" day="{}" hh="{}"/>)", 1 + i % 7, i % 48);
      body += fmt::format(R"(<opt reg="PH-BXA" day="{}" hh="{}"/>)", learnedDay,
                          oddHours ? std::string("1,,2") : fmt::format("{},{}", (i + 5) % 48, (i + 6) % 48));
      if (oddHours) c.lines.push_back("exception invalid stoi argument in lf_hours2bitset");
      if (k == 5 || k == 800) {
        body += R"(<opt reg="" airl="KLM" type="B738" day="9" hh="3"/>)";
        c.lines.push_back(fmt::format("opt of stand S{} with day 9 skipped", i));
      }
      body += "</parkpos>";
      stand.options[0].learned = true;
      stand.options.push_back(makeOption("KLM", "B738", "PH-BXA", learnedDay,
                                         oddHours ? HalfHourSet{0b110} : lf_slot(i + 5) | lf_slot(i + 6), 2, true));
      if (k == 100) twice = i;
    }
    if (k == 300) {
      const std::string gone = R"(<parkpos id="GONE"><opt reg="" airl="X" type="Y" day="9" hh="1"/></parkpos>)";
      body += gone;
      c.kept.push_back(gone);
      c.lines.push_back(fmt::format("learned stand GONE in {} not found?", where));
    }
    if (k == 550) {
      body += R"(<parkpos id="M1" latitude="52.7" longitude="4.2" heading="180" radius="25" manual="true">)"
              R"(<opt reg="" airl="EZY" type="A320" day="3" hh="7,8"/></parkpos>)";
      c.stands.push_back(makeStand("M1", 52.7, 4.2, 25, false, false, false,
                                   {makeOption("EZY", "A320", "", 3, lf_slot(7) | lf_slot(8), 1, true)}, 180));
      c.stands.back().manual = true;
    }
    if (k == 620) {
      const std::string existing =
          fmt::format(R"(<parkpos id="S{}" latitude="52.5" longitude="4.1" heading="0" radius="20" manual="true">)"
                      R"(<opt reg="" airl="X" type="Y" day="9" hh="1"/></parkpos>)",
                      lf_standAt(3));
      body += existing;
      c.kept.push_back(existing);
      c.lines.push_back(fmt::format("manually created standid S{} already exists in {}", lf_standAt(3), where));
    }
    if (k == 900) {
      // The hand-added stand named again: one use it holds, one new, and a wider radius.
      body += R"(<parkpos id="M1" radius_change="true" radius="30">)"
              R"(<opt reg="" airl="EZY" type="A320" day="3" hh="8"/>)"
              R"(<opt reg="" airl="EZY" type="A320" day="4" hh="8"/></parkpos>)";
      ParkPosition& m1 = c.stands.back();
      m1.radius = 30 * kNmPerMetre;
      m1.radiusChanged = true;
      m1.options.push_back(makeOption("EZY", "A320", "", 4, lf_slot(8), 2, true));
    }
    if (k == 1000) {
      // The stand of entry 100 named again: one of the uses it learned there (fewer half hours), one new.
      body += fmt::format(R"(<parkpos id="S{}"><opt reg="PH-BXA" day="{}" hh="{}"/>)"
                          R"(<opt reg="D-AIBA" day="2" hh="20"/></parkpos>)",
                          twice, 1 + (twice + 3) % 7, (twice + 6) % 48);
      c.stands[static_cast<std::size_t>(twice)].options.push_back(
          makeOption("CLH", "A319", "D-AIBA", 2, lf_slot(20), 3, true));
    }
  }
  c.text = apfHead({{"airport_name", "Heath Field"}, {"publisher", "Some Pub"}}) + "<parkpositions>" + body +
           "</parkpositions>";
  return c;
}

// A stand as the merge leaves it: place, radius, flags and every use with its ordinal.
std::string lf_standText(const ParkPosition& s) {
  std::string text = fmt::format("{} {:.6f},{:.6f} r{:.1f}{}{}{}{}", s.name, s.lat, s.lon, s.radius / kNmPerMetre,
                                 s.radiusChanged ? " widened" : "", s.cargo ? " cargo" : "",
                                 s.cargoChanged ? " recargoed" : "", s.manual ? " manual" : "");
  for (const StandOption& o : s.options)
    text += fmt::format(" | {}:{}/{}/{}/{}/{}{}", o.ordinal, o.airline, o.type, o.registration, o.day,
                        gf_bitset2hours(o.slots), o.learned ? " learned" : "");
  return text;
}

// The log lines from the index on that a learned merge writes about its entries, from their own words on.
std::vector<std::string> lf_mergeLines(const std::vector<std::string>& lines, std::size_t from) {
  static const char* const kMarks[] = {"opt of stand ", "exception ", "manually created standid ", "learned stand "};
  std::vector<std::string> got;
  for (std::size_t n = from; n < lines.size(); ++n) {
    std::size_t at = std::string::npos;
    for (const char* mark : kMarks) at = std::min(at, lines[n].find(mark));
    if (at != std::string::npos) got.push_back(lines[n].substr(at));
  }
  return got;
}

// The uses merge each stand's entries in file order; read ahead on another thread (while this one
// builds the airport file's stands) or by the merge itself, the result is the same.
TEST_F(ParkThreadsTest, ALargeLearnedFileMergesInFileOrder) {
  const std::string path = "airports/learned2024/thirdparty/Some Pub/EGLL.xml";
  const LearnedFileCase file = lf_largeLearnedFile(path);
  writeProgramFile(path, file.text);
  ParkAirportInfo info;
  info.airportName = "Heath Field";
  struct Way {
    const char* what;
    bool ahead;  // read ahead on another thread, else by the merge
  };
  const Way ways[] = {
      {"read by the merge", false},
      {"read ahead on another thread", true},
  };
  for (const Way& way : ways) {
    const std::size_t logged = m_log.lines().size();
    std::future<std::unique_ptr<LearnedRead>> ahead;
    if (way.ahead) ahead = std::async(std::launch::async, [full = program(path)] { return lf_readLearnedAhead(full); });
    std::vector<ParkPosition> stands = lf_airportStands();
    const LearnedMerge merge = lf_readLearned(path, info, stands, ahead.valid() ? ahead.get() : nullptr);
    gf_applyLearnedMerge(merge);
    EXPECT_EQ(merge.state, LearnedState::Merged) << way.what;
    EXPECT_FALSE(merge.handmade) << way.what;
    EXPECT_EQ(merge.keptEntries, file.kept) << way.what;
    ASSERT_EQ(stands.size(), file.stands.size()) << way.what;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < stands.size(); ++i) {
      const std::string got = lf_standText(stands[i]);
      const std::string want = lf_standText(file.stands[i]);
      if (got != want && wrong++ < 5) {
        EXPECT_EQ(got, want) << way.what;
      }
    }
    EXPECT_EQ(wrong, 0u) << way.what << ": stands merged otherwise";
    EXPECT_EQ(lf_mergeLines(m_log.lines(), logged), file.lines) << way.what;
  }
}

TEST_F(ParkThreadsTest, TheSimConnectThreadReadsStandsWhileTheMainLoopLoadsSavesAndDestroysThem) {
  writeAirportFile("EGLL", 6);
  writeProgramFile("airports/my_park_airports.txt", "EGLL,S1\n");
  ASSERT_TRUE(gf_readParkAirports());
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::thread simConnect([&] {
    int round = 0;
    while (!stop.load()) {
      const std::string stand = lf_standNear(52.0 + 0.001 * (round % 6), 0.0);
      if (!stand.empty()) {
        seen.fetch_add(1);
        gf_keepUserStand(stand);
      }
      ++round;
    }
  });
  for (int visit = 0; visit < 40; ++visit) {
    g_parkAirport.assign("EGLL");
    g_parkAirportInfo = ParkAirportInfo{};
    ASSERT_EQ(gf_readApf("airports/my_thirdparty2024/EGLL.xml", g_parkAirportInfo, g_parkAirportQuality), "");
    FlightIdentity flight;
    flight.airline = "KLM";
    flight.type = "B738";
    gf_addOption(g_parkPositions[visit % 6].options, flight, false, gf_makeDaySlot(1 + visit % 7, visit % 48), "KLM1",
                 "", nullptr);
    g_learnedUpdates.store(1);
    gf_leaveParkAirport();    // saves and destroys the stands
    gf_finishLearnedSaves();  // the next visit reads on this thread: after the save
    gf_saveParkAirport();
  }
  // Let the reader see at least one loaded airport before it stops.
  g_parkAirport.assign("EGLL");
  g_parkAirportInfo = ParkAirportInfo{};
  ASSERT_EQ(gf_readApf("airports/my_thirdparty2024/EGLL.xml", g_parkAirportInfo, g_parkAirportQuality), "");
  const bool readerSawStands = test::gf_eventually([&] { return seen.load() > 0; });
  stop.store(true);
  simConnect.join();
  ASSERT_TRUE(readerSawStands) << "the reader found no stand while an airport was loaded";
  ASSERT_TRUE(gf_readParkAirports());
  ASSERT_EQ(g_parkAirports.size(), 1u) << "the list file stays whole";
  int learned = 0;
  for (const ParkPosition& s : g_parkPositions)
    for (const StandOption& o : s.options) learned += o.learned ? 1 : 0;
  EXPECT_EQ(learned, 40) << "every visit's learning is in the learned file once";
}

}  // namespace
}  // namespace kvt
