// The stands and the park-airport list are shared with the SimConnect thread: while the main-loop
// thread loads, merges, saves and destroys the park airport again and again, a second thread keeps
// reading the stands and writing the user's stand into the list, as the user-aircraft handlers do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "links/flight_identity.h"
#include "tests/airports/park_airport_fixture.h"

namespace kvt {
namespace {

using test::gf_nmNorth;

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

// A file of many stands is read by several threads; the stands, their options and the log lines
// come out as one thread reading the file in order would leave them.
TEST_F(ParkThreadsTest, ALargeFileIsReadSideBySideWithItsLinesInFileOrder) {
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
    gf_leaveParkAirport();  // saves and destroys the stands
    gf_saveParkAirport();
  }
  // Let the reader see at least one loaded airport before it stops.
  g_parkAirport.assign("EGLL");
  g_parkAirportInfo = ParkAirportInfo{};
  ASSERT_EQ(gf_readApf("airports/my_thirdparty2024/EGLL.xml", g_parkAirportInfo, g_parkAirportQuality), "");
  while (seen.load() == 0) std::this_thread::yield();
  stop.store(true);
  simConnect.join();
  ASSERT_TRUE(gf_readParkAirports());
  ASSERT_EQ(g_parkAirports.size(), 1u) << "the list file stays whole";
  int learned = 0;
  for (const ParkPosition& s : g_parkPositions)
    for (const StandOption& o : s.options) learned += o.learned ? 1 : 0;
  EXPECT_EQ(learned, 40) << "every visit's learning is in the learned file once";
}

}  // namespace
}  // namespace kvt
