// The built kestrove program end to end, as a user runs it: a program folder prepared by the same
// script as tools/run.sh, headless, on the simulator stand-in, with the local download server, fed
// by the RealTraffic test peer replaying traffic that this test records at the current time. Two
// runs: the first sees flights land, taxi to their stands, push back and take off at the park
// airport and learns the stand uses; the second parks a static aircraft from what the first learned.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fmt/format.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/net_socket.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/rt_support.h"
#include "tests/support/scenario_airport.h"
#include "tests/support/stepped_world.h"
#include "tests/support/temp_dir.h"
#include "tests/support/waiting.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The park airport of the prepared folder (tools/samples/EHAM.xml) and the stands used here.
constexpr double kTaxiwayLat = 52.3070;     // the taxiway south of the A stands, and the runway line
constexpr double kStandA1Lon = 4.7639;      // A1 and A2 at 52.3086, nose east; A1 has no stand use
constexpr double kStandA2Lon = 4.7649;      // A2 holds uses: a static parks there
constexpr double kStopShortLat = 52.30845;  // an arrival stops 17 m south of its A stand
constexpr double kStandB1Lat = 52.3094;     // B1, nose west; its uses are of a type without livery
constexpr double kStandB1Lon = 4.7639;
// The user aircraft stands away from every stand and taxi route, on the airport.
constexpr const char* kUserPlace = "52.3050,4.7700,-11,90,ground";
// Small generated data: a quick preparation, quick scans.
constexpr const char* kDbaseRecords = "2000";
constexpr const char* kDemoLiveries = "100";
// Seconds between two traffic lines of a flight, as the live feed sends them.
constexpr double kLineEvery = 2.0;
// Bounds of the waits; the engine replays each flight 30 s behind its reports, and the log reaches
// the disk at the latest every 30 s.
constexpr auto kPrepareBound = 180s;
constexpr auto kStartBound = 120s;
constexpr auto kBehindReports = 30s;
// After the last report: time for an arrival to roll into its stand, with room for a loaded machine.
constexpr auto kIntoStand = 40s;
// The statics of a start are planned once the park airport's file is loaded and are in the
// simulator seconds later; the log on disk may lag by its 30-s flush.
constexpr auto kStaticsPlaced = 45s;
constexpr auto kStopBound = 30s;
// How long before the learned file's check the arrival may have parked, seconds: its replay and the stop.
constexpr std::time_t kArrivalLookBack = 600;

double lf_lonPerNm(double lat) { return 1.0 / (kNmPerDegreeLat * std::cos(lat * 3.141592653589793 / 180.0)); }

ScriptFlight lf_flight(std::uint32_t hex, const std::string& callsign, const std::string& registration) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = "E190";
  f.registration = registration;
  f.every = kLineEvery;
  return f;
}

// On a short final on the runway line (track 090 from the west, or 270 from the east) down to a
// touchdown, the roll-out ending 400 m short of the stand's longitude, a taxi on to that longitude
// and north to a stop 17 m short of the stand; a few reports standing there.
ScriptFlight lf_arrival(std::uint32_t hex, const std::string& callsign, const std::string& registration,
                        double standLon, bool fromTheWest) {
  ScriptFlight f = lf_flight(hex, callsign, registration);
  f.origin = "EGLL";
  f.destination = "EHAM";
  const double track = fromTheWest ? 90 : 270;
  ScriptPoint p{0, kTaxiwayLat, standLon, 480, 140, track, -750};
  f.points.push_back(p);
  p = gf_scriptLeg(p, track, 132, 36, 30, -700);
  f.points.push_back(p);
  p = gf_scriptLeg(p, track, 128, 3, 0);  // touchdown
  f.points.push_back(p);
  p = gf_scriptLeg(p, track, 20, 25, 0);  // roll-out
  f.points.push_back(p);
  // Shifted along the runway line so that the roll-out ends 400 m short.
  constexpr double kTaxiNm = 400 / 1852.0;
  const double shift = standLon - (fromTheWest ? 1 : -1) * kTaxiNm * lf_lonPerNm(kTaxiwayLat) - p.longitude;
  for (ScriptPoint& q : f.points) q.longitude += shift;
  p = f.points.back();
  p = gf_scriptLeg(p, track, 15, kTaxiNm / ((20 + 15) / 2.0) * 3600, 0);
  f.points.push_back(p);
  const double northNm = (kStopShortLat - p.latitude) * kNmPerDegreeLat;
  p = gf_scriptLeg(p, 0, 8, northNm / ((15 + 8) / 2.0) * 3600, 0);
  f.points.push_back(p);
  p = gf_scriptLeg(p, 0, 0, 4, 0);
  f.points.push_back(p);
  for (double dt : {6.0, 12.0}) f.points.push_back(ScriptPoint{p.t + dt, p.latitude, p.longitude, 0, 0, 0, 0});
  return f;
}

