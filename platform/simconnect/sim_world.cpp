// The simulated simulator: lifecycle, scenario, frames and observations. The calls of the client
// interface are in simconnect_calls.cpp.
#include "platform/simconnect/sim_world.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/simconnect/sim_messages.h"
#include "platform/simconnect/sim_variables.h"

namespace kvt {
namespace {

// Atomic because the world may be installed on one thread and looked up on another; the pointer
// does not keep the world alive.
std::atomic<SimWorld*> g_installedWorld{nullptr};

constexpr std::int64_t kSecondsPerDay = 86400;
// Resting height of the centre of gravity of a model accepted without being installed, feet.
constexpr double kDefaultStaticCgFt = 5.0;

}  // namespace

void gf_installSimWorld(SimWorld* world) { g_installedWorld.store(world); }
SimWorld* gf_installedSimWorld() { return g_installedWorld.load(); }

// m_nextObjectId reads m_config, not the moved-from parameter; this relies on m_config being
// declared before it.
SimWorld::SimWorld(SimWorldConfig config) : m_config(std::move(config)), m_nextObjectId(m_config.firstAiObjectId) {
  if (m_config.applicationName.empty()) {
    m_config.applicationName = m_config.generation == SimGeneration::Msfs2020 ? "KittyHawk" : "SunRise";
  }
  // Written as a negation so that NaN is caught too. The rate is later a divisor, and at 1 or more
  // a frame lasts at most one second, which runFrame's clock relies on.
  if (!(m_config.frameRate >= 1.0f)) m_config.frameRate = 30.0f;
  SimObject user;
  user.id = kUserObjectId;
  user.isUser = true;
  m_objects[user.id] = user;
  syncUserObject();
}

// The clock thread uses the members, so it is stopped first. The installed pointer is cleared only
// if it still names this world, so another one installed since stays in place.
SimWorld::~SimWorld() {
  stopRealTime();
  if (gf_installedSimWorld() == this) gf_installSimWorld(nullptr);
}

void SimWorld::start() {
  std::lock_guard lock(m_mutex);
  m_running = true;
}

void SimWorld::quit() {
  std::lock_guard lock(m_mutex);
  // A second quit does nothing, so no connection gets the Quit message twice.
  if (!m_running) return;
  m_running = false;
  for (auto& c : m_connections) {
    if (!c->open || !c->alive) continue;
    ScRecvQuit quitMsg{};
    queueMessage(*c, gf_simMessage(ScRecvId::Quit, quitMsg));
    // Cleared after queueing: the broadcasts skip connections that are not alive, so Quit stays
    // behind whatever they had queued before.
    c->alive = false;
  }
}

bool SimWorld::running() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

void SimWorld::setUser(const SimUserAircraft& user) {
  std::lock_guard lock(m_mutex);
  // Replaces the whole state, including the zulu clock that runFrame advances.
  m_user = user;
  syncUserObject();
}

SimUserAircraft SimWorld::user() const {
  std::lock_guard lock(m_mutex);
  return m_user;
}

// Copies one way, from m_user to the object, and overwrites what was written to those fields of
// the object. Fields not listed, such as the freeze flags and throttles, keep their values.
void SimWorld::syncUserObject() {
  SimObject& o = m_objects[kUserObjectId];
  o.latitude = m_user.latitude;
  o.longitude = m_user.longitude;
  o.altitudeFt = m_user.altitudeFt;
  o.pitch = m_user.pitch;
  o.bank = m_user.bank;
  o.heading = m_user.heading;
  o.trueAirspeedKt = m_user.groundSpeedKt;
  o.onGround = m_user.onGround;
  o.title = m_user.title;
  o.atcModel = m_user.atcModel;
  o.lightStates = m_user.lightStates;
}

// Subscribers are told on every call, even when the state does not change. Frames go on running
// either way.
void SimWorld::setFlightRunning(bool running) {
  std::lock_guard lock(m_mutex);
  m_flightRunning = running;
  tellSystemEvent("Sim", running ? 1 : 0, 0, false);
}

void SimWorld::loadFlight(std::string_view path) {
  std::lock_guard lock(m_mutex);
  for (auto& c : m_connections) {
    if (!c->open || !c->alive) continue;
    for (const auto& [eventId, name] : c->systemEvents) {
      if (name != "FlightLoaded") continue;
      ScRecvEventFilename msg{};
      msg.event.eventId = eventId;
      // A longer path is cut; the zeroed message keeps its last byte as the terminator.
      std::size_t n = std::min(path.size(), kScFileNameSize - 1);
      std::memcpy(msg.fileName, path.data(), n);
      queueMessage(*c, gf_simMessage(ScRecvId::EventFilename, msg));
    }
  }
}

void SimWorld::addInstalledTitle(const std::string& title, double staticCgFt, double staticPitch) {
  std::lock_guard lock(m_mutex);
  m_installed[title] = {staticCgFt, staticPitch};
}

// The aircraft exists at once, without the creation latency or the object limit. It is not marked
// as ours, so ownObjectIds leaves it out.
std::uint32_t SimWorld::addForeignAircraft(const std::string& atcId, double latitude, double longitude,
                                           double altitudeFt, bool onGround, std::uint32_t type) {
  std::lock_guard lock(m_mutex);
  SimObject o;
  o.id = m_nextObjectId++;
  o.type = type;
  o.atcId = atcId.substr(0, kScString32Size - 1);
  o.latitude = latitude;
  o.longitude = longitude;
  o.altitudeFt = altitudeFt;
  o.onGround = onGround;
  o.aiControlled = true;
  m_objects[o.id] = o;
  tellSystemEvent("ObjectAdded", o.id, type, true);
  return o.id;
}

void SimWorld::removeForeignObject(std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  auto it = m_objects.find(id);
  if (it == m_objects.end() || it->second.isUser) return;
  // The type is read before the erase, which invalidates the iterator, because the ObjectRemoved
  // message still needs it.
  std::uint32_t type = it->second.type;
  m_objects.erase(it);
  tellSystemEvent("ObjectRemoved", id, type, true);
}

void SimWorld::injectMessage(std::vector<std::uint64_t> message) {
  std::lock_guard lock(m_mutex);
  for (auto& c : m_connections) {
    if (c->open && c->alive) queueMessage(*c, message);
  }
}

void SimWorld::failNext(const std::string& call, int count) {
  std::lock_guard lock(m_mutex);
  // Counts add up: two calls with 1 ask for two failures.
  m_failNext[call] += count;
}

void SimWorld::advanceFrames(int count) {
  for (int i = 0; i < count; ++i) {
    // Locked anew for each frame, so other threads can get in between frames. Stepping does not
    // ask whether the world is running; only the real-time clock does.
    std::lock_guard lock(m_mutex);
    runFrame();
  }
}

// One step of simulated time. The frame number rises first, so a creation with dueFrame 12 is
// carried out in the step from 11 to 12. Object changes come before the data answers, which
// therefore already show them.
void SimWorld::runFrame() {
  ++m_frame;
  // The simulator's clock.
  m_zuluFraction += 1.0 / m_config.frameRate;
  // The remainder is kept so that no time is lost. At 30 frames per second about thirty steps make
  // one second of zulu time.
  if (m_zuluFraction >= 1.0) {
    m_zuluFraction -= 1.0;
    if (++m_user.zuluTime >= kSecondsPerDay) {
      m_user.zuluTime = 0;
      ++m_user.zuluDayOfYear;
    }
  }
  // Creations and removals that are due.
  for (auto it = m_creations.begin(); it != m_creations.end();) {
    if (it->dueFrame > m_frame) {
      ++it;
      continue;
    }
    // Taken out of the list before it is judged, so every outcome below can simply continue and no
    // request is answered twice.
    PendingCreation p = std::move(*it);
    it = m_creations.erase(it);
    auto installed = m_installed.find(p.title);
    bool known = installed != m_installed.end() || m_config.acceptAnyTitle;
    if (!known) {
      // The world keeps closed connections, so the pointer is still valid here and the flags tell
      // whether anyone is left to answer.
      if (p.connection->alive && p.connection->open) {
        queueException(*p.connection, ScException::CreateObjectFailed, p.packetId);
      }
      continue;
    }
    // The user's object counts in size(), so a limit of 1000 allows 1000 others: with 1000 entries
    // one more is made, with 1001 it is refused.
    if (m_objects.size() > m_config.objectLimit) {
      if (p.connection->alive && p.connection->open) {
        queueException(*p.connection, ScException::TooManyObjects, p.packetId);
      }
      continue;
    }
    SimObject o;
    o.id = m_nextObjectId++;
    o.ours = true;
    ++m_ownCreated;
    o.title = p.title;
    o.atcId = p.tail.substr(0, kScString32Size - 1);
    o.latitude = p.position.latitude;
    o.longitude = p.position.longitude;
    o.onGround = p.position.onGround != 0;
    // The initial position gives angles in degrees, while the object holds radians: 90 becomes
    // about 1.571.
    o.pitch = p.position.pitch * kSimDegToRad;
    o.bank = p.position.bank * kSimDegToRad;
    o.heading = p.position.heading * kSimDegToRad;
    o.trueAirspeedKt = p.position.airspeed;
    if (installed != m_installed.end()) {
      o.staticCgFt = installed->second.first;
      o.staticPitch = installed->second.second;
    } else {
      // Any title is a model of some size: it rests at a typical airliner's height and attitude.
      o.staticCgFt = kDefaultStaticCgFt;
      o.staticPitch = 0.0;
    }
    // Created at or below its resting height above the terrain, it stands on its gear there.
    o.onGround = o.onGround || p.position.altitude - m_config.groundAltitudeFt <= o.staticCgFt;
    // With the ground at 100 and a resting height of 5, a request for 104 stands at 105, and one
    // for 300 stays at 300 unless it asked to be on the ground.
    o.altitudeFt = o.onGround ? m_config.groundAltitudeFt + o.staticCgFt : p.position.altitude;
    o.aiControlled = true;
    m_objects[o.id] = o;
    if (p.connection->alive && p.connection->open) {
      ScRecvAssignedObjectId assigned{};
      assigned.requestId = p.requestId;
      assigned.objectId = o.id;
      queueMessage(*p.connection, gf_simMessage(ScRecvId::AssignedObjectId, assigned));
    }
    // Sent even if the requester has gone. If it is still there, its assigned id is already ahead
    // of this message in its inbox.
    tellSystemEvent("ObjectAdded", o.id, o.type, true);
  }
  for (auto it = m_removals.begin(); it != m_removals.end();) {
    if (it->dueFrame > m_frame) {
      ++it;
      continue;
    }
    std::uint32_t id = it->objectId;
    it = m_removals.erase(it);
    auto obj = m_objects.find(id);
    // The object may have gone by another way since the call; then no second ObjectRemoved is
    // sent.
    if (obj == m_objects.end()) continue;
    std::uint32_t type = obj->second.type;
    m_objects.erase(obj);
    tellSystemEvent("ObjectRemoved", id, type, true);
  }
  // The per-second answers and the frame event.
  auto framesPerSecond = static_cast<std::uint64_t>(std::lround(m_config.frameRate));
  // Seconds are counted in frames, not by the zulu clock: a rate of 29.97 rounds to 30, giving
  // frames 30, 60 and so on. The test for zero guards the modulo.
  bool newSecond = framesPerSecond == 0 || m_frame % framesPerSecond == 0;
  for (auto& c : m_connections) {
    if (!c->open || !c->alive) continue;
    if (newSecond) {
      for (const auto& r : c->standing) {
        // A standing request whose object is gone stays in the list and simply yields nothing.
        if (SimObject* o = find(r.objectId)) {
          queueObjectData(*c, ScRecvId::SimObjectData, r.requestId, r.defineId, *o, 1, 1);
        }
      }
    }
    // Comes last, so a connection finds the Frame message behind everything else this step queued
    // for it.
    for (const auto& [eventId, name] : c->systemEvents) {
      if (name != "Frame") continue;
      ScRecvEventFrame msg{};
      msg.event.eventId = eventId;
      msg.frameRate = m_config.frameRate;
      msg.simSpeed = 1.0f;
      queueMessage(*c, gf_simMessage(ScRecvId::EventFrame, msg));
    }
  }
}

void SimWorld::startRealTime() {
  // A clock already running is left alone. m_clock is not guarded by m_mutex, so starting and
  // stopping must not overlap.
  if (m_clock.joinable()) return;
  m_clock = std::jthread([this](std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_config.frameRate));
    auto next = Clock::now();
    while (!stop.stop_requested()) {
      // Counted from the previous deadline, not from now, so delays do not add up; after a slow
      // frame the next ones follow without sleeping until the clock has caught up.
      next += period;
      std::this_thread::sleep_until(next);
      // Locked only after the sleep, so the world stays usable between frames.
      std::lock_guard lock(m_mutex);
      if (m_running) runFrame();
    }
  });
}

