/*
 * Runs the connection to the simulator on one thread. SimClient retries the opening until it
 * succeeds or a stop comes, then registers the definitions and pumps messages through lf_dispatch,
 * which turns them into queued results, user aircraft replies and link flags. Each frame event
 * also flushes the outgoing queues. Errors leave the callbacks as exceptions that SimClient
 * catches; a quit is just flagged there and handled by the loop. Other threads share the handle
 * under g_simQueueMutex, while the dispatch variables have no lock and belong to the connection's
 * thread.
 */
#include "links/sim_connection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_definitions.h"
#include "links/sim_handle.h"
#include "links/sim_ids.h"
#include "links/sim_link_state.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "platform/simconnect/simconnect.h"
#include "platform/system/winsys.h"

namespace kvt {

// Shared link state (sim_link_state.h).
ScHandle g_simConnect = nullptr;
std::atomic<bool> g_flightRunning{false};
std::atomic<ObjectId> g_userObjectId{kInitialUserObjectId};
std::atomic<float> g_simFrameRate{0.0f};
std::atomic<bool> g_newSimData{false};
std::atomic<bool> g_simLinkUp{false};
std::atomic<bool> g_simRunningShown{false};

namespace {

// The frame rate shown is sampled once in this many frame events.
constexpr int kFramesPerRateSample = 30;
constexpr double kMaxHeightForOthersFt = 2500.0;  // other aircraft higher than this are not reported
// Seconds before the restart after a new flight was loaded.
constexpr int kFlightLoadedRestartDelaySeconds = 45;
constexpr std::int32_t kWrongSimError = 71;
constexpr std::int32_t kUnknownSimError = 77;
constexpr std::int32_t kVersionMismatchError = 95;

std::mutex g_simulatorTextMutex;
std::string g_simulatorText;  // under g_simulatorTextMutex

std::mutex g_pauseMutex;
// While this is empty, lf_pause really sleeps; a function set here takes the place of the sleep.
SimPause g_pause;  // under g_pauseMutex

// SimConnect thread only.
std::vector<ObjectId> g_newAircraftIds;
// Frame events since the last rate sample; runs from 0 to 29 between events.
int g_frameCounter = 0;
// Set inside the dispatch callback and read after SimConnect_CallDispatch has returned, so the
// connection is not closed while that call is still using it.
bool g_simQuit = false;

// Copies the function under the lock and calls it unlocked, so a long pause does not hold up
// gf_setSimPause.
void lf_pause(std::chrono::milliseconds duration) {
  SimPause pause;
  {
    std::lock_guard lock(g_pauseMutex);
    pause = g_pause;
  }
  if (pause) {
    pause(duration);
  } else {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + duration);
  }
}

// A zero-terminated text in a field of the given size, read no further than the field.
std::string lf_boundedText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Two messages end here, the flight-loaded event and the file-name message. The stand is
// remembered before the stop is requested, while this connection is still open.
void lf_flightLoaded() {
  gf_rememberUserStand();
  gf_stop(ExitReason::Restart, kFlightLoadedRestartDelaySeconds);
}

// Tells the simulators apart by the code name they report and compares it with the g_msfs2020
// setting. A mismatch or an unknown name throws through the dispatch call to SimClient, which
// takes the link down again and ends the thread.
void lf_simOpened(const ScRecvOpen& open) {
  std::string name = lf_boundedText(open.applicationName, kScAppNameSize);
  // Without a name the link is not shown as up, but the connection stays open and messages go on
  // being dispatched.
  if (name.empty()) {
    gf_logLine("! Simulator name empty?");
    return;
  }
  g_simLinkUp.store(true);
  gf_repaintStatus();
  std::string filtered;
  for (char ch : name) {
    // std::isalnum and std::isspace are undefined for negative values, which a plain char above
    // 0x7f may have.
    auto u = static_cast<unsigned char>(ch);
    if (std::isalnum(u) || std::isspace(u)) filtered += ch;
  }
  bool msfs2020 = g_msfs2020.value();
  std::string text;
  if (filtered == "KittyHawk") {
    if (!msfs2020) {
      throw UserErrorException(
          kWrongSimError, fmt::format("MSFS 2020 is running ..., switch Sim or toggle the Install path checkbox of {}",
                                      kSimClientName));
    }
    text = fmt::format("{} ({}.{}.{}.{})", "MSFS 2020", open.applicationVersionMajor, open.applicationVersionMinor,
                       open.applicationBuildMajor, open.applicationBuildMinor);
  } else if (filtered == "SunRise") {
    if (msfs2020) {
      throw UserErrorException(
          kWrongSimError, fmt::format("MSFS 2024 is running ..., switch Sim or toggle the Install path checkbox of {}",
                                      kSimClientName));
    }
    text = fmt::format("{}", "MSFS 2024");
  } else {
    throw UserErrorException(kUnknownSimError,
                             fmt::format("\"{}\" not being MSFS 2020 or MSFS 2024 connects ... ? ", filtered));
  }
  text += " connected ";
  gf_logLine(text);
  gf_setSimulatorText(text);
  gf_repaintStatus();
  gf_clearMessage();
}

// Handles errors that the simulator reports later for calls already sent. Only the version
// mismatch ends the connection, by throwing; the other cases log, show a message or report a
// failed creation.
void lf_simException(const ScRecvException& e) {
  switch (e.exception) {
    case ScException::UnrecognizedId: {
      UserAircraftState user;
      {
        std::lock_guard lock(g_userStateMutex);
        user = g_simUserAircraft;
      }
      // Logged only once the user aircraft has a position; before that the error is passed over in
      // silence. The state is copied first, so its mutex is not held while logging.
      if (!gf_isUnsetPosition(user.latitude, user.longitude)) gf_logMarkedLine("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
      break;
    }
    case ScException::VersionMismatch:
      throw UserErrorException(kVersionMismatchError,
                               fmt::format("Simconnect Version Mismatch, dwindex: {} ", e.index));
    case ScException::TooManyObjects: gf_showMessage("SimConnect: too many objects (max 1000)", true); break;
    case ScException::InvalidDataSize: gf_logLine("SIMCON EXCEP 19"); break;
    case ScException::CreateObjectFailed: {
      // The exception names the failed call by its send id, which is compared with the packet id
      // kept for each sent creation. A failure that matches none is dropped.
      auto it = std::find_if(g_sentCreations.begin(), g_sentCreations.end(),
                             [&](const SentCreation& s) { return s.packetId == PacketId{e.sendId}; });
      if (it == g_sentCreations.end()) break;
      // Taken out first, because the next line overwrites the entry with the last one. This
      // removal does not keep the order of g_sentCreations.
      const HexId hex = it->hexId;
      *it = std::move(g_sentCreations.back());
      g_sentCreations.pop_back();
      gf_queueSimResult(CreationFailed{hex});
      break;
    }
    case ScException::LoadFlightPlanFailed: gf_logMarkedLine("Simconnect Exception: load flight plan failed"); break;
    case ScException::OperationInvalidForObjectType: gf_logLine("SIMCON EXCEP 24"); break;
    default: gf_logMarkedLine(fmt::format("SIMCON EXCEP {}", e.exception));
  }
}

// Object data messages come with the size the dispatch delivered; the block is read within it.
template <class Block>
bool lf_readBlock(const ScRecvSimObjectData& msg, std::size_t delivered, Block& block) {
  // A block that is too short leaves the caller's copy untouched and returns false; surplus bytes
  // are ignored. The copy by memcpy also avoids any demand on the alignment of the message data.
  if (gf_scDataSize(&msg, delivered) < sizeof(Block)) return false;
  std::memcpy(&block, gf_scDataBlock(&msg), sizeof(Block));
  return true;
}

// Routes a reply by its request id. The text replies are read up to the delivered size, the fixed
// blocks only when they arrived whole; a short one is dropped without a log line.
void lf_simObjectData(const ScRecvSimObjectData& msg, std::size_t delivered) {
  const char* text = reinterpret_cast<const char*>(gf_scDataBlock(&msg));
  std::size_t size = gf_scDataSize(&msg, delivered);
  switch (static_cast<SimRequest>(msg.requestId)) {
    case SimRequest::StaticCg: {
      StaticAttitudeBlock b{};
      if (!lf_readBlock(msg, delivered, b)) return;
      gf_queueSimResult(StaticAttitude{ObjectId{msg.objectId}, b.staticCgToGround, b.staticPitch});
      return;
    }
    case SimRequest::UserTitle: gf_userTitleReply(lf_boundedText(text, size)); return;
    case SimRequest::UserModel: gf_userModelReply(lf_boundedText(text, std::min(size, kScString32Size))); return;
    case SimRequest::UserOnGround: {
      // Read as eight bytes, so a reply with fewer is dropped.
      std::int64_t onGround = 0;
      if (lf_readBlock(msg, delivered, onGround)) gf_userOnGroundReply(onGround);
      return;
    }
    case SimRequest::UserPosition: {
      UserAircraftState state;
      if (lf_readBlock(msg, delivered, state)) gf_userDataSetReply(ObjectId{msg.objectId}, state);
      return;
    }
    default: return;
  }
}

// Handles one aircraft of an in-range reply. An object that was announced by ObjectAdded is
// matched once, by its callsign, with the creations sent; one that is not on the list may be
// reported as other traffic.
void lf_simObjectDataByType(const ScRecvSimObjectData& msg, std::size_t delivered) {
  const ObjectId object{msg.objectId};
  // Object ids up to and including the user aircraft's are skipped: with a user id of 5, object 5
  // is ignored and 6 is looked at.
  if (msg.requestId != gf_idValue(SimRequest::AircraftInRange) || object <= g_userObjectId.load()) return;
  InRangeBlock b{};
  if (!lf_readBlock(msg, delivered, b)) return;
  std::string atcId = lf_boundedText(b.atcId, kScString32Size);
  auto announced = std::find(g_newAircraftIds.begin(), g_newAircraftIds.end(), object);
  if (announced != g_newAircraftIds.end()) {
    *announced = g_newAircraftIds.back();
    // Off the list whatever the match gives, so the object is judged as new only once. The last
    // entry fills the gap, since order does not matter here.
    g_newAircraftIds.pop_back();
    std::optional<HexId> hexId;
    if (!atcId.empty()) {
      // If two waiting creations share a callsign, the first one found is taken.
      auto sent = std::find_if(g_sentCreations.begin(), g_sentCreations.end(),
                               [&](const SentCreation& s) { return s.callsign == atcId; });
      if (sent != g_sentCreations.end()) {
        // Must be read before the entry is overwritten and popped.
        hexId = sent->hexId;
        *sent = std::move(g_sentCreations.back());
        g_sentCreations.pop_back();
      }
    }
    if (hexId && g_stopping.load()) {
      // Made while the program stops: no tick will take it over, so it leaves at once.
      gf_logLine(fmt::format("{} created during the stop, oid: {}, removed", atcId, msg.objectId));
      gf_queueRemove(object);
    } else if (hexId) {
      gf_releaseAndFreeze(object);
      // The hex id decides the kind of result; only a live aircraft's result carries its height
      // above ground.
      if (gf_isStaticHexId(*hexId)) gf_queueSimResult(StaticCreated{object, *hexId});
      else gf_queueSimResult(LiveCreated{object, *hexId, b.heightAboveGround});
    } else if (!atcId.empty() && gf_takeLostCreation(atcId)) {
      gf_logMarkedLine(fmt::format("{} appeared after it was given up, oid: {}, removed", atcId, msg.objectId));
      gf_queueRemove(object);
    } else {
      // The object stays in the simulator and gives no result this time. Being off the list, it
      // can pass the check for other traffic in a later reply.
      gf_logMarkedLine(fmt::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown", kSimClientName,
                                   msg.objectId, atcId));
    }
    return;
  }
  // The limit itself still counts: 2500 ft is reported, 2501 ft is not. An aircraft with an empty
  // callsign or one ending in "*" is left out.
  if (b.heightAboveGround <= kMaxHeightForOthersFt && !atcId.empty() && atcId.back() != '*') {
    gf_queueSimResult(OtherInRange{object, b.onGround != 0, b.groundAltitude, b.heightAboveGround});
  }
}

// The message as its kind's fixed part when that many bytes were delivered (its own size field is
// not trusted), else null.
template <class Message>
const Message* lf_as(const ScRecv* msg, std::uint32_t size) {
  return size >= sizeof(Message) ? reinterpret_cast<const Message*>(msg) : nullptr;
}

// Called by SimConnect_CallDispatch on the connection's thread. The delivered size is checked
// before the header is read, and again for the kind's own structure before its fields are used.
void lf_dispatch(const ScRecv* msg, std::uint32_t size, void* /*context*/) {
  if (size < sizeof(ScRecv)) return;
  switch (msg->id) {
    case ScRecvId::Exception:
      if (auto* e = lf_as<ScRecvException>(msg, size)) lf_simException(*e);
      return;
    case ScRecvId::Open:
      if (auto* o = lf_as<ScRecvOpen>(msg, size)) lf_simOpened(*o);
      return;
    case ScRecvId::Quit:
      g_flightRunning.store(false);
      g_simQuit = true;  // the dispatch loop closes the link and stops the program
      return;
    case ScRecvId::Event: {
      auto* e = lf_as<ScRecvEvent>(msg, size);
      if (e == nullptr) return;
      if (e->eventId == gf_idValue(SimEvent::Sim)) {
        // Any value other than 1 counts as not running.
        g_flightRunning.store(e->data == 1);
        g_simRunningShown.store(e->data == 1);
        gf_repaintStatus();
      } else if (e->eventId == gf_idValue(SimEvent::FlightLoaded)) {
        gf_logMarkedLine("Flight loaded");
        lf_flightLoaded();
      }
      return;
    }
    case ScRecvId::EventObjectAddRemove: {
      auto* e = lf_as<ScRecvEventObjectAddRemove>(msg, size);
      if (e == nullptr || e->objectType != kScObjectTypeAircraft) return;
      const ObjectId id{e->event.data};
      if (e->event.eventId == gf_idValue(SimEvent::ObjectAdded)) {
        // Only remembered here; the match needs the callsign, which comes with a later in-range
        // reply. Ids up to the user aircraft's are not added.
        if (id > g_userObjectId.load()) g_newAircraftIds.push_back(id);
      } else if (e->event.eventId == gf_idValue(SimEvent::ObjectRemoved)) {
        std::erase(g_newAircraftIds, id);  // an announced object gone before it was seen
        gf_queueSimResult(ObjectRemoved{id});
      }
      return;
    }
    case ScRecvId::EventFilename:
      gf_logMarkedLine("New file loaded");
      lf_flightLoaded();
      return;
    case ScRecvId::EventFrame: {
      auto* f = lf_as<ScRecvEventFrame>(msg, size);
      // Outgoing work is tied to the frame event and does not depend on the message being long
      // enough to hold a frame rate.
      gf_flushSimQueues();
      // At 60 frames per second this takes a sample twice a second.
      if (++g_frameCounter >= kFramesPerRateSample) {
        g_frameCounter = 0;
        if (f != nullptr) g_simFrameRate.store(f->frameRate);
      }
      return;
    }
    case ScRecvId::SimObjectData:
      if (auto* d = lf_as<ScRecvSimObjectData>(msg, size)) lf_simObjectData(*d, size);
      return;
    case ScRecvId::SimObjectDataByType:
      if (auto* d = lf_as<ScRecvSimObjectData>(msg, size)) lf_simObjectDataByType(*d, size);
      return;
    // Known kinds that need no action; listed so that they are not logged as unknown.
    case ScRecvId::AssignedObjectId:
    case ScRecvId::ClientData:
    case ScRecvId::EventEx: return;
    default: gf_logLine(fmt::format("! Unknown Dispatch dwID {}", msg->id));
  }
}

// Clears the registrations and closes the connection under g_simQueueMutex, so no other thread is
// inside a call on the handle, and leaves the handle null for them.
void lf_closeHandle() {
  ScResult rc = kScOk;
  {
    std::lock_guard lock(g_simQueueMutex);
    // Already closed or not yet published, so a repeated close does nothing.
    if (g_simConnect == nullptr) return;
    gf_clearSimData(g_simConnect);
    rc = SimConnect_Close(g_simConnect);
    g_simConnect = nullptr;
  }
  // Logged after the lock is released, so writing the line does not hold up threads waiting for
  // the queue.
  if (rc != kScOk) gf_logMarkedLine("SimConnect close failed!");
}

// The close path after a failure or the simulator's quit: the link is shown down and the program
// stops with "SIM WAS CLOSED".
void lf_closeSimConnect() {
  g_simLinkUp.store(false);
  gf_repaintStatus();
  lf_closeHandle();
  // A stop already under way keeps its own reason, and the "no longer connected" line is left out.
  if (!g_stopping.load()) {
    gf_logLine(
        fmt::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcTimeNow(), kSimClientName));
    gf_stop(ExitReason::SimWasClosed, 0);
  }
}