// Standing at B1 (nose west), pushed back eastwards with the nose swinging north, a taxi north, the
// line-up on 270, the take-off roll, the lift-off and the climb-out.
ScriptFlight lf_departureFromB1() {
  ScriptFlight f = lf_flight(4840103, "KLM1603", "PH-XKC");
  f.origin = "EHAM";
  f.destination = "EGLL";
  for (double t : {0.0, 8.0, 16.0, 24.0}) f.points.push_back(ScriptPoint{t, kStandB1Lat, kStandB1Lon, 0, 0, 270, 0});
  ScriptPoint p = f.points.back();
  for (int i = 1; i <= 5; ++i) {
    p = gf_pointAfter(p, 90, 3, 6, 0);
    p.groundSpeedKt = 3;
    p.trackDeg = i < 4 ? 270 : 300;
    p.altitudeFt = 0;
    f.points.push_back(p);
  }
  for (double dt : {4.0, 10.0}) f.points.push_back(ScriptPoint{p.t + dt, p.latitude, p.longitude, 0, 0, 0, 0});
  p = f.points.back();
  p = gf_scriptLeg(p, 0, 15, 30, 0);  // taxi north
  f.points.push_back(p);
  p = gf_scriptLeg(p, 270, 5, 10, 0);  // line-up
  f.points.push_back(p);
  p = gf_scriptLeg(p, 270, 145, 32, 0);  // the take-off roll
  f.points.push_back(p);
  p = gf_scriptLeg(p, 270, 160, 6, 150, 1500);  // lift-off
  f.points.push_back(p);
  p = gf_scriptLeg(p, 270, 180, 40, 150 + 1300, 2000);
  f.points.push_back(p);
  return f;
}

// On the ground 7 nm south of the park airport, rolling slowly: its lines are dropped.
ScriptFlight lf_groundFarAway(double seconds) {
  ScriptFlight f = lf_flight(4840199, "KLM1699", "PH-XKZ");
  const ScriptPoint p{0, 52.3086 - 7.0 / kNmPerDegreeLat, 4.7639, 0, 10, 90, 0};
  f.points = {p, gf_scriptLeg(p, 90, 10, seconds, 0)};
  return f;
}

// An airborne flight circling 6 nm around the airport at 2500 ft: the first traffic of a run, sent
// from the start so that the run step finds traffic at once.
ScriptFlight lf_circling(double seconds) {
  ScriptFlight f = lf_flight(4840190, "KLM1690", "PH-XKY");
  const double centreLat = 52.3086;
  const double centreLon = 4.7639;
  constexpr double kRadiusNm = 6;
  constexpr double kSpeedKt = 160;
  const double turnSeconds = 2 * 3.141592653589793 * kRadiusNm / kSpeedKt * 3600;
  for (double t = 0; t <= seconds + 10; t += 10) {
    const double angle = 2 * 3.141592653589793 * t / turnSeconds;
    const double track = std::fmod(angle * 180 / 3.141592653589793 + 90, 360);
    f.points.push_back(ScriptPoint{t, centreLat + kRadiusNm / kNmPerDegreeLat * std::cos(angle),
                                   centreLon + kRadiusNm * lf_lonPerNm(centreLat) * std::sin(angle), 2500, kSpeedKt,
                                   track, 0});
  }
  return f;
}

