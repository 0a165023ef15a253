#include "tests/support/stepped_world.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <sstream>
#include <stop_token>

#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "app/controls.h"
#include "app/entry.h"
#include "airports/off_loop_work.h"
#include "app/main_loop.h"
#include "app/status_message.h"
#include "core/message_line.h"
#include "app/status_window.h"
#include "app/window_proc.h"
#include "app/run_services.h"
#include "app/run_step.h"
#include "app/startup.h"
#include "app/stop.h"
#include "core/version.h"
#include "liveries/livery_library.h"
#include "liveries/livery_regcodes.h"
#include "refdata/airport_list.h"
#include "refdata/download.h"
#include "tests/support/files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/rt_support.h"
#include "tests/support/scenario_airport.h"
#include "tests/support/zip_builder.h"
#include "traffic/static_parking.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "core/utf.h"
#include "platform/net/net_socket.h"
#include "platform/window/test_driver.h"
#include "links/rt_readers.h"
#include "links/sim_connection.h"
#include "links/sim_flight_plans.h"
#include "links/sim_link_state.h"
#include "model/sim_not_created.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "links/traffic_queue.h"
#include "refdata/dbase.h"
#include "tools/dbasegen/dbase_writer.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {

namespace {

constexpr int kStepsPerSecond = 100;
constexpr float kFramesPerSecond = 100.0f;  // one simulator frame per engine tick
// Half wingspans the world's data base gives, metres.
constexpr double kLargeHalfSpanM = 17.9;
constexpr double kHeavyHalfSpanM = 32.2;

std::stop_source* g_runStop = nullptr;  // the run in progress (test thread only)

}  // namespace

// Records the texts given to the message line; with the status window, passes the repaint requests
// on to the window's own sink.
struct SteppedWorld::Ui : UiSink {
  void lineTextGiven(LineText kind, std::string_view text) override {
    if (kind == LineText::Clear) return;
    std::lock_guard lock(mutex);
    messages.emplace_back(kind == LineText::Error ? "error: " + std::string(text) : std::string(text));
  }
  void requestRepaint(UiArea area) override {
    if (next) next->requestRepaint(area);
  }
  std::mutex mutex;
  std::vector<std::string> messages;
  std::shared_ptr<UiSink> next;  // the status window's sink, when the world has the window
};

ScriptPoint gf_pointAfter(const ScriptPoint& from, double trackDeg, double groundSpeedKt, double seconds,
                          double verticalSpeedFpm) {
  ScriptPoint p = from;
  const GeoPoint at = gf_destinationPoint(GeoPoint{from.latitude, from.longitude}, trackDeg * kDegToRad,
                                          groundSpeedKt * seconds / 3600.0 * kFeetPerNm);
  p.t = from.t + seconds;
  p.latitude = at.lat;
  p.longitude = at.lon;
  p.groundSpeedKt = groundSpeedKt;
  p.trackDeg = trackDeg;
  p.verticalSpeedFpm = verticalSpeedFpm;
  if (from.altitudeFt > 0 || verticalSpeedFpm > 0)
    p.altitudeFt = std::max(0.0, from.altitudeFt + verticalSpeedFpm * seconds / 60.0);
  return p;
}

ScriptPoint gf_sampleFlight(const ScriptFlight& f, double t) {
  if (f.points.empty()) return {};
  if (t <= f.points.front().t) return f.points.front();
  for (std::size_t i = 1; i < f.points.size(); ++i) {
    const ScriptPoint& a = f.points[i - 1];
    const ScriptPoint& b = f.points[i];
    if (t > b.t) continue;
    const double x = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0;
    ScriptPoint p;
    p.t = t;
    p.latitude = a.latitude + (b.latitude - a.latitude) * x;
    p.longitude = a.longitude + (b.longitude - a.longitude) * x;
    p.altitudeFt = a.altitudeFt + (b.altitudeFt - a.altitudeFt) * x;
    p.groundSpeedKt = a.groundSpeedKt + (b.groundSpeedKt - a.groundSpeedKt) * x;
    p.verticalSpeedFpm = b.verticalSpeedFpm;
    p.trackDeg = b.trackDeg;
    return p;
  }
  return f.points.back();
}

