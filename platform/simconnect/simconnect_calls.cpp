// The client interface's calls and how the simulated simulator answers them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <pugixml.hpp>

#include "platform/simconnect/sim_messages.h"
#include "platform/simconnect/sim_variables.h"
#include "platform/simconnect/sim_world.h"

namespace kvt {
namespace {

constexpr double kEarthRadiusMetres = 6371008.8;  // mean earth radius for the in-range query
// How far above its resting height an aircraft still counts as on the ground, feet.
constexpr double kOnGroundToleranceFt = 0.5;

// Counts the calls inside one handle; a second thread inside at the same time breaks the rule
// that the program serialises its calls.
class CallGuard {
 public:
  // fetch_add returns the count before this call, so anything but 0 means another call is still
  // inside. The breach is only recorded and the call goes on. The count is taken before the
  // world's mutex, which would otherwise make the second thread wait and hide the overlap.
  CallGuard(ScConnection& c, const char* call) : m_c(c) {
    if (m_c.callsInside.fetch_add(1) != 0) {
      m_c.world->violation(fmt::format("two threads inside calls on one handle ({})", call));
    }
  }
  ~CallGuard() { m_c.callsInside.fetch_sub(1); }
  // A copy would lower the count a second time when it is destroyed.
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  ScConnection& m_c;
};

// Great-circle distance by the haversine formula. One degree of latitude gives about 111,195 m.
// The squared sine makes the date line harmless: from 179 to -179 degrees the difference is -358,
// which counts the same as 2.
double lf_distanceMetres(double lat1, double lon1, double lat2, double lon2) {
  double p1 = lat1 * kSimDegToRad;
  double p2 = lat2 * kSimDegToRad;
  double dp = p2 - p1;
  double dl = (lon2 - lon1) * kSimDegToRad;
  double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push the sum slightly past 1, for which asin would return NaN and every radius
  // comparison would be false.
  a = std::min(1.0, std::max(0.0, a));
  return 2 * kEarthRadiusMetres * std::asin(std::sqrt(a));
}

const char* lf_typeName(ScDataType type) {
  switch (type) {
    case ScDataType::Float64: return "FLOAT64";
    case ScDataType::Int64: return "INT64";
    case ScDataType::String32: return "STRING32";
    case ScDataType::StringV: return "STRINGV";
  }
  // Reached only when the caller passes a number outside the enum, so that the log and the
  // violation texts still have something to print.
  return "?";
}

// The handle check of every call: null handles are the program's fault.
template <class Body>
ScResult lf_onHandle(ScHandle handle, const char* call, Body body) {
  if (handle == nullptr) {
    if (SimWorld* w = gf_installedSimWorld()) w->violation(fmt::format("{} on a null handle", call));
    return kScFail;
  }
  // The guard lives until the body has returned, so the count covers the whole call, including any
  // wait for the world's mutex. The body gets the world stored in the connection, not the
  // installed one.
  CallGuard guard(*handle, call);
  return body(*handle->world, *handle);
}

}  // namespace

// Shared entry check of the calls that count as sent packets; the caller already holds m_mutex. A
// closed handle is recorded as a breach, while a dead connection fails silently. m_failNext forces
// failures by call name: an entry of 2 makes the next two calls of that name fail. Only a call
// that passes takes a new packet id, so with 7 as the last id it becomes 8, and exceptions queued
// by that call carry 8.
bool SimWorld::beginCall(ScConnection& c, const char* call) {
  if (!c.open) {
    m_violations.push_back(fmt::format("{} on a closed handle", call));
    return false;
  }
  if (!c.alive) return false;
  auto fail = m_failNext.find(call);
  if (fail != m_failNext.end() && fail->second > 0) {
    --fail->second;
    return false;
  }
  ++c.lastPacketId;
  return true;
}

ScResult SimWorld::callOpen(ScHandle* handle, const char* name) {
  std::lock_guard lock(m_mutex);
  if (!m_running || name == nullptr) return kScFail;
  auto c = std::make_unique<ScConnection>();
  c->world = this;
  ScRecvOpen msg{};
  // At most 255 characters are copied into the zeroed field, so a terminator remains even when the
  // configured name is longer.
  std::size_t n = std::min(m_config.applicationName.size(), kScAppNameSize - 1);
  std::memcpy(msg.applicationName, m_config.applicationName.data(), n);
  msg.applicationVersionMajor = m_config.versionMajor;
  msg.applicationVersionMinor = m_config.versionMinor;
  msg.applicationBuildMajor = m_config.buildMajor;
  msg.applicationBuildMinor = m_config.buildMinor;
  // Queued before the caller gets the handle, so the first dispatch on a new connection starts
  // with the Open message.
  queueMessage(*c, gf_simMessage(ScRecvId::Open, msg));
  *handle = c.get();
  // The handle was taken from c beforehand, because the move leaves c empty. The world stays the
  // owner, and callClose does not take the connection off this list, so a late call on a closed
  // handle still finds an object whose open flag it can test.
  m_connections.push_back(std::move(c));
  return kScOk;
}

ScResult SimWorld::callClose(ScConnection& c) {
  std::lock_guard lock(m_mutex);
  if (!c.open) {
    m_violations.push_back("Close on a closed handle");
    return kScFail;
  }
  c.open = false;
  // Messages not yet dispatched are dropped, and no standing request remains to produce new ones.
  c.inbox.clear();
  c.standing.clear();
  return kScOk;
}

// Takes the whole inbox in one swap and then runs the callbacks without the mutex, since a
// callback may make calls that lock it. Messages queued by those calls land in the fresh inbox and
// wait for the next dispatch, so one dispatch ends even if every callback causes another message.
ScResult SimWorld::callDispatch(ScConnection& c, ScDispatchProc dispatch, void* context) {
  std::deque<std::vector<std::uint64_t>> messages;
  {
    std::lock_guard lock(m_mutex);
    if (!c.open) {
      m_violations.push_back("CallDispatch on a closed handle");
      return kScFail;
    }
    // The first thread to dispatch becomes the connection's dispatch thread. A different one is
    // recorded as a breach but still served.
    if (c.dispatchThread == std::thread::id{}) {
      c.dispatchThread = std::this_thread::get_id();
    } else if (c.dispatchThread != std::this_thread::get_id()) {
      m_violations.push_back("CallDispatch from a second thread");
    }
    messages.swap(c.inbox);
    // A dead connection first hands over what was already waiting; it reports failure only once
    // the inbox is empty.
    if (messages.empty() && !c.alive) return kScFail;
  }
  while (!messages.empty()) {
    // The message leaves the queue before its callback runs, so one whose callback throws is not
    // delivered again.
    std::vector<std::uint64_t> m = std::move(messages.front());
    messages.pop_front();
    try {
      // Like the library, hands over the bytes the message holds: a size field that claims more
      // (a message of the test's own making) is not what was delivered.
      const std::size_t held = m.size() * sizeof(std::uint64_t);
      // Too short even for the common head; reading its size field could run past the buffer.
      if (held < sizeof(ScRecv)) continue;
      const auto* recv = reinterpret_cast<const ScRecv*>(m.data());
      dispatch(recv, static_cast<std::uint32_t>(std::min<std::size_t>(recv->size, held)), context);
    } catch (...) {
      std::lock_guard lock(m_mutex);
      // Puts the rest back from last to first, ahead of anything queued meanwhile. With B and C
      // left and D newly arrived, C and then B go to the front, giving B, C, D.
      while (!messages.empty()) {
        c.inbox.push_front(std::move(messages.back()));
        messages.pop_back();
      }
      throw;
    }
  }
  return kScOk;
}

ScResult SimWorld::callSubscribe(ScConnection& c, std::uint32_t eventId, const char* name) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "SubscribeToSystemEvent")) return kScFail;
  std::string n = name ? name : "";
  // Logged before the name is checked, so m_registrations also holds subscriptions that are then
  // refused.
  m_registrations.push_back(fmt::format("SubscribeToSystemEvent {} {}", eventId, n));
  static const char* const kKnown[] = {"Sim", "ObjectAdded", "ObjectRemoved", "Frame", "FlightLoaded"};
  if (std::find(std::begin(kKnown), std::end(kKnown), n) == std::end(kKnown)) {
    m_violations.push_back(fmt::format("unknown system event \"{}\"", n));
    // The call still returns success: as with the real interface, a refused request is reported
    // later, by an Exception message whose sendId is this call's packet id. The other calls here
    // follow the same pattern.
    queueException(c, ScException::NameUnrecognized, c.lastPacketId);
    return kScOk;
  }
  // Subscribing again with the same id replaces the earlier event name.
  c.systemEvents[eventId] = n;
  // Answers at once with the current state, so a program that connects in the middle of a flight
  // learns that it is running without waiting for the next change.
  if (n == "Sim") {
    ScRecvEvent msg{};
    msg.eventId = eventId;
    msg.data = m_flightRunning ? 1 : 0;
    queueMessage(c, gf_simMessage(ScRecvId::Event, msg));
  }
  return kScOk;
}

