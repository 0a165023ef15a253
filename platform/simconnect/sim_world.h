#pragma once
// The simulated simulator behind simconnect.h. It holds the user aircraft and the AI objects,
// answers the calls of simconnect.h as the real simulator would (asynchronously: replies wait for
// the next dispatch), and records what the program did to it, so that tests can look and every
// breach of the interface's contract is noticed.
//
// Two modes: stepped, where a test calls advanceFrames() and then lets the program dispatch, and
// real time, where startRealTime() runs the frames on a thread of its own. One mutex guards all
// state; the dispatch callback is called without it, so the program may call back in.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/simconnect/simconnect.h"

namespace kvt {

enum class SimGeneration { Msfs2020, Msfs2024 };

inline constexpr double kSimDegToRad = 3.14159265358979323846 / 180.0;

struct SimWorldConfig {
  SimGeneration generation = SimGeneration::Msfs2020;
  std::string applicationName;  // empty: the generation's own name
  std::uint32_t versionMajor = 11;
  std::uint32_t versionMinor = 0;
  std::uint32_t buildMajor = 282174;
  std::uint32_t buildMinor = 999;
  float frameRate = 30.0f;
  int creationLatencyFrames = 2;  // frames from an accepted creation to its answer
  int removalLatencyFrames = 1;   // frames from a removal call to "ObjectRemoved"
  std::size_t objectLimit = 1000;
  double groundAltitudeFt = 0.0;  // flat terrain
  bool acceptAnyTitle = false;    // true: every title counts as installed
  bool answerCreations = true;    // false: accepted creations are neither made nor refused
  std::uint32_t firstAiObjectId = 100;
};

// The user aircraft. Angles in radians, position in degrees.
struct SimUserAircraft {
  double latitude = 0.0;
  double longitude = 0.0;
  double altitudeFt = 0.0;
  double pitch = 0.0;
  double bank = 0.0;
  double heading = 0.0;
  double groundSpeedKt = 0.0;
  bool onGround = true;
  std::string title = "Simulated Airliner";
  std::string atcModel = "A320";
  std::int64_t zuluTime = 43200;  // seconds since midnight
  std::int64_t zuluDayOfYear = 1;
  std::int64_t zuluYear = 2026;
  std::int64_t lightStates = 0;
};

// One object as the simulator holds it; also what the observation calls return.
struct SimObject {
  std::uint32_t id = 0;
  std::uint32_t type = kScObjectTypeAircraft;
  bool isUser = false;
  bool ours = false;  // created through AICreateNonATCAircraft
  std::string title;
  std::string atcId;
  std::string atcModel;
  double latitude = 0.0;
  double longitude = 0.0;
  double altitudeFt = 0.0;
  double pitch = 0.0;  // radians
  double bank = 0.0;
  double heading = 0.0;
  double verticalSpeedFps = 0.0;
  double trueAirspeedKt = 0.0;
  bool onGround = false;
  double staticCgFt = 0.0;
  double staticPitch = 0.0;
  std::int64_t lightStates = 0;
  bool aiControlled = false;
  bool frozenLatLon = false;
  bool frozenAltitude = false;
  bool frozenAttitude = false;
  double spoilers = 0.0;
  double throttle1 = 0.0;
  double throttle2 = 0.0;
  std::string flightPlanPath;
  std::uint64_t positionWrites = 0;
  std::uint64_t lastPositionFrame = 0;
  std::map<std::string, std::uint32_t> lastEvents;  // sim event name -> last data
};

struct SimEventSent {
  std::uint64_t frame;
  std::uint32_t objectId;
  std::string name;
  std::uint32_t data;
};

struct SimExceptionSent {
  std::uint32_t exception;
  std::uint32_t sendId;
};

class SimWorld;
struct SimVariable;

// One connection; created by SimConnect_Open and kept by the world until it is destroyed, so a
// handle used after its close is noticed rather than dangling.
struct ScConnection {
  struct Datum {
    std::string name;
    const SimVariable* variable;  // the simulator's variable of that name
    bool hasUnit;
    std::string unit;
    ScDataType type;
    std::size_t offset;
    std::size_t size;
  };
  struct Definition {
    std::vector<Datum> data;
    std::size_t blockSize = 0;
  };
  struct StandingRequest {
    std::uint32_t requestId;
    std::uint32_t defineId;
    std::uint32_t objectId;
  };
  SimWorld* world = nullptr;
  bool open = true;                              // false after Close
  bool alive = true;                             // false after the simulator quit
  std::deque<std::vector<std::uint64_t>> inbox;  // messages waiting for dispatch (8-byte aligned)
  std::map<std::uint32_t, Definition> definitions;
  std::map<std::uint32_t, std::string> systemEvents;  // event id -> system event name
  std::map<std::uint32_t, std::string> clientEvents;  // event id -> sim event name
  std::map<std::uint32_t, std::set<std::uint32_t>> groups;
  std::vector<StandingRequest> standing;
  std::uint32_t lastPacketId = 0;
  std::atomic<int> callsInside{0};
  std::thread::id dispatchThread;
};

class SimWorld {
 public:
  explicit SimWorld(SimWorldConfig config = {});
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  // Lifecycle: Open succeeds only between start() and quit(). quit() tells every connection.
  void start();
  void quit();
  bool running() const;