double lf_lastTime(const std::vector<ScriptFlight>& flights) {
  double last = 0;
  for (const ScriptFlight& f : flights) last = std::max(last, f.points.back().t);
  return last;
}

// The recording rtpeer replays: every flight's lines in time order, stamped from now on.
void lf_writeRecording(const fs::path& path, const std::vector<ScriptFlight>& flights) {
  const double now = static_cast<double>(std::time(nullptr));
  std::vector<std::pair<double, std::string>> lines;
  for (const ScriptFlight& f : flights)
    for (double t = f.points.front().t; t <= f.points.back().t; t += f.every)
      lines.emplace_back(t, gf_trafficLineFor(f, gf_sampleFlight(f, t), now + t));
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [t, line] : lines) text += fmt::format("{:.2f}\t{}\n", t, line);
  gf_writeBytes(path, text);
}

bool lf_accepts(std::uint16_t port) {
  const net::SocketHandle s = net::gf_connect(net::Ipv4Address{net::kLoopbackHost, port});
  if (s == net::kInvalidSocket) return false;
  net::gf_close(s);
  return true;
}

// Where `what` first occurs after `from`; npos when it does not.
std::size_t lf_after(const std::string& text, const std::string& what, std::size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(what, from);
}

// The opt elements of the learned file with this registration, over every stand.
std::vector<pugi::xml_node> lf_uses(const pugi::xml_document& doc, const std::string& registration) {
  std::vector<pugi::xml_node> uses;
  for (pugi::xml_node stand : doc.child("parkpositions").children("parkpos"))
    for (pugi::xml_node opt : stand.children("opt"))
      if (registration == opt.attribute("reg").value()) uses.push_back(opt);
  return uses;
}

class ProgramEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_run = m_temp / "run";
    m_appdata = m_temp / "appdata";
    fs::create_directories(m_temp / "locks");
    prepare();
    m_port = gf_freeTcpPort();
    ASSERT_NE(m_port, 0);
    m_server.emplace(std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", std::to_string(m_port), "--bind",
                                              "127.0.0.1", "--directory", (m_temp / "server").string()},
                     std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + m_temp.path().string()}, m_temp.path(),
                     m_temp / "server.out", m_temp / "server.err");
    ASSERT_TRUE(gf_eventually([&] { return lf_accepts(m_port); }, 20s)) << gf_readFile(m_temp / "server.err");
  }

  // The program folder and the server folder, as tools/run.sh prepares them; then the settings this
  // test needs: the live-aircraft list file, and statics at every stand with a use.
  void prepare() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + m_temp.path().string(),
                                    "APPDATA=" + m_appdata.string(), std::string("KVT_DBASE_RECORDS=") + kDbaseRecords,
                                    std::string("KVT_DEMO_LIVERIES=") + kDemoLiveries};
    Child script({"/bin/bash", KVT_PREPARE_SCRIPT, m_run.string(), (m_temp / "server").string(), KVT_BUILD_ROOT}, env,
                 m_temp.path(), m_temp / "prepare.out", m_temp / "prepare.err");
    const std::optional<int> code = script.waitFor(kPrepareBound);
    ASSERT_EQ(code, std::optional<int>(0)) << gf_readFile(m_temp / "prepare.err");
    const fs::path parameters = m_appdata / "Kestrove" / "parameters.xml";
    std::string text = gf_readFile(parameters);
    const std::size_t end = text.find("</parameters>");
    ASSERT_NE(end, std::string::npos) << text;
    text.insert(end,
                "\t<parameter name=\"CALLSIGN_OBJECTIDS\" value=\"true\" />\n"
                "\t<parameter name=\"CUSTOM_PARKING_PERCENTAGE\" value=\"100\" />\n");
    gf_writeBytes(parameters, text);
  }

  std::vector<std::string> environment(const std::string& report) const {
    std::vector<std::string> env = {"APPDATA=" + m_appdata.string(),
                                    "KVT_MUTEX_DIR=" + (m_temp / "locks").string(),
                                    "KESTROVE_UI=headless",
                                    "HOME=" + m_temp.path().string(),
                                    "PATH=/usr/bin:/bin",
                                    fmt::format("KESTROVE_DOWNLOAD_BASE=http://127.0.0.1:{}/", m_port),
                                    std::string("KESTROVE_SIM_USER=") + kUserPlace,
                                    "KESTROVE_SIM_REPORT=" + (m_temp / report).string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    return env;
  }

  // rtpeer replaying the flights, UDP only (RealTraffic is not installed on this PC).
  std::unique_ptr<Child> replay(const std::string& name, const std::vector<ScriptFlight>& flights) {
    const fs::path recording = m_temp / (name + ".rec");
    lf_writeRecording(recording, flights);
    const int seconds = static_cast<int>(lf_lastTime(flights)) + 2;
    return std::make_unique<Child>(std::vector<std::string>{KVT_RTPEER_PATH, "--no-tcp", "--replay", recording.string(),
                                                            "--seconds", std::to_string(seconds)},
                                   std::vector<std::string>{"PATH=/usr/bin:/bin"}, m_temp.path(),
                                   m_temp / (name + ".out"), m_temp / (name + ".err"));
  }

  // Waits for the headless message line to say that the park airport's statics are being placed:
  // from then on the reader keeps the ground traffic of the park airport.
  bool waitForParkAirport(const fs::path& out) const {
    return gf_eventually(
        [&] { return gf_readFile(out).find("Calculating static parked aircraft") != std::string::npos; }, kStartBound);
  }

  // Sends SIGTERM and waits for the end; the exit code.
  static std::optional<int> stop(Child& kestrove) {
    kestrove.signal(SIGTERM);
    return kestrove.waitFor(kStopBound);
  }

  fs::path log() const { return m_run / "Log.txt"; }
  fs::path learnedFile() const {
    return m_run / "airports" / "learned" / "thirdparty" / "Kestrove sample" / "EHAM.xml";
  }

  TempDir m_temp;
  fs::path m_run;
  fs::path m_appdata;
  std::uint16_t m_port = 0;
  std::optional<Child> m_server;
};