std::string gf_trafficLineFor(const ScriptFlight& f, const ScriptPoint& p, double timestamp) {
  rtpeer::TrafficLine line;
  const double track = std::fmod(p.trackDeg + 360.0, 360.0);
  line.set(1, std::to_string(gf_idValue(f.hexId)))
      .set(2, fmt::format("{:.6f}", p.latitude))
      .set(3, fmt::format("{:.6f}", p.longitude))
      .set(4, fmt::format("{:.0f}", p.altitudeFt))
      .set(5, fmt::format("{:.0f}", p.verticalSpeedFpm))
      .set(7, fmt::format("{:.1f}", track))
      .set(8, fmt::format("{:.1f}", p.groundSpeedKt))
      .set(9, f.callsign)
      .set(10, f.type)
      .set(11, f.registration)
      .set(12, f.origin.empty() ? "null" : f.origin)
      .set(13, f.destination.empty() ? "null" : f.destination)
      .set(14, fmt::format("{:.2f}", timestamp))
      .set(20, fmt::format("{:.0f}", p.groundSpeedKt))
      .set(23, "0")
      .set(25, fmt::format("{:.1f}", track == 0 ? 360.0 : track));
  return line.text();
}

namespace {

// Two stands 1.5 nm south-west of the park airport: far from where the scenarios happen.
std::vector<ParkPosition> lf_remoteStands(const SteppedConfig& c) {
  const double lat = c.parkLatitude - 0.018;
  const double lon = c.parkLongitude - 0.026;
  return {gf_scenarioStand("Z1", lat, lon, 0), gf_scenarioStand("Z2", lat - 0.001, lon, 0)};
}

// The data base of the world's types: every type valid, large or heavy, with its wingspan.
std::string lf_dbaseText(const SteppedConfig& c) {
  std::string all, large, heavy, spans;
  for (const auto& [type, kind] : c.types) {
    const std::string mark = fmt::format("SCR({})", type);
    all += (all.empty() ? "" : ",") + mark;
    std::string& list = kind == 'H' ? heavy : large;
    list += (list.empty() ? "" : ",") + mark;
    spans += fmt::format("<wingspan type=\"{}\" meters=\"{:.1f}\"/>", mark,
                         2 * (kind == 'H' ? kHeavyHalfSpanM : kLargeHalfSpanM));
  }
  std::set<std::string> airlines;
  for (const SteppedLivery& l : c.liveries) airlines.insert(l.airline);
  for (const char* a : {"EZY", "SWR", "DLH", "AFR", "RYR", "AUA", "FDX", "EZS"}) airlines.insert(a);
  std::string codes;
  for (const std::string& a : airlines) codes += (codes.empty() ? "" : ",") + fmt::format("SCR6({})", a);
  // Every section the reader requires holds an entry: types of the other categories for those.
  return dbasegen::expandScrambleMarks(
      fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<aircrafts><aircraft "
                  "types=\"{},SCR(F16),SCR(GLF6),SCR(EC35),SCR(C172)\"/></aircrafts>\n"
                  "<high_performance><hpf types=\"SCR(F16)\"/></high_performance>\n<heavy><hvy types=\"{}\"/></heavy>\n"
                  "<large><lar types=\"{}\"/></large>\n<buzjet><bzj types=\"SCR(GLF6)\"/></buzjet>\n"
                  "<rotorcraft><rot types=\"SCR(EC35)\"/></rotorcraft>\n<cargo_types><cargo_type "
                  "types=\"SCR(F16)\"/></cargo_types>\n"
                  "<ICAO_airlines><ICAO codes=\"{}\"/></ICAO_airlines>\n<cargo_operators><ICAO "
                  "codes=\"SCR6(FDX)\"/></cargo_operators>\n"
                  "<simaddons20><simaddon20 arpts=\"ZZZZ\"/></simaddons20>\n<wingspans>{}<wingspan type=\"SCR(F16)\" "
                  "meters=\"9.8\"/>"
                  "<wingspan type=\"SCR(GLF6)\" meters=\"30.4\"/><wingspan type=\"SCR(EC35)\" meters=\"10.2\"/>"
                  "<wingspan type=\"SCR(C172)\" meters=\"11.0\"/></wingspans>\n",
                  all, heavy.empty() ? "SCR(F16)" : heavy, large.empty() ? "SCR(F16)" : large, codes, spans));
}