// One connection: registers, then dispatches until a stop, the quit message or an exception.
// Returns true when the thread is to end.
bool lf_runConnection(std::stop_token& stop) {
  ScHandle handle = nullptr;
  // A failed opening is no error, as the simulator may not be running yet: after the pause, false
  // sends SimClient round again.
  if (SimConnect_Open(&handle, kSimClientName, nullptr, 0, nullptr, 0) != kScOk) {
    lf_pause(kSimOpenRetry);
    return false;
  }
  {
    // The handle and its definitions appear under one lock, so a thread that takes the mutex does
    // not find a handle without registrations.
    std::lock_guard lock(g_simQueueMutex);
    g_simConnect = handle;
    gf_defineSimData(handle);
  }
  // Cleared before the first dispatch, or an old quit would end the new connection.
  g_simQuit = false;
  // Asks Windows for 1 ms timer resolution, as the usual coarser tick would stretch short pauses
  // between dispatches.
  win32::timeBeginPeriod(1);
  // The destructor gives the resolution back on every way out, including exceptions thrown from
  // the dispatch.
  struct TimerPeriod {
    ~TimerPeriod() { win32::timeEndPeriod(1); }
  } timerPeriod;
  while (!stop.stop_requested()) {
    SimConnect_CallDispatch(handle, lf_dispatch, nullptr);
    // After a quit, the loop must not dispatch on this handle again.
    if (g_simQuit) {
      lf_closeSimConnect();
      return true;
    }
    lf_pause(kSimDispatchPeriod);
  }
  // A stop: the connection goes with the run, quietly.
  g_simLinkUp.store(false);
  lf_closeHandle();
  return true;
}

}  // namespace