ScResult SimWorld::callUnsubscribe(ScConnection& c, std::uint32_t eventId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "UnsubscribeFromSystemEvent")) return kScFail;
  m_registrations.push_back(fmt::format("UnsubscribeFromSystemEvent {}", eventId));
  // An id that was not subscribed gives an exception but is not recorded as a breach.
  if (c.systemEvents.erase(eventId) == 0) queueException(c, ScException::UnrecognizedId, c.lastPacketId);
  return kScOk;
}

ScResult SimWorld::callAddToDefinition(ScConnection& c, std::uint32_t defineId, const char* name, const char* unit,
                                       ScDataType type, float epsilon, std::uint32_t datumId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AddToDataDefinition")) return kScFail;
  std::string n = name ? name : "";
  m_registrations.push_back(
      fmt::format("AddToDataDefinition {} {}|{}|{}", defineId, n, unit ? unit : "(none)", lf_typeName(type)));
  // The variable's unit and type must match the table exactly; units are compared letter by
  // letter, and a missing unit matches only a variable without one. The unknown name has to be
  // tested first, as the later branches read through v. Only the first mismatch found is reported,
  // and each kind ends in the same NameUnrecognized exception.
  const SimVariable* v = gf_findSimVariable(n);
  std::string problem;
  if (v == nullptr) {
    problem = fmt::format("unknown variable \"{}\"", n);
  } else if ((v->unit == nullptr) != (unit == nullptr) || (unit != nullptr && std::strcmp(v->unit, unit) != 0)) {
    problem = fmt::format("variable \"{}\" with unit \"{}\"", n, unit ? unit : "(none)");
  } else if (v->type != type) {
    problem = fmt::format("variable \"{}\" as {}", n, lf_typeName(type));
  } else if (epsilon != 0.0f || datumId != kScUnusedDatum) {
    problem = fmt::format("variable \"{}\" with an epsilon or datum id", n);
  }
  if (!problem.empty()) {
    m_violations.push_back(problem);
    queueException(c, ScException::NameUnrecognized, c.lastPacketId);
    return kScOk;
  }
  // The definition comes into being with its first accepted variable. If all its variables were
  // refused, the id stays unknown to the request and set calls.
  ScConnection::Definition& def = c.definitions[defineId];
  // Each variable starts where the block ends so far: a Float64, a String32 and another Float64
  // lie at 0, 8 and 40 in a block of 48 bytes. A StringV has no fixed length and adds nothing. A
  // refused variable never gets here, so the ones after it move forward.
  std::size_t size = type == ScDataType::StringV ? 0 : gf_simDataSize(type, 0);
  def.data.push_back({n, v, unit != nullptr, unit ? unit : "", type, def.blockSize, size});
  def.blockSize += size;
  return kScOk;
}