std::string lf_parametersText(const SteppedConfig& c, const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::string>> keys{
      {"PROGRAM_VERSION", g_programVersion.toString()},
      {"MSFS_2020", "true"},
      {"MSFS_INSTALL_PATH", (root / "packages").string()},
      {"RANDOM", "false"},
      {"AUTO_RANGE", "false"},
      {"LATERAL_RANGE", std::to_string(c.lateralRangeNm)},
      {"SCAN_LIVERIES", "true"},
      {"LIG_AUTOMATIC", "false"},
      {"lfolder0", (root / "liveries").string()},
      {"SCAN_AIRPORTS", "false"},
  };
  for (const auto& [key, value] : c.settings) {
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    if (it != keys.end()) it->second = value;
    else keys.emplace_back(key, value);
  }
  std::string text = "<?xml version=\"1.0\"?>\n<parameters>\n";
  for (const auto& [key, value] : keys) text += fmt::format("\t<parameter name=\"{}\" value=\"{}\" />\n", key, value);
  return text + "</parameters>\n";
}

}  // namespace

// What the world starts the program with and takes down again: the local download server.
struct SteppedWorld::Program {
  LoopbackHttpServer downloads;
  std::optional<std::string> downloadBaseBefore;  // the process's own KESTROVE_DOWNLOAD_BASE
  std::optional<std::string> appDataBefore;       // the process's own APPDATA
  std::uint16_t rtPort = 0;                       // the program's RealTraffic server
  net::SocketHandle rtClient = net::kInvalidSocket;
};

void SteppedWorld::writeProgramFolder() {
  const std::filesystem::path program = m_folder / "program";
  for (const char* f : {"docs", "input", "airports/my_simaddon2024", "airports/my_thirdparty"})
    std::filesystem::create_directories(program / f);
  std::filesystem::create_directories(m_folder / "appdata");
  std::filesystem::create_directories(m_folder / "packages" / "Community");
  if (m_config.realTraffic) {
    // RealTraffic's installation marker in the shell's application-data folder, and its port.
    gf_writeBytes(m_folder / "shell" / "InsideSystems" / "RealTraffic.jar", "");
    m_config.settings.emplace_back("PORT_NUMBER", std::to_string(m_program->rtPort));
  }
  gf_writeBytes(m_folder / "appdata" / "parameters.xml", lf_parametersText(m_config, m_folder));
  gf_writeBytes(program / "input" / "fixes.xml", "<?xml version=\"1.0\"?>\n<fixes/>\n");
  gf_writeBytes(
      program / "input" / "airports_msfs.xml",
      fmt::format("<?xml version=\"1.0\"?>\n<airports><airport code=\"{}\" lat=\"{:.8f}\" lon=\"{:.8f}\" "
                  "alt=\"{:.0f}\"/></airports>\n",
                  m_config.parkIcao, m_config.parkLatitude, m_config.parkLongitude, m_config.groundAltitudeFt));
  // One aircraft.cfg per livery.
  for (std::size_t i = 0; i < m_config.liveries.size(); ++i) {
    const SteppedLivery& l = m_config.liveries[i];
    gf_writeBytes(m_folder / "liveries" / fmt::format("livery{}", i) / "aircraft.cfg",
                  fmt::format("[GENERAL]\nicao_type_designator = {}\n[fltsim.0]\ntitle = \"{}\"\nicao_airline = {}\n",
                              l.type, l.title, l.airline));
  }
  // The park airport's file in the add-on folder, its learned file and the park-airport list.
  gf_writeBytes(program / "airports" / "my_thirdparty" / (m_config.parkIcao + ".xml"),
                gf_scenarioAirportFileText(m_config.stands.empty() ? lf_remoteStands(m_config) : m_config.stands,
                                           m_config.publisher, m_config.groundAltitudeFt));
  if (!m_config.learnedFile.empty())
    gf_writeBytes(program / "airports" / "learned" / "thirdparty" / m_config.publisher / (m_config.parkIcao + ".xml"),
                  m_config.learnedFile);
  if (!m_config.userStand.empty())
    gf_writeBytes(program / "airports" / kParkAirportsFileName, m_config.parkIcao + "," + m_config.userStand + "\n");
}