// Must not be called with m_mutex held: the thread may need it for a last frame, and join would
// wait forever. The wait can last about one frame.
void SimWorld::stopRealTime() {
  if (!m_clock.joinable()) return;
  m_clock.request_stop();
  m_clock.join();
}

std::uint64_t SimWorld::frame() const {
  std::lock_guard lock(m_mutex);
  return m_frame;
}

// Like the other observations, returns a copy made under the lock, so the caller can read it while
// frames go on.
std::vector<std::string> SimWorld::registrations() const {
  std::lock_guard lock(m_mutex);
  return m_registrations;
}

std::vector<SimEventSent> SimWorld::eventsSent() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<SimExceptionSent> SimWorld::exceptionsSent() const {
  std::lock_guard lock(m_mutex);
  return m_exceptions;
}

std::optional<SimObject> SimWorld::object(std::uint32_t id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_objects.find(id);
  if (it == m_objects.end()) return std::nullopt;
  return it->second;
}

std::vector<SimObject> SimWorld::aiObjects() const {
  std::lock_guard lock(m_mutex);
  std::vector<SimObject> out;
  for (const auto& [id, o] : m_objects) {
    if (!o.isUser) out.push_back(o);
  }
  return out;
}

std::vector<std::uint32_t> SimWorld::ownObjectIds() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::uint32_t> out;
  for (const auto& [id, o] : m_objects)
    if (o.ours) out.push_back(id);
  return out;
}