ScResult SimWorld::callClearDefinition(ScConnection& c, std::uint32_t defineId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "ClearDataDefinition")) return kScFail;
  m_registrations.push_back(fmt::format("ClearDataDefinition {}", defineId));
  if (c.definitions.erase(defineId) == 0) queueException(c, ScException::UnrecognizedId, c.lastPacketId);
  // Standing requests that used the definition end with it; otherwise they would go on naming a
  // definition that no longer exists.
  std::erase_if(c.standing, [&](const auto& r) { return r.defineId == defineId; });
  return kScOk;
}

ScResult SimWorld::callMapClientEvent(ScConnection& c, std::uint32_t eventId, const char* name) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "MapClientEventToSimEvent")) return kScFail;
  std::string n = name ? name : "";
  m_registrations.push_back(fmt::format("MapClientEventToSimEvent {} {}", eventId, n));
  if (!gf_isSimEvent(n)) {
    m_violations.push_back(fmt::format("unknown sim event \"{}\"", n));
    queueException(c, ScException::NameUnrecognized, c.lastPacketId);
    return kScOk;
  }
  // This entry is what the later steps look up: an event must be mapped before callAddToGroup
  // accepts it, and callTransmitEvent needs both the mapping and an existing group. Mapping the
  // same id again replaces the name.
  c.clientEvents[eventId] = n;
  return kScOk;
}

