#pragma once
// A stepped end-to-end world for the AI engine: the simulated simulator in stepped mode, the
// SimConnect thread's procedure run on the test's own thread (its dispatch once per step), the
// main loop's tick, and a traffic script of per-flight legs turned into RealTraffic traffic lines
// that the real traffic reader parses at the matching time. One step is one 10-ms tick:
// feed the due lines, let the simulator run one frame (100 frames a second), dispatch, tick.
// A five-minute scenario is 30000 steps and runs in well under a second.
//
// Single-threaded; every global it touches is put back by the destructor.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simconnect/sim_world.h"

namespace kvt::test {

// One point of a flight's script; between points the flight moves in a straight line.
struct ScriptPoint {
  double t = 0;  // scenario seconds
  double latitude = 0;
  double longitude = 0;
  double altitudeFt = 0;  // 0: on the ground
  double groundSpeedKt = 0;
  double trackDeg = 0;
  double verticalSpeedFpm = 0;
};

struct ScriptFlight {
  std::uint32_t hexId = 0;  // above 10000
  std::string callsign;
  std::string type;
  std::string registration;
  std::string origin;
  std::string destination;
  std::vector<ScriptPoint> points;  // in time order
  double every = 2.0;               // seconds between two traffic lines
};

// The flight's state at time t: positions, altitude and speeds interpolated, the track of the
// segment when the point gives none.
ScriptPoint gf_sampleFlight(const ScriptFlight& flight, double t);
// The RealTraffic traffic line (29 fields) of the flight at that state.
std::string gf_trafficLineFor(const ScriptFlight& flight, const ScriptPoint& at, double timestamp);
// A straight leg from a point along a track at a ground speed (and vertical speed) for a time.
ScriptPoint gf_pointAfter(const ScriptPoint& from, double trackDeg, double groundSpeedKt, double seconds,
                          double verticalSpeedFpm = 0);

// Where the world puts the user aircraft and the park airport unless told otherwise, the field's
// elevation in feet, and the nautical miles of a degree of latitude the scenarios place points by.
inline constexpr double kUserLat = 47.0;
inline constexpr double kUserLon = 8.0;
inline constexpr double kField = 1400;
inline constexpr double kNmPerDegreeLat = 60.0;

struct SteppedConfig {
  double userLatitude = kUserLat;
  double userLongitude = kUserLon;
  double userAltitudeFt = 0;  // user aircraft parked on the ground
  bool parkAirport = true;    // a park airport without stands (the reference for the ground rules)
  std::string parkIcao = "LSXX";
  double parkLatitude = kUserLat;
  double parkLongitude = kUserLon;
  double groundAltitudeFt = kField;
  double staticCgFt = 8.0;
  double staticPitchRad = 0.0087;  // 0.5 deg nose down
  int lateralRangeNm = 40;
  int creationLatencyFrames = 20;
  // Type -> livery title: the matcher of the tests chooses the first title of the type the simulator
  // has not refused, and the simulator has these titles installed.
  std::vector<std::pair<std::string, std::string>> liveries{
      {"A320", "Airbus A320 Test"}, {"B738", "Boeing 737-800 Test"}, {"B77W", "Boeing 777-300ER Test"}};
  // Titles the matcher may choose that the simulator has not installed (it refuses them).
  std::vector<std::string> notInstalled;
  // Types the reference data knows, with their category set ("L" large, "H" heavy).
  std::vector<std::pair<std::string, char>> types{{"A320", 'L'}, {"B738", 'L'}, {"B77W", 'H'}};
};

class SteppedWorld {
 public:
  explicit SteppedWorld(SteppedConfig config = {});
  ~SteppedWorld();
  SteppedWorld(const SteppedWorld&) = delete;
  SteppedWorld& operator=(const SteppedWorld&) = delete;

  void addFlight(ScriptFlight flight);
  // Runs for the scenario seconds; onTick after every tick.
  void run(double seconds, const std::function<void(SteppedWorld&)>& onTick = {});

  SimWorld& sim() { return *m_sim; }
  double seconds() const { return static_cast<double>(m_steps) / 100.0; }
  std::int64_t steps() const { return m_steps; }
  std::string log() const;
  std::vector<std::string> messages() const;
  const SteppedConfig& config() const { return m_config; }
  std::int64_t epoch() const { return m_epoch; }

 private:
  void onPause();
  void feedLines();

  SteppedConfig m_config;
  std::filesystem::path m_folder;
  std::unique_ptr<SimWorld> m_sim;
  std::vector<ScriptFlight> m_flights;
  std::vector<double> m_nextLine;  // per flight: script time of its next line
  std::int64_t m_steps = 0;
  std::int64_t m_stopAt = 0;
  std::int64_t m_epoch = 1767225600;  // 2026-01-01 00:00 UTC
  bool m_connected = false;
  const std::function<void(SteppedWorld&)>* m_onTick = nullptr;
  struct Ui;
  std::shared_ptr<Ui> m_ui;
};

}  // namespace kvt::test