std::uint64_t SimWorld::ownObjectsCreated() const {
  std::lock_guard lock(m_mutex);
  return m_ownCreated;
}

std::vector<std::string> SimWorld::violations() const {
  std::lock_guard lock(m_mutex);
  return m_violations;
}

std::size_t SimWorld::openConnections() const {
  std::lock_guard lock(m_mutex);
  std::size_t n = 0;
  // Looks at open alone, so a connection still counts after the simulator has quit, until it is
  // closed.
  for (const auto& c : m_connections) n += c->open ? 1 : 0;
  return n;
}

// Takes m_mutex itself, unlike the helpers below, so calling it with the lock held would deadlock.
void SimWorld::violation(std::string text) {
  std::lock_guard lock(m_mutex);
  m_violations.push_back(std::move(text));
}

// --- helpers, m_mutex held ---

void SimWorld::queueMessage(ScConnection& c, std::vector<std::uint64_t> message) {
  // Does not check whether the connection is open or alive; that is up to the caller.
  c.inbox.push_back(std::move(message));
}

// The sendId is the packet id of the refused call, by which the program can match a refusal that
// arrives frames later.
void SimWorld::queueException(ScConnection& c, std::uint32_t exception, std::uint32_t sendId, std::uint32_t index) {
  ScRecvException msg{};
  msg.exception = exception;
  msg.sendId = sendId;
  msg.index = index;
  m_exceptions.push_back({exception, sendId});
  queueMessage(c, gf_simMessage(ScRecvId::Exception, msg));
}

