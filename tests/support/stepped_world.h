#pragma once
// A stepped end-to-end world: the program itself, started as the entry, the start-up and the run
// step start it (see SteppedConfig), with the simulated simulator in stepped mode, the SimConnect
// thread's procedure run on the test's own thread (its dispatch once per step), the main loop's
// tick, and a traffic script of per-flight legs turned into RealTraffic traffic lines that the
// real traffic reader parses at the matching time. One step is one 10-ms tick: feed the due
// lines, let the simulator run one frame (100 frames a second), dispatch, tick. The start-up and
// the park airport's loading take about 16 simulated seconds before the scripts' time 0; a
// five-minute scenario is 30000 steps and runs in about a second.
//
// The program runs on the test's thread (the livery scan's workers and the local download server
// aside, which serve only the start-up); the destructor takes the program down as the stop does
// and puts the process back to its start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "airports/park_position.h"
#include "app/run_step.h"
#include "core/parameter.h"
#include "platform/simconnect/sim_world.h"
#include "tests/support/typed_ids.h"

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
  HexId hexId{};  // above 10000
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

// A livery installed in the simulator and found by the livery scan: its aircraft.cfg gives the type,
// the airline ("ZZZ": any airline) and the title.
struct SteppedLivery {
  std::string type;
  std::string airline;
  std::string title;
};

// The world is the program itself, started from a program folder the world writes: parameters.xml
// in the per-user folder, the data base served by a local download server, the airport list, an
// aircraft.cfg tree the livery scan reads, the park airport's file in the add-on folder (with its
// learned file and the park-airport list when given). Only the simulator (the simulated simulator,
// stepped), the clock and the traffic feed are the world's own.
struct SteppedConfig {
  double userLatitude = kUserLat;
  double userLongitude = kUserLon;
  double userAltitudeFt = 0;      // user aircraft parked on the ground
  std::string userType = "A320";  // the user aircraft's ATC model
  std::string parkIcao = "LSXX";
  double parkLatitude = kUserLat;
  double parkLongitude = kUserLon;
  double groundAltitudeFt = kField;
  // The stands of the park airport's file; none given: two stands far from where the scenarios
  // happen (the program refuses a file without stands).
  std::vector<ParkPosition> stands;
  std::string publisher = "Scenario";
  // The park airport's learned file (its text), written beside the airport file when not empty.
  std::string learnedFile;
  // The user's stand at the park airport, as the park-airport list names it; empty: no list file.
  std::string userStand;
  // Settings of parameters.xml beyond the world's own (key, value); a key given here wins.
  std::vector<std::pair<std::string, std::string>> settings;
  // The world is handed over once the program has loaded the park airport's file; false: as soon
  // as the main loop runs (the park airport is chosen then and loaded 16 s later).
  bool awaitParkAirport = true;
  // RealTraffic installed on this PC: the program opens its server, and the world's feed connects
  // to it as the RealTraffic client does (its version answer sent with the connection).
  bool realTraffic = false;
  // The program's status window on the headless window layer, for scenarios that work its controls.
  bool window = false;
  double staticCgFt = 8.0;
  double staticPitchRad = 0.0087;  // 0.5 deg nose down
  int lateralRangeNm = 40;
  int creationLatencyFrames = 20;
  // The liveries of the aircraft.cfg tree; the simulator has them installed unless listed below.
  std::vector<SteppedLivery> liveries{{"A320", "ZZZ", "Airbus A320 Test"},
                                      {"B738", "ZZZ", "Boeing 737-800 Test"},
                                      {"B77W", "ZZZ", "Boeing 777-300ER Test"}};
  // Titles the livery scan finds that the simulator has not installed (it refuses them).
  std::vector<std::string> notInstalled;
  // Types the data base knows, with their category ("L" large, "H" heavy).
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
  // Seconds on the scripts' clock (0 when the world was handed over).
  double scriptSeconds() const { return static_cast<double>(m_steps - m_origin) / 100.0; }
  std::string log() const;
  std::vector<std::string> messages() const;
  const SteppedConfig& config() const { return m_config; }
  std::int64_t epoch() const { return m_epoch; }
  // The program folder and a path below it.
  std::filesystem::path programPath(const std::string& relative) const;
  // Moves the user aircraft in the simulator (the simulator's own state, as a flight would).
  void moveUser(double latitude, double longitude, double altitudeFt, bool onGround);
  // The RealTraffic client (config.realTraffic) goes away: its connection closes.
  void dropRealTraffic();
  // The user at the status window (config.window): types the text into the control's field and
  // presses Enter, or clicks the control; the window's messages are dispatched at once.
  void enter(const ParameterControl& control, std::string_view text);
  void click(const ParameterControl& control);
  // Runs until the condition holds after a tick (onTick called before it is looked at), at most
  // the seconds; whether it held.
  bool runUntil(const std::function<bool()>& condition, double seconds,
                const std::function<void(SteppedWorld&)>& onTick = {});

 private:
  void onPause();
  void startStep();
  void feedLines();
  void writeProgramFolder();

  SteppedConfig m_config;
  std::filesystem::path m_folder;
  std::unique_ptr<SimWorld> m_sim;
  // The services the world's run steps call: the program's own, as bound when the world was made.
  std::shared_ptr<const RunServices> m_services;
  std::vector<ScriptFlight> m_flights;
  std::vector<double> m_nextLine;  // per flight: script time of its next line
  std::int64_t m_steps = 0;
  std::int64_t m_origin = 0;  // the step at which the scripts' time 0 lies
  std::int64_t m_stopAt = 0;
  UserAircraftWait m_wait = UserAircraftWait::Flight;  // the run step's wait for the user aircraft
  std::int64_t m_nextLook = 0;                         // the step of the wait's next look
  bool m_running = false;                              // the main loop runs
  struct Program;
  std::unique_ptr<Program> m_program;
  std::int64_t m_epoch = 1767225600;  // 2026-01-01 00:00 UTC
  bool m_connected = false;
  const std::function<void(SteppedWorld&)>* m_onTick = nullptr;
  struct Ui;
  std::shared_ptr<Ui> m_ui;
};

}  // namespace kvt::test