ScResult SimWorld::callAddToGroup(ScConnection& c, std::uint32_t groupId, std::uint32_t eventId, bool maskable) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AddClientEventToNotificationGroup")) return kScFail;
  m_registrations.push_back(
      fmt::format("AddClientEventToNotificationGroup {} {}{}", groupId, eventId, maskable ? " maskable" : ""));
  if (c.clientEvents.count(eventId) == 0) {
    m_violations.push_back(fmt::format("event {} added to group {} before it was mapped", eventId, groupId));
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  // The first event added creates the group, which callGroupPriority and callTransmitEvent then
  // require.
  c.groups[groupId].insert(eventId);
  return kScOk;
}

ScResult SimWorld::callGroupPriority(ScConnection& c, std::uint32_t groupId, std::uint32_t priority) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "SetNotificationGroupPriority")) return kScFail;
  m_registrations.push_back(fmt::format("SetNotificationGroupPriority {} {}", groupId, priority));
  // The priority itself is only logged; the call checks no more than that the group exists.
  if (c.groups.count(groupId) == 0) queueException(c, ScException::UnrecognizedId, c.lastPacketId);
  return kScOk;
}

ScResult SimWorld::callRequestData(ScConnection& c, std::uint32_t requestId, std::uint32_t defineId,
                                   std::uint32_t objectId, ScPeriod period) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "RequestDataOnSimObject")) return kScFail;
  SimObject* o = find(objectId);
  // This check covers every period, so cancelling a request also needs a known definition and
  // object.
  if (c.definitions.count(defineId) == 0 || o == nullptr) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  // Any standing request with this id goes first. That alone is the cancellation for Never, and it
  // lets Once or Second replace an earlier request instead of running beside it.
  std::erase_if(c.standing, [&](const auto& r) { return r.requestId == requestId; });
  if (period == ScPeriod::Once) {
    queueObjectData(c, ScRecvId::SimObjectData, requestId, defineId, *o, 1, 1);
  } else if (period == ScPeriod::Second) {
    // Only noted here; unlike Once, no reply is queued during the call.
    c.standing.push_back({requestId, defineId, objectId});
  }
  return kScOk;
}

ScResult SimWorld::callRequestByType(ScConnection& c, std::uint32_t requestId, std::uint32_t defineId,
                                     std::uint32_t radiusMetres, std::uint32_t objectType) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "RequestDataOnSimObjectType")) return kScFail;
  if (c.definitions.count(defineId) == 0) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  const SimObject& user = m_objects[kUserObjectId];
  // Collected before anything is sent, because each reply must carry the total. Three aircraft in
  // range are numbered 1 of 3, 2 of 3 and 3 of 3. The user aircraft is tested like any other
  // object, at distance 0. When nothing is in range, no message is sent at all.
  std::vector<const SimObject*> found;
  for (const auto& [id, o] : m_objects) {
    if (o.type != objectType) continue;
    if (lf_distanceMetres(user.latitude, user.longitude, o.latitude, o.longitude) <= radiusMetres) found.push_back(&o);
  }
  std::uint32_t entry = 0;
  for (const SimObject* o : found) {
    queueObjectData(c, ScRecvId::SimObjectDataByType, requestId, defineId, *o, ++entry,
                    static_cast<std::uint32_t>(found.size()));
  }
  return kScOk;
}