// A connection gets one message for each event id it subscribed under this name. With addRemove,
// data is the object's id; without it, objectType is not sent.
void SimWorld::tellSystemEvent(const std::string& name, std::uint32_t data, std::uint32_t objectType, bool addRemove) {
  for (auto& c : m_connections) {
    if (!c->open || !c->alive) continue;
    for (const auto& [eventId, subscribed] : c->systemEvents) {
      if (subscribed != name) continue;
      if (addRemove) {
        ScRecvEventObjectAddRemove msg{};
        msg.event.eventId = eventId;
        msg.event.data = data;
        msg.objectType = objectType;
        queueMessage(*c, gf_simMessage(ScRecvId::EventObjectAddRemove, msg));
      } else {
        ScRecvEvent msg{};
        msg.eventId = eventId;
        msg.data = data;
        queueMessage(*c, gf_simMessage(ScRecvId::Event, msg));
      }
    }
  }
}

// Packs the values one after another in the order of the definition, then queues them behind the
// fixed part. If the definition no longer exists, nothing is sent.
void SimWorld::queueObjectData(ScConnection& c, std::uint32_t recvId, std::uint32_t requestId, std::uint32_t defineId,
                               const SimObject& object, std::uint32_t entry, std::uint32_t outOf) {
  auto def = c.definitions.find(defineId);
  if (def == c.definitions.end()) return;
  std::vector<std::byte> block;
  for (const auto& d : def->second.data) {
    const SimVariable* v = d.variable;
    std::size_t at = block.size();
    if (v == nullptr) {
      // An unknown variable still takes its space, filled with zeros, so that the data after it
      // keep their place.
      block.resize(at + d.size);
      continue;
    }
    if (d.type == ScDataType::String32 || d.type == ScDataType::StringV) {
      std::string text = gf_simTextValue(object, *v);
      if (d.type == ScDataType::String32) text = text.substr(0, kScString32Size - 1);
      std::size_t size = gf_simDataSize(d.type, text.size());
      // The new bytes are zero, which gives the text its terminator and padding. A StringV entry
      // takes as much as its text needs, so what follows it shifts with the length.
      block.resize(at + size);
      std::memcpy(block.data() + at, text.data(), text.size());
      continue;
    }
    block.resize(at + 8);
    std::string_view name = v->name;
    if (d.type == ScDataType::Int64) {
      std::int64_t value = 0;
      // The zulu values come from the world's clock, whichever object was asked for.
      if (name == "ZULU TIME") value = m_user.zuluTime;
      else if (name == "ZULU DAY OF YEAR") value = m_user.zuluDayOfYear;
      else if (name == "ZULU YEAR") value = m_user.zuluYear;
      else value = static_cast<std::int64_t>(gf_simNumericValue(object, *v, m_config.groundAltitudeFt));
      std::memcpy(block.data() + at, &value, 8);
    } else {
      double value = gf_simNumericValue(object, *v, m_config.groundAltitudeFt);
      std::memcpy(block.data() + at, &value, 8);
    }
  }
  ScRecvSimObjectData head{};
  head.requestId = requestId;
  head.objectId = object.id;
  head.defineId = defineId;
  head.entryNumber = entry;
  head.outOf = outOf;
  head.defineCount = 1;
  // The head's size and message id are filled in by gf_simMessage, so they are not set above.
  queueMessage(c, gf_simMessage(recvId, head, block));
}

// The pointer leads into m_objects: use it only while m_mutex is held and the object has not been
// erased.
SimObject* SimWorld::find(std::uint32_t objectId) {
  auto it = m_objects.find(objectId == kScObjectIdUser ? kUserObjectId : objectId);
  return it == m_objects.end() ? nullptr : &it->second;
}

}  // namespace kvt