SteppedWorld::SteppedWorld(SteppedConfig config) : m_config(std::move(config)) {
  std::random_device rd;
  m_folder = std::filesystem::temp_directory_path() / fmt::format("kvt_stepped_{}", rd());
  m_program = std::make_unique<Program>();
  if (m_config.realTraffic) m_program->rtPort = gf_freeTcpPort();
  writeProgramFolder();
  // The download server has the program's own version, the data base and no registration data.
  m_program->downloads.serveFile("release/version.json", g_programVersion.toString());
  m_program->downloads.serveFile("dbase.zip",
                                 ZipBuilder().file("dbase.xml", lf_dbaseText(m_config)).bytes(m_folder / "scratch"));
  m_program->downloads.serveFile(
      "AIG-regcodes.zip", ZipBuilder()
                              .file("AIG-regcodes.xml", "<?xml version=\"1.0\"?>\n<AIG-regcodes></AIG-regcodes>\n")
                              .bytes(m_folder / "scratch"));
  if (const char* before = std::getenv(kDownloadBaseVariable)) m_program->downloadBaseBefore = before;
  ::setenv(kDownloadBaseVariable, m_program->downloads.base().c_str(), 1);
  if (const char* before = std::getenv("APPDATA")) m_program->appDataBefore = before;
  ::setenv("APPDATA", (m_folder / "shell").c_str(), 1);

  // The process as it starts: every setting at its default, nothing read yet.
  gf_setProgramFolder(m_folder / "program");
  gf_setDataFolder(m_folder / "appdata");
  gf_openLogFile();  // Log.txt in the program folder, as the entry opens it
  gf_resetAllParametersToDefaults();
  gf_resetAirportsForTest();
  gf_resetLiveryIndexes();
  g_referenceDataRead.store(false);
  g_restarting.store(false);
  g_stopping.store(false);
  g_exitReason.store(ExitReason::NotYetSet);
  m_ui = std::make_shared<Ui>();
  gf_setUiSink(m_ui);
  gf_resetMessageLine();  // empty, as a new process finds it (a world before may have left an error)
  gf_setClock([this] { return m_epoch + m_steps / kStepsPerSecond; });

  // The entry's wiring (and the status window, when asked for), then the start-up up to its run step.
  // The tick's intake budget runs on the world's clock: a tick takes no time, so what it takes does not
  // hang on how fast the test runs.
  gf_bindProgramServices();
  gf_setIntakeClock(
      [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(10 * m_steps); });
  m_services = std::make_shared<const RunServices>(gf_programServices());
  if (m_config.window) {
    wintest::gf_resetAll();
    gf_resetDisplayValues();
    gf_setStartUpBody([](const RunServices&) {});  // the world runs the start-up itself
    const std::u16string title = gf_registerStatusWindowClass(nullptr);
    if (!initInstance(nullptr, title.c_str())) throw std::runtime_error("no status window");
    m_ui->next = gf_makeStatusWindowSink();
    gf_setUiSink(m_ui);
    wintest::gf_pump();
  }
  gf_resetMainLoopState();
  if (!gf_startUpPreparation(*m_services)) throw std::runtime_error("the start-up stopped");

  // The simulator.
  SimWorldConfig sc;
  sc.frameRate = kFramesPerSecond;
  sc.groundAltitudeFt = m_config.groundAltitudeFt;
  sc.creationLatencyFrames = m_config.creationLatencyFrames;
  m_sim = std::make_unique<SimWorld>(sc);
  for (const SteppedLivery& l : m_config.liveries) {
    if (std::find(m_config.notInstalled.begin(), m_config.notInstalled.end(), l.title) == m_config.notInstalled.end())
      m_sim->addInstalledTitle(l.title, m_config.staticCgFt, m_config.staticPitchRad);
  }
  SimUserAircraft user;
  user.latitude = m_config.userLatitude;
  user.longitude = m_config.userLongitude;
  user.altitudeFt = m_config.userAltitudeFt > 0 ? m_config.userAltitudeFt : m_config.groundAltitudeFt;
  user.onGround = m_config.userAltitudeFt <= 0;
  user.atcModel = m_config.userType;
  m_sim->setUser(user);
  m_sim->start();
  gf_installSimWorld(m_sim.get());
  gf_setSimPause([this](std::chrono::milliseconds ms) {
    if (ms == kSimDispatchPeriod) onPause();
  });

  // The run step: its lists, then the simulator thread's procedure, stepped here, until the main
  // loop runs (and the park airport is loaded).
  if (!gf_prepareRunLists(*m_services)) throw std::runtime_error("the run step stopped");
  if (!runUntil([this] { return m_running; }, 30)) ADD_FAILURE() << "the main loop did not start\n" << log();
  if (m_config.awaitParkAirport && !runUntil([] { return g_parkingActive.load(); }, 60))
    ADD_FAILURE() << "the park airport was not loaded\n" << log();
  m_origin = m_steps;
}