TEST_F(ProgramEndToEnd, GroundTrafficAtTheParkAirportLandsParksPushesBackTakesOffAndIsLearned) {
  // ---- first run ----
  // Both arrivals at once, from either end of the runway line.
  const ScriptFlight arrivalToFreeStand = lf_arrival(4840101, "KLM1601", "PH-XKA", kStandA1Lon, true);
  const ScriptFlight arrivalToStatic = lf_arrival(4840102, "KLM1602", "PH-XKB", kStandA2Lon, false);
  const ScriptFlight departure = lf_departureFromB1();
  const double busy = lf_lastTime({arrivalToFreeStand, arrivalToStatic, departure});
  const ScriptFlight farAway = lf_groundFarAway(busy);
  std::set<std::string> listed;  // lines of Callsign2ObjectId.txt seen while the program ran
  std::string log1;
  {
    Child kestrove({KVT_KESTROVE_PATH}, environment("sim1.txt"), m_run, m_temp / "run1.out", m_temp / "run1.err");
    const std::unique_ptr<Child> first = replay("first1", {lf_circling(busy + 120)});
    ASSERT_TRUE(waitForParkAirport(m_temp / "run1.out")) << gf_readFile(m_temp / "run1.out") << gf_readFile(log());
    const std::unique_ptr<Child> peer = replay("main1", {arrivalToFreeStand, arrivalToStatic, departure, farAway});
    const std::vector<std::string> awaited = {"A1      : KLM1601  arrived at stand",
                                              "A2      : KLM1602  arrived at stand", "KLM1603  took-off"};
    // The log on disk may lag; what it lacks at the bound, the stop writes, and the checks below read.
    const auto bound = std::chrono::seconds(static_cast<int>(busy)) + kBehindReports + kIntoStand;
    (void)gf_eventually(
        [&] {
          for (const std::string& line : gf_splitLines(gf_readFile(m_run / "Callsign2ObjectId.txt")))
            listed.insert(line);
          const std::string text = gf_readFile(log());
          for (const std::string& what : awaited)
            if (text.find(what) == std::string::npos) return false;
          return true;
        },
        bound);
    const std::optional<int> code = stop(kestrove);
    log1 = gf_readFile(log());
    for (const std::string& what : awaited) EXPECT_NE(log1.find(what), std::string::npos) << what;
    ASSERT_EQ(code, std::optional<int>(0)) << log1 << gf_readFile(m_temp / "run1.err");
  }

  // The arrival to the free stand: placed in the air, landed, taxied, arrived at A1 (its stand lies
  // 400 m and more from where its roll-out ends, so arriving there is the taxi).
  std::size_t at = lf_after(log1, "KLM1601  placed in the air", 0);
  EXPECT_NE(at, std::string::npos) << log1;
  at = lf_after(log1, "KLM1601  landed", at);
  EXPECT_NE(at, std::string::npos) << log1;
  at = lf_after(log1, "A1      : KLM1601  arrived at stand ", at);
  ASSERT_NE(at, std::string::npos) << log1;
  const std::string arrivedAt = log1.substr(at + std::string("A1      : KLM1601  arrived at stand ").size(), 8);
  EXPECT_EQ(gf_occurrences(log1, "KLM1601  arrived at stand"), 1) << log1;
  // The arrival at A2, where a static stood: the static made place for it.
  at = lf_after(log1, "A2      : KL1001*  parked", 0);
  EXPECT_NE(at, std::string::npos) << log1;
  at = lf_after(log1, "A2      : KL1001*  PH-EZB makes place for KLM1602 PH-XKB", at);
  EXPECT_NE(at, std::string::npos) << log1;
  EXPECT_NE(lf_after(log1, "A2      : KLM1602  arrived at stand", at), std::string::npos) << log1;
  // The departure: created standing at B1, pushed back, taxied out and took off.
  at = lf_after(log1, "B1      : KLM1603  parks", 0);
  EXPECT_NE(at, std::string::npos) << log1;
  at = lf_after(log1, "B1      : KLM1603  push back", at);
  EXPECT_NE(at, std::string::npos) << log1;
  EXPECT_NE(lf_after(log1, "KLM1603  took-off", at), std::string::npos) << log1;
  EXPECT_EQ(log1.find("KLM1603  placed in the air"), std::string::npos) << "placed before it was airborne";
  // The circling flight is taken as it is: in the air.
  EXPECT_NE(log1.find("KLM1690  placed in the air"), std::string::npos) << log1;
  // Ground traffic far from the park airport is dropped; at the park airport it is kept.
  EXPECT_EQ(log1.find("KLM1699"), std::string::npos) << log1;
  bool departureListed = false;
  for (const std::string& line : listed) {
    EXPECT_EQ(line.find("KLM1699"), std::string::npos) << line;
    departureListed = departureListed || line.rfind("Gnd KLM1603 ", 0) == 0;
  }
  EXPECT_TRUE(departureListed) << "the departure on the ground in Callsign2ObjectId.txt";
  // The ordered stop: nothing left in the simulator, the learned uses saved.
  EXPECT_NE(log1.find("SIGTERM received"), std::string::npos);
  EXPECT_NE(log1.find("Exiting: USER CLOSED SIM"), std::string::npos);
  EXPECT_EQ(log1.find("AI aircraft are left to the simulator"), std::string::npos) << log1;
  const std::string sim1 = gf_readFile(m_temp / "sim1.txt");
  EXPECT_NE(sim1.find("\nai objects: 0\n"), std::string::npos) << sim1;
  EXPECT_EQ(sim1.find("violation"), std::string::npos) << sim1;

  // The learned file holds each arrival's use once: registration, airline, type, weekday and the
  // half hour of its arrival.
  pugi::xml_document learned;
  ASSERT_TRUE(learned.load_file(learnedFile().c_str())) << learnedFile();
  const std::vector<pugi::xml_node> uses = lf_uses(learned, "PH-XKA");
  ASSERT_EQ(uses.size(), 1u) << gf_readFile(learnedFile());
  EXPECT_STREQ(uses[0].parent().attribute("id").value(), "A1");
  EXPECT_STREQ(uses[0].attribute("airl").value(), "KLM");
  EXPECT_STREQ(uses[0].attribute("type").value(), "E190");
  EXPECT_STREQ(uses[0].attribute("cs").value(), "KLM1601");
  EXPECT_FALSE(uses[0].attribute("soft").as_bool()) << "seen at the stand, not guessed";
  // The weekday of the arrival, minutes ago: around midnight the day before counts too.
  std::set<int> days;
  for (const std::time_t when : {std::time(nullptr), std::time(nullptr) - kArrivalLookBack}) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    days.insert(utc.tm_wday == 0 ? 7 : utc.tm_wday);
  }
  EXPECT_EQ(days.count(uses[0].attribute("day").as_int()), 1u) << uses[0].attribute("day").value();
  // The half hour of the arrival; the engine's time of day moves once a second, so at the turn of a
  // half hour the one before counts too.
  const int second = std::stoi(arrivedAt.substr(0, 2)) * 3600 + std::stoi(arrivedAt.substr(3, 2)) * 60 +
                     std::stoi(arrivedAt.substr(6, 2));
  const std::set<std::string> slots{std::to_string(second / 1800), std::to_string((second + 86400 - 2) % 86400 / 1800)};
  EXPECT_EQ(slots.count(uses[0].attribute("hh").value()), 1u) << arrivedAt << " " << uses[0].attribute("hh").value();
  EXPECT_EQ(lf_uses(learned, "PH-XKB").size(), 1u) << gf_readFile(learnedFile());

  // ---- second run: the learned use comes back and parks a static at A1 ----
  {
    Child kestrove({KVT_KESTROVE_PATH}, environment("sim2.txt"), m_run, m_temp / "run2.out", m_temp / "run2.err");
    const std::unique_ptr<Child> first = replay("first2", {lf_circling(120)});
    ASSERT_TRUE(waitForParkAirport(m_temp / "run2.out")) << gf_readFile(m_temp / "run2.out") << gf_readFile(log());
    (void)gf_eventually([&] { return gf_readFile(log()).find("A1      : KLM1601* parked") != std::string::npos; },
                        kStaticsPlaced);
    const std::optional<int> code = stop(kestrove);
    const std::string log2 = gf_readFile(log());
    EXPECT_NE(log2.find("A1      : KLM1601* parked"), std::string::npos) << log2;
    EXPECT_EQ(code, std::optional<int>(0)) << log2 << gf_readFile(m_temp / "run2.err");
    const std::string sim2 = gf_readFile(m_temp / "sim2.txt");
    EXPECT_NE(sim2.find("\nai objects: 0\n"), std::string::npos) << sim2;
  }
  // Saved again at the stop, the use is still there once.
  pugi::xml_document again;
  ASSERT_TRUE(again.load_file(learnedFile().c_str()));
  EXPECT_EQ(lf_uses(again, "PH-XKA").size(), 1u) << gf_readFile(learnedFile());
}

}  // namespace
}  // namespace kvt::test