ScResult SimWorld::callSetData(ScConnection& c, std::uint32_t defineId, std::uint32_t objectId,
                               std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "SetDataOnSimObject")) return kScFail;
  auto def = c.definitions.find(defineId);
  SimObject* o = find(objectId);
  if (def == c.definitions.end() || o == nullptr) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  // The caller's size must equal the sum of the definition's fixed sizes, which also keeps the
  // reads at d.offset below inside the block. An arrayCount of 0 or 1 both mean a single block.
  if (unitSize != def->second.blockSize || arrayCount > 1 || data == nullptr) {
    m_violations.push_back(fmt::format("SetDataOnSimObject {} with {} bytes for a block of {}", defineId, unitSize,
                                       def->second.blockSize));
    queueException(c, ScException::InvalidDataSize, c.lastPacketId);
    return kScOk;
  }
  const auto* bytes = static_cast<const std::byte*>(data);
  bool position = false;
  for (const auto& d : def->second.data) {
    const SimVariable* v = d.variable;
    // Only Float64 values are applied; other types merely take up their place in the block.
    if (v == nullptr || d.type != ScDataType::Float64) continue;
    double value = 0.0;
    // Copied rather than read through a cast, since the caller's block need not be aligned for a
    // double.
    std::memcpy(&value, bytes + d.offset, sizeof value);
    // NaN has to be caught here because comparisons with it are false, so it would slip through
    // the range check below. A bad value is skipped and recorded, while the remaining values of
    // the block are still applied.
    if (!std::isfinite(value)) {
      m_violations.push_back(fmt::format("{} written as {} to object {}", d.name, value, objectId));
      continue;
    }
    std::string_view name = v->name;
    if ((name == "PLANE LATITUDE" && std::abs(value) > 90.0) ||
        (name == "PLANE LONGITUDE" && std::abs(value) > 180.0)) {
      m_violations.push_back(fmt::format("{} written as {} to object {}", d.name, value, objectId));
      continue;
    }
    if (!gf_simApplyValue(*o, *v, value)) {
      m_violations.push_back(fmt::format("{} cannot be written", d.name));
      continue;
    }
    // Latitude stands for the whole position, so a block with latitude, longitude and altitude
    // counts as one position write. It is set only after the value was really applied.
    position = position || name == "PLANE LATITUDE";
  }
  if (position) {
    ++o->positionWrites;
    o->lastPositionFrame = m_frame;
    // An aircraft rests on its gear when its reference point is no higher above the terrain than
    // its static centre-of-gravity height.
    if (!o->isUser) o->onGround = o->altitudeFt - m_config.groundAltitudeFt <= o->staticCgFt + kOnGroundToleranceFt;
  }
  return kScOk;
}

ScResult SimWorld::callTransmitEvent(ScConnection& c, std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data,
                                     std::uint32_t groupId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "TransmitClientEvent")) return kScFail;
  auto mapped = c.clientEvents.find(eventId);
  // The group only has to exist; whether this event was added to it is not checked.
  if (mapped == c.clientEvents.end() || c.groups.count(groupId) == 0) {
    m_violations.push_back(fmt::format("TransmitClientEvent of event {} in group {} not registered", eventId, groupId));
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  SimObject* o = find(objectId);
  if (o == nullptr) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
    return kScOk;
  }
  gf_simApplyEvent(*o, mapped->second, data);
  // Only events that reached an object are logged, with the frame and the name the id was mapped
  // to.
  m_events.push_back({m_frame, o->id, mapped->second, data});
  return kScOk;
}