  // Scenario.
  void setUser(const SimUserAircraft& user);
  SimUserAircraft user() const;
  void setFlightRunning(bool running);     // tells "Sim" subscribers
  void loadFlight(std::string_view path);  // tells "FlightLoaded" subscribers (file name form)
  void addInstalledTitle(const std::string& title, double staticCgFt = 5.0, double staticPitch = 0.0);
  std::uint32_t addForeignAircraft(const std::string& atcId, double latitude, double longitude, double altitudeFt,
                                   bool onGround, std::uint32_t type = kScObjectTypeAircraft);
  void removeForeignObject(std::uint32_t id);
  // Queues a message of the test's own making to every connection (e.g. an exception the
  // simulated simulator never sends by itself, or a malformed text).
  void injectMessage(std::vector<std::uint64_t> message);
  // The next count calls of that name (e.g. "TransmitClientEvent") fail at the call.
  void failNext(const std::string& call, int count = 1);

  // Time.
  void advanceFrames(int count);
  void startRealTime();
  void stopRealTime();
  std::uint64_t frame() const;
  float frameRate() const { return m_config.frameRate; }
  // The ground's elevation at a position, feet (the terrain is flat).
  double groundAltitudeFt(double /*latitude*/, double /*longitude*/) const { return m_config.groundAltitudeFt; }

  // Observations.
  std::vector<std::string> registrations() const;  // every registration call, in order
  std::vector<SimEventSent> eventsSent() const;
  std::vector<SimExceptionSent> exceptionsSent() const;
  std::optional<SimObject> object(std::uint32_t id) const;
  std::vector<SimObject> aiObjects() const;  // every object but the user's, by id
  // The ids of the objects created through AICreateNonATCAircraft, ascending (a cheap look).
  std::vector<std::uint32_t> ownObjectIds() const;
  // How many objects AICreateNonATCAircraft has made since the world was built (removed ones too).
  std::uint64_t ownObjectsCreated() const;
  std::vector<std::string> violations() const;
  std::size_t openConnections() const;
  std::uint32_t userObjectId() const { return kUserObjectId; }