SteppedWorld::~SteppedWorld() {
  // What the stop does with the main loop's data, then the process back to its start.
  gf_takeOutLiveAircraft();
  gf_removeAllStatics();
  if (!g_parkAirport.value().empty()) gf_clearParkAirport();
  gf_closeServer();
  dropRealTraffic();
  gf_setSimPause({});
  gf_installSimWorld(nullptr);
  gf_clearAi();
  gf_setTrafficQueueEnabled(false);
  gf_resetSimLink();
  gf_resetMainLoopState();
  gf_leaveParkAirport();
  gf_finishLearnedSaves();
  g_reservedStand.assign("");
  g_dbaseTables = DbaseTables{};
  gf_resetLiveryIndexes();
  gf_resetAirportsForTest();
  g_referenceDataRead.store(false);
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
  g_noMatchCallsigns.clear();
  g_liveryByHexId.clear();
  gf_programServices() = RunServices{};
  gf_setIntakeClock({});
  gf_setAigRegcodesFetch({});
  gf_setClock({});
  gf_setUiSink(nullptr);
  if (m_config.window) {
    wintest::gf_resetAll();
    g_hwndMain = nullptr;
    gf_setControlSink(nullptr);
    gf_setStartUpBody(nullptr);
  }
  gf_closeLogFile();
  g_flightPlanFolder.clear();
  gf_setProgramFolder(".");
  gf_setDataFolder({});
  gf_resetAllParametersToDefaults();
  if (m_program->downloadBaseBefore) ::setenv(kDownloadBaseVariable, m_program->downloadBaseBefore->c_str(), 1);
  else ::unsetenv(kDownloadBaseVariable);
  gf_initDownloadBase();
  if (m_program->appDataBefore) ::setenv("APPDATA", m_program->appDataBefore->c_str(), 1);
  else ::unsetenv("APPDATA");
  m_program.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

std::filesystem::path SteppedWorld::programPath(const std::string& relative) const {
  return m_folder / "program" / relative;
}

void SteppedWorld::moveUser(double latitude, double longitude, double altitudeFt, bool onGround) {
  SimUserAircraft user = m_sim->user();
  user.latitude = latitude;
  user.longitude = longitude;
  user.altitudeFt = altitudeFt;
  user.onGround = onGround;
  m_sim->setUser(user);
}

void SteppedWorld::dropRealTraffic() {
  if (m_program->rtClient == net::kInvalidSocket) return;
  net::gf_close(m_program->rtClient);
  m_program->rtClient = net::kInvalidSocket;
}

void SteppedWorld::enter(const ParameterControl& control, std::string_view text) {
  wintest::gf_pump();  // the window's loop runs first: the user types into the controls as the run left them
  const HWND edit = gf_controlHandle(control);
  SetWindowTextW(edit, u"");
  wintest::gf_type(edit, gf_utf8ToUtf16(text));
  wintest::gf_pressEnter(edit);
  wintest::gf_pump();
}

void SteppedWorld::click(const ParameterControl& control) {
  wintest::gf_pump();  // as in enter
  wintest::gf_click(gf_controlHandle(control));
  wintest::gf_pump();
}

bool SteppedWorld::runUntil(const std::function<bool()>& condition, double seconds,
                            const std::function<void(SteppedWorld&)>& onTick) {
  bool held = false;
  run(seconds, [&](SteppedWorld& w) {
    if (onTick) onTick(w);
    if (!held && condition()) {
      held = true;
      if (g_runStop != nullptr) g_runStop->request_stop();
    }
  });
  return held;
}

void SteppedWorld::addFlight(ScriptFlight flight) {
  m_nextLine.push_back(flight.points.empty() ? 0.0 : flight.points.front().t);
  m_flights.push_back(std::move(flight));
}

void SteppedWorld::run(double seconds, const std::function<void(SteppedWorld&)>& onTick) {
  std::stop_source stop;
  g_runStop = &stop;
  m_onTick = &onTick;
  m_connected = false;
  m_stopAt = m_steps + static_cast<std::int64_t>(std::llround(seconds * kStepsPerSecond));
  SimClient(stop.get_token());
  g_runStop = nullptr;
  m_onTick = nullptr;
}

void SteppedWorld::onPause() {
  if (!m_connected) {
    // The connection is up: the flight runs. Each run of the world is a connection of its own, so
    // what the run step asked of the last one is asked again.
    m_connected = true;
    m_sim->setFlightRunning(true);
    if (m_wait != UserAircraftWait::Flight) m_services->requestUserSecondData();
  }
  if (!m_running) {
    startStep();
  } else {
    // The world's clock stands still while work runs off the main loop: what the program handed off
    // before this tick has ended, as if it took no time, and the tick takes it as it comes.
    gf_waitOffLoopIdle();
    lf_tick(*m_services);
    if (m_onTick != nullptr && *m_onTick) (*m_onTick)(*this);
  }
  ++m_steps;
  feedLines();
  m_sim->advanceFrames(1);
  if (m_steps >= m_stopAt && g_runStop != nullptr) g_runStop->request_stop();
}

// The run step's wait for the user aircraft, one look at a time with its pauses, then its steps up
// to the main loop's first pass (the RealTraffic wait and the readers are the world's feed).
void SteppedWorld::startStep() {
  if (m_steps < m_nextLook) return;
  m_wait = gf_userAircraftWaitStep(*m_services, m_wait);
  if (m_wait == UserAircraftWait::Stopped) throw std::runtime_error("the run step stopped");
  if (m_wait != UserAircraftWait::Done) {
    m_nextLook = m_steps + gf_userAircraftWaitPause(m_wait).count() * kStepsPerSecond / 1000;
    return;
  }
  const RunServices& s = *m_services;
  gf_startRealTrafficLink(s);
  s.showRtIndicator();
  if (m_config.realTraffic) {
    // The client connects to the server just opened and answers the version request ahead.
    m_program->rtClient = net::gf_connect(net::Ipv4Address{net::kLoopbackHost, m_program->rtPort});
    if (m_program->rtClient == net::kInvalidSocket ||
        !net::gf_sendAll(m_program->rtClient, rtpeer::gf_versionReply(rtpeer::Edition::Standard, "9.0")))
      throw std::runtime_error("no RealTraffic connection");
  }
  gf_meetRealTraffic(s);
  gf_tellUserPosition(s);
  gf_firstParkAirportChoice();
  gf_mainLoopBegin(s);
  m_running = true;
}

void SteppedWorld::feedLines() {
  const double now = static_cast<double>(m_steps - m_origin) / kStepsPerSecond;
  for (std::size_t i = 0; i < m_flights.size(); ++i) {
    const ScriptFlight& f = m_flights[i];
    if (f.points.empty()) continue;
    while (m_nextLine[i] <= now && m_nextLine[i] <= f.points.back().t + 1e-9) {
      const ScriptPoint p = gf_sampleFlight(f, m_nextLine[i]);
      const double timestamp =
          static_cast<double>(m_epoch) + static_cast<double>(m_origin) / kStepsPerSecond + m_nextLine[i];
      g_trafficReader.handleText(gf_trafficLineFor(f, p, timestamp));
      m_nextLine[i] += f.every;
    }
  }
}

std::string SteppedWorld::log() const {
  gf_flushLog();
  std::ifstream in(m_folder / "program" / "Log.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SteppedWorld::messages() const {
  std::lock_guard lock(m_ui->mutex);
  return m_ui->messages;
}

}  // namespace kvt::test