ScResult SimWorld::callCreate(ScConnection& c, const char* title, const char* tail, const ScInitPosition& position) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AICreateNonATCAircraft")) return kScFail;
  for (double v :
       {position.latitude, position.longitude, position.altitude, position.pitch, position.bank, position.heading}) {
    // Each bad component is recorded separately, and the creation still goes ahead.
    if (!std::isfinite(v)) m_violations.push_back("AICreateNonATCAircraft with a position that is not a number");
  }
  // With answers switched off the call succeeds but nothing is queued, so the program sees a
  // creation that is never answered.
  if (!m_config.answerCreations) return kScOk;
  // The object is not made here; the entry waits for its due frame. At frame 100 a latency of 3
  // gives 103, and a negative latency counts as 0. The packet id is kept so that the outcome can
  // be tied to this call.
  PendingCreation p{m_frame + static_cast<std::uint64_t>(std::max(0, m_config.creationLatencyFrames)),
                    &c,
                    c.lastPacketId,
                    0,
                    title ? title : "",
                    tail ? tail : "",
                    position};
  m_creations.push_back(std::move(p));
  return kScOk;
}

// Does not go through beginCall, which would raise the very id being asked for; the closed check
// and the forced failure are therefore repeated here. The answer is the last call that passed
// beginCall on this connection, so the program must ask before it makes another.
ScResult SimWorld::callLastPacket(ScConnection& c, std::uint32_t* packetId) {
  std::lock_guard lock(m_mutex);
  if (!c.open) {
    m_violations.push_back("GetLastSentPacketID on a closed handle");
    return kScFail;
  }
  auto fail = m_failNext.find("GetLastSentPacketID");
  if (fail != m_failNext.end() && fail->second > 0) {
    --fail->second;
    return kScFail;
  }
  *packetId = c.lastPacketId;
  return kScOk;
}

// Finds the object for calls that apply to AI objects only. On null the exception is already
// queued, so the caller just does nothing. Id 0 is answered as unknown, whereas the user aircraft
// reached by its own id gets OperationInvalidForObjectType. Run it after beginCall and under the
// mutex, as it uses the current packet id.
SimObject* SimWorld::aiObject(ScConnection& c, std::uint32_t objectId) {
  SimObject* o = objectId == kScObjectIdUser ? nullptr : find(objectId);
  if (o == nullptr) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
  } else if (o->isUser) {
    queueException(c, ScException::OperationInvalidForObjectType, c.lastPacketId);
    return nullptr;
  }
  return o;
}

ScResult SimWorld::callRelease(ScConnection& c, std::uint32_t objectId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AIReleaseControl")) return kScFail;
  if (SimObject* o = aiObject(c, objectId)) o->aiControlled = false;
  return kScOk;
}

ScResult SimWorld::callRemove(ScConnection& c, std::uint32_t objectId) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AIRemoveObject")) return kScFail;
  // The object remains findable until its removal falls due, so a repeated request passes the
  // lookup; this test keeps it from being queued twice.
  const bool queued =
      std::any_of(m_removals.begin(), m_removals.end(), [&](const auto& r) { return r.objectId == objectId; });
  // The lookup stands first so that an unknown object queues its exception whatever the queue
  // holds.
  if (aiObject(c, objectId) != nullptr && !queued) {
    m_removals.push_back({m_frame + static_cast<std::uint64_t>(std::max(0, m_config.removalLatencyFrames)), objectId});
  }
  return kScOk;
}

ScResult SimWorld::callFlightPlan(ScConnection& c, std::uint32_t objectId, const char* path) {
  std::lock_guard lock(m_mutex);
  if (!beginCall(c, "AISetAircraftFlightPlan")) return kScFail;
  SimObject* o = objectId == kScObjectIdUser ? nullptr : find(objectId);
  pugi::xml_document doc;
  // The null test must precede load_file. A plan counts as good when the file parses and has the
  // two nested elements; its contents are not examined. The file is read even for an unknown
  // object, but that error then wins over a bad plan.
  bool good =
      path != nullptr && doc.load_file(path) && doc.child("SimBase.Document").child("FlightPlan.FlightPlan") != nullptr;
  if (o == nullptr) {
    queueException(c, ScException::UnrecognizedId, c.lastPacketId);
  } else if (!good) {
    queueException(c, ScException::LoadFlightPlanFailed, c.lastPacketId);
  } else {
    o->flightPlanPath = path;
  }
  return kScOk;
}