std::string gf_simulatorText() {
  std::lock_guard lock(g_simulatorTextMutex);
  return g_simulatorText;
}

void gf_setSimulatorText(std::string text) {
  std::lock_guard lock(g_simulatorTextMutex);
  g_simulatorText = std::move(text);
}

void gf_setSimPause(SimPause pause) {
  std::lock_guard lock(g_pauseMutex);
  g_pause = std::move(pause);
}

// The body of the connection thread. It repeats lf_runConnection until that returns true, a stop
// is requested or an exception arrives; after an exception there is no new attempt.
void SimClient(std::stop_token stop) {
  // Keeps the waiting message to one showing, however many openings fail.
  bool waitingShown = false;
  try {
    while (!gf_stopRequested() && !stop.stop_requested()) {
      if (!waitingShown) {
        waitingShown = true;
        gf_showMessage(fmt::format("Waiting for MSFS {} ...", g_msfs2020.value() ? "2020" : "2024"), true);
        gf_flushLog();
        gf_repaintMessage();
      }
      if (lf_runConnection(stop)) break;
    }
  } catch (const UserErrorException& e) {
    // This path closes the handle directly instead of through lf_closeSimConnect, so no
    // SimWasClosed stop is requested here.
    gf_showError(e.what());
    g_simLinkUp.store(false);
    // Nothing reports the flight once the thread has ended: nothing may be queued for it.
    g_flightRunning.store(false);
    lf_closeHandle();  // the thread ends; the connection is not left behind
  } catch (const std::exception& e) {
    gf_showError(e.what());
    // Cleared before closing, since no further event will come from this connection to correct it.
    g_flightRunning.store(false);
    lf_closeSimConnect();
  } catch (...) {
    gf_showError(fmt::format("Exception in {}", "SimClient"));
    g_flightRunning.store(false);
    lf_closeSimConnect();
  }
  // Reached after a normal end and after each of the handlers above.
  gf_rememberUserStand();
}

// Puts the link back to its start for another run. SimClient must have ended first: the dispatch
// variables are changed without a lock, and the handle is set to null without being closed.
void gf_resetSimLink() {
  g_newAircraftIds.clear();
  g_frameCounter = 0;
  g_simQuit = false;
  g_flightRunning.store(false);
  g_simFrameRate.store(0.0f);
  {
    std::lock_guard lock(g_simQueueMutex);
    g_simConnect = nullptr;
  }
  gf_setSimulatorText("");
  gf_resetSimQueues();
  gf_resetUserAircraft();
}

}  // namespace kvt
