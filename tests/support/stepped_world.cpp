#include "tests/support/stepped_world.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stop_token>

#include "airports/park_airports.h"
#include "app/main_loop.h"
#include "app/run_services.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/sim_connection.h"
#include "links/sim_flight_plans.h"
#include "links/sim_link_state.h"
#include "links/sim_not_created.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "links/traffic_queue.h"
#include "refdata/dbase.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {

namespace {

constexpr int kStepsPerSecond = 100;
constexpr float kFramesPerSecond = 100.0f;  // one simulator frame per engine tick
// Half wingspans the tests' reference data gives, nautical miles.
constexpr double kLargeHalfSpanNm = 17.9 / 1852.0;
constexpr double kHeavyHalfSpanNm = 32.2 / 1852.0;

std::stop_source* g_runStop = nullptr;  // the run in progress (test thread only)

}  // namespace

struct SteppedWorld::Ui : UiSink {
  void showMessage(std::string_view text, bool log) override {
    std::lock_guard lock(mutex);
    messages.emplace_back(text);
    if (log && !text.empty()) gf_logLine(text);
  }
  void showError(std::string_view text) override {
    std::lock_guard lock(mutex);
    messages.emplace_back("error: " + std::string(text));
  }
  void clearMessage() override {}
  void requestRepaint(UiArea) override {}
  std::mutex mutex;
  std::vector<std::string> messages;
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
  line.set(1, std::to_string(f.hexId))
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

SteppedWorld::SteppedWorld(SteppedConfig config) : m_config(std::move(config)) {
  std::random_device rd;
  m_folder = std::filesystem::temp_directory_path() / fmt::format("kvt_stepped_{}", rd());
  std::filesystem::create_directories(m_folder / "program");
  std::filesystem::create_directories(m_folder / "appdata");
  gf_setProgramFolder(m_folder / "program");
  gf_setDataFolder(m_folder / "appdata");
  gf_openLogFileAt(m_folder / "program" / "Log.txt");
  gf_resetAllParametersToDefaults();
  m_ui = std::make_shared<Ui>();
  gf_setUiSink(m_ui);
  gf_setClock([this] { return m_epoch + m_steps / kStepsPerSecond; });
  g_randomKey.assign(false);
  g_autoRange.assign(false);
  g_msfs2020.assign(true);
  gf_setLateralRange(m_config.lateralRangeNm);
  g_stopping.store(false);
  g_exitReason.store(ExitReason::NotYetSet);

  // The reference data of the tests' types.
  for (const auto& [type, kind] : m_config.types) {
    g_validModels.insert(type);
    if (kind == 'H') {
      g_heavyModels.insert(type);
      g_halfWingspans[type] = kHeavyHalfSpanNm;
    } else {
      g_largeModels.insert(type);
      g_halfWingspans[type] = kLargeHalfSpanNm;
    }
  }

  gf_bindProgramServices();
  RunServices& s = gf_runServices();
  s.postToWindow = [](unsigned) {};
  gf_resetMainLoopState();

  SimWorldConfig sc;
  sc.frameRate = kFramesPerSecond;
  sc.groundAltitudeFt = m_config.groundAltitudeFt;
  sc.creationLatencyFrames = m_config.creationLatencyFrames;
  m_sim = std::make_unique<SimWorld>(sc);
  for (const auto& [type, title] : m_config.liveries) {
    if (std::find(m_config.notInstalled.begin(), m_config.notInstalled.end(), title) == m_config.notInstalled.end())
      m_sim->addInstalledTitle(title, m_config.staticCgFt, m_config.staticPitchRad);
  }
  SimUserAircraft user;
  user.latitude = m_config.userLatitude;
  user.longitude = m_config.userLongitude;
  user.altitudeFt = m_config.userAltitudeFt > 0 ? m_config.userAltitudeFt : m_config.groundAltitudeFt;
  user.onGround = m_config.userAltitudeFt <= 0;
  m_sim->setUser(user);
  m_sim->start();
  gf_resetSimLink();
  gf_reserveSimQueues();
  gf_installSimWorld(m_sim.get());
  gf_setSimPause([this](std::chrono::milliseconds ms) {
    if (ms == kSimDispatchPeriod) onPause();
  });

  // The park airport: a reference for the ground rules and the landing, without stands.
  g_trafficReader.setUserPosition(GeoPoint{m_config.userLatitude, m_config.userLongitude});
  if (m_config.parkAirport) {
    g_parkAirport.assign(m_config.parkIcao);
    g_parkAirportPosition = GeoPoint{m_config.parkLatitude, m_config.parkLongitude};
    g_parkAirportAltitude = m_config.groundAltitudeFt;
    g_trafficReader.setParkAirport(true, g_parkAirportPosition, m_config.groundAltitudeFt);
    g_trafficReader.setReferenceElevation(m_config.groundAltitudeFt);
  }

  gf_clearAi();
  if (m_config.parkAirport) {
    // gf_clearAi forgets the park airport: set it again.
    g_parkAirport.assign(m_config.parkIcao);
    g_parkAirportPosition = GeoPoint{m_config.parkLatitude, m_config.parkLongitude};
    g_parkAirportAltitude = m_config.groundAltitudeFt;
    g_trafficReader.setParkAirport(true, g_parkAirportPosition, m_config.groundAltitudeFt);
    g_trafficReader.setReferenceElevation(m_config.groundAltitudeFt);
  }
  gf_initAiContainers();
  gf_makeFlightPlanFolder();
  gf_setTrafficQueueEnabled(true);  // as the main loop does when it starts
  // The first title of the type the simulator has not refused.
  gf_setLiveryMatcher([this](AircraftPerfData& a) -> std::string_view {
    for (const auto& [type, title] : m_config.liveries)
      if (type == a.identity.type && !gf_isNotCreatedTitle(title)) return title;
    return {};
  });
}

SteppedWorld::~SteppedWorld() {
  gf_setLiveryMatcher({});
  gf_setSimPause({});
  gf_installSimWorld(nullptr);
  gf_clearAi();
  {
    std::lock_guard lock(g_trafficQueueMutex);
    g_trafficQueue.clear();
  }
  gf_setTrafficQueueEnabled(false);
  gf_resetSimLink();
  gf_resetMainLoopState();
  g_parkAirport.assign("");
  g_trafficReader.setParkAirport(false, GeoPoint{}, 0);
  g_trafficReader.setReferenceElevation(std::nullopt);
  g_dbaseTables = DbaseTables{};
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
  g_noMatchCallsigns.clear();
  g_liveryByHexId.clear();
  gf_runServices() = RunServices{};
  gf_setClock({});
  gf_setUiSink(nullptr);
  gf_closeLogFile();
  g_flightPlanFolder.clear();
  gf_setProgramFolder(".");
  gf_setDataFolder({});
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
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
    // The connection is up: the flight runs, the user aircraft's data flow.
    m_connected = true;
    m_sim->setFlightRunning(true);
    gf_requestUserOnGroundEverySecond();
    g_userAircraft = gf_requestUserPosition();
  }
  lf_tick();
  if (m_onTick != nullptr && *m_onTick) (*m_onTick)(*this);
  ++m_steps;
  feedLines();
  m_sim->advanceFrames(1);
  if (m_steps >= m_stopAt && g_runStop != nullptr) g_runStop->request_stop();
}

void SteppedWorld::feedLines() {
  const double now = seconds();
  for (std::size_t i = 0; i < m_flights.size(); ++i) {
    const ScriptFlight& f = m_flights[i];
    if (f.points.empty()) continue;
    while (m_nextLine[i] <= now && m_nextLine[i] <= f.points.back().t + 1e-9) {
      const ScriptPoint p = gf_sampleFlight(f, m_nextLine[i]);
      g_trafficReader.handleText(gf_trafficLineFor(f, p, static_cast<double>(m_epoch) + m_nextLine[i]));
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