// --- the interface ---

ScResult SimConnect_Open(ScHandle* handle, const char* name, void* window, std::uint32_t userEvent, void* eventHandle,
                         std::uint32_t configIndex) {
  // There is no handle yet, so this call alone takes the installed world and runs without a
  // CallGuard. Unsupported arguments are recorded as a breach, yet the connection is still opened.
  SimWorld* world = gf_installedSimWorld();
  if (world == nullptr || handle == nullptr) return kScFail;
  if (window != nullptr || userEvent != 0 || eventHandle != nullptr || configIndex != 0) {
    world->violation("SimConnect_Open with a window, user event, event handle or configuration");
  }
  return world->callOpen(handle, name);
}

ScResult SimConnect_Close(ScHandle handle) {
  return lf_onHandle(handle, "Close", [](SimWorld& w, ScConnection& c) { return w.callClose(c); });
}

ScResult SimConnect_CallDispatch(ScHandle handle, ScDispatchProc dispatch, void* context) {
  // Does not use lf_onHandle: its guard would stay up while the callbacks run, and a call made
  // from a callback on the same handle would be counted as a second thread. A null callback is
  // recorded with the same text as a null handle.
  if (handle == nullptr || dispatch == nullptr) {
    if (SimWorld* w = gf_installedSimWorld()) w->violation("CallDispatch on a null handle");
    return kScFail;
  }
  return handle->world->callDispatch(*handle, dispatch, context);
}

ScResult SimConnect_SubscribeToSystemEvent(ScHandle handle, std::uint32_t eventId, const char* eventName) {
  // The lambda may capture by reference because lf_onHandle runs it before returning; the wrappers
  // below rely on the same.
  return lf_onHandle(handle, "SubscribeToSystemEvent",
                     [&](SimWorld& w, ScConnection& c) { return w.callSubscribe(c, eventId, eventName); });
}

ScResult SimConnect_UnsubscribeFromSystemEvent(ScHandle handle, std::uint32_t eventId) {
  return lf_onHandle(handle, "UnsubscribeFromSystemEvent",
                     [&](SimWorld& w, ScConnection& c) { return w.callUnsubscribe(c, eventId); });
}

ScResult SimConnect_AddToDataDefinition(ScHandle handle, std::uint32_t defineId, const char* datumName,
                                        const char* unitsName, ScDataType type, float epsilon, std::uint32_t datumId) {
  return lf_onHandle(handle, "AddToDataDefinition", [&](SimWorld& w, ScConnection& c) {
    return w.callAddToDefinition(c, defineId, datumName, unitsName, type, epsilon, datumId);
  });
}

ScResult SimConnect_ClearDataDefinition(ScHandle handle, std::uint32_t defineId) {
  return lf_onHandle(handle, "ClearDataDefinition",
                     [&](SimWorld& w, ScConnection& c) { return w.callClearDefinition(c, defineId); });
}

ScResult SimConnect_MapClientEventToSimEvent(ScHandle handle, std::uint32_t eventId, const char* eventName) {
  return lf_onHandle(handle, "MapClientEventToSimEvent",
                     [&](SimWorld& w, ScConnection& c) { return w.callMapClientEvent(c, eventId, eventName); });
}

ScResult SimConnect_AddClientEventToNotificationGroup(ScHandle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                      bool maskable) {
  return lf_onHandle(handle, "AddClientEventToNotificationGroup",
                     [&](SimWorld& w, ScConnection& c) { return w.callAddToGroup(c, groupId, eventId, maskable); });
}

ScResult SimConnect_SetNotificationGroupPriority(ScHandle handle, std::uint32_t groupId, std::uint32_t priority) {
  return lf_onHandle(handle, "SetNotificationGroupPriority",
                     [&](SimWorld& w, ScConnection& c) { return w.callGroupPriority(c, groupId, priority); });
}