  // The calls of simconnect.h land here (simconnect_calls.cpp).
  ScResult callOpen(ScHandle* handle, const char* name);
  ScResult callClose(ScConnection& c);
  ScResult callDispatch(ScConnection& c, ScDispatchProc dispatch, void* context);
  ScResult callSubscribe(ScConnection& c, std::uint32_t eventId, const char* name);
  ScResult callUnsubscribe(ScConnection& c, std::uint32_t eventId);
  ScResult callAddToDefinition(ScConnection& c, std::uint32_t defineId, const char* name, const char* unit,
                               ScDataType type, float epsilon, std::uint32_t datumId);
  ScResult callClearDefinition(ScConnection& c, std::uint32_t defineId);
  ScResult callMapClientEvent(ScConnection& c, std::uint32_t eventId, const char* name);
  ScResult callAddToGroup(ScConnection& c, std::uint32_t groupId, std::uint32_t eventId, bool maskable);
  ScResult callGroupPriority(ScConnection& c, std::uint32_t groupId, std::uint32_t priority);
  ScResult callRequestData(ScConnection& c, std::uint32_t requestId, std::uint32_t defineId, std::uint32_t objectId,
                           ScPeriod period);
  ScResult callRequestByType(ScConnection& c, std::uint32_t requestId, std::uint32_t defineId,
                             std::uint32_t radiusMetres, std::uint32_t objectType);
  ScResult callSetData(ScConnection& c, std::uint32_t defineId, std::uint32_t objectId, std::uint32_t arrayCount,
                       std::uint32_t unitSize, const void* data);
  ScResult callTransmitEvent(ScConnection& c, std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data,
                             std::uint32_t groupId);
  ScResult callCreate(ScConnection& c, const char* title, const char* tail, const ScInitPosition& position);
  ScResult callLastPacket(ScConnection& c, std::uint32_t* packetId);
  ScResult callRelease(ScConnection& c, std::uint32_t objectId);
  ScResult callRemove(ScConnection& c, std::uint32_t objectId);
  ScResult callFlightPlan(ScConnection& c, std::uint32_t objectId, const char* path);

  // Records a breach of the contract (also used by the call layer).
  void violation(std::string text);

  static constexpr std::uint32_t kUserObjectId = 1;

 private:
  struct PendingCreation {
    std::uint64_t dueFrame;
    ScConnection* connection;
    std::uint32_t packetId;
    std::uint32_t requestId;
    std::string title;
    std::string tail;
    ScInitPosition position;
  };
  struct PendingRemoval {
    std::uint64_t dueFrame;
    std::uint32_t objectId;
  };

  // All below with m_mutex held.
  bool beginCall(ScConnection& c, const char* call);  // liveness + injected failure; false = fail
  void queueMessage(ScConnection& c, std::vector<std::uint64_t> message);
  void queueException(ScConnection& c, std::uint32_t exception, std::uint32_t sendId, std::uint32_t index = 0);
  void tellSystemEvent(const std::string& name, std::uint32_t data, std::uint32_t objectType, bool addRemove);
  void queueObjectData(ScConnection& c, std::uint32_t recvId, std::uint32_t requestId, std::uint32_t defineId,
                       const SimObject& object, std::uint32_t entry, std::uint32_t outOf);
  SimObject* find(std::uint32_t objectId);  // 0 = the user
  // The AI object an AI call names; none (and the call's exception queued) for an unknown id or the user.
  SimObject* aiObject(ScConnection& c, std::uint32_t objectId);
  void syncUserObject();
  void runFrame();

  SimWorldConfig m_config;
  mutable std::mutex m_mutex;
  bool m_running = false;
  bool m_flightRunning = true;
  SimUserAircraft m_user;
  std::map<std::uint32_t, SimObject> m_objects;                  // the user's object included
  std::map<std::string, std::pair<double, double>> m_installed;  // title -> static CG, pitch
  std::map<std::string, int> m_failNext;
  std::vector<std::unique_ptr<ScConnection>> m_connections;
  std::vector<PendingCreation> m_creations;
  std::vector<PendingRemoval> m_removals;
  std::uint32_t m_nextObjectId;
  std::uint64_t m_ownCreated = 0;
  std::uint64_t m_frame = 0;
  double m_zuluFraction = 0.0;
  std::vector<std::string> m_registrations;
  std::vector<SimEventSent> m_events;
  std::vector<SimExceptionSent> m_exceptions;
  std::vector<std::string> m_violations;

  std::jthread m_clock;  // real-time mode only
};

// The world that SimConnect_Open connects to (none: every open fails). Not owned.
void gf_installSimWorld(SimWorld* world);
SimWorld* gf_installedSimWorld();

}  // namespace kvt