ScResult SimConnect_RequestDataOnSimObject(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                           std::uint32_t objectId, ScPeriod period, std::uint32_t flags,
                                           std::uint32_t origin, std::uint32_t interval, std::uint32_t limit) {
  return lf_onHandle(handle, "RequestDataOnSimObject", [&](SimWorld& w, ScConnection& c) {
    // The simulated side does not support these options: a nonzero value is recorded and then
    // dropped, and the request is served as if they were 0.
    if (flags != 0 || origin != 0 || interval != 0 || limit != 0) {
      w.violation("RequestDataOnSimObject with flags, origin, interval or limit");
    }
    return w.callRequestData(c, requestId, defineId, objectId, period);
  });
}

ScResult SimConnect_RequestDataOnSimObjectType(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                               std::uint32_t radiusMetres, std::uint32_t objectType) {
  return lf_onHandle(handle, "RequestDataOnSimObjectType", [&](SimWorld& w, ScConnection& c) {
    return w.callRequestByType(c, requestId, defineId, radiusMetres, objectType);
  });
}

ScResult SimConnect_SetDataOnSimObject(ScHandle handle, std::uint32_t defineId, std::uint32_t objectId,
                                       std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                       const void* data) {
  return lf_onHandle(handle, "SetDataOnSimObject", [&](SimWorld& w, ScConnection& c) {
    // Recorded only; the data is still written.
    if (flags != 0) w.violation("SetDataOnSimObject with flags");
    return w.callSetData(c, defineId, objectId, arrayCount, unitSize, data);
  });
}

ScResult SimConnect_TransmitClientEvent(ScHandle handle, std::uint32_t objectId, std::uint32_t eventId,
                                        std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
  return lf_onHandle(handle, "TransmitClientEvent", [&](SimWorld& w, ScConnection& c) {
    if (flags != 0) w.violation("TransmitClientEvent with flags");
    return w.callTransmitEvent(c, objectId, eventId, data, groupId);
  });
}

ScResult SimConnect_AICreateNonATCAircraft(ScHandle handle, const char* containerTitle, const char* tailNumber,
                                           const ScInitPosition& position, std::uint32_t /*requestId*/) {
  // The request id goes unused, so the packet id is what identifies this creation.
  return lf_onHandle(handle, "AICreateNonATCAircraft", [&](SimWorld& w, ScConnection& c) {
    return w.callCreate(c, containerTitle, tailNumber, position);
  });
}

ScResult SimConnect_GetLastSentPacketID(ScHandle handle, std::uint32_t* packetId) {
  // Checked before the handle, and it fails without recording a breach.
  if (packetId == nullptr) return kScFail;
  return lf_onHandle(handle, "GetLastSentPacketID",
                     [&](SimWorld& w, ScConnection& c) { return w.callLastPacket(c, packetId); });
}

ScResult SimConnect_AIReleaseControl(ScHandle handle, std::uint32_t objectId, std::uint32_t /*requestId*/) {
  // The request id is ignored and success brings no message; only an exception can follow.
  return lf_onHandle(handle, "AIReleaseControl",
                     [&](SimWorld& w, ScConnection& c) { return w.callRelease(c, objectId); });
}

ScResult SimConnect_AIRemoveObject(ScHandle handle, std::uint32_t objectId, std::uint32_t /*requestId*/) {
  // Success means that the request was accepted, not that the object is gone: callRemove only
  // queues it.
  return lf_onHandle(handle, "AIRemoveObject", [&](SimWorld& w, ScConnection& c) { return w.callRemove(c, objectId); });
}

ScResult SimConnect_AISetAircraftFlightPlan(ScHandle handle, std::uint32_t objectId, const char* flightPlanPath,
                                            std::uint32_t /*requestId*/) {
  // As above, a missing object or an unreadable plan shows up as an exception message and not in
  // the return value.
  return lf_onHandle(handle, "AISetAircraftFlightPlan",
                     [&](SimWorld& w, ScConnection& c) { return w.callFlightPlan(c, objectId, flightPlanPath); });
}

}  // namespace kvt
