// The simulated simulator as a Windows SimConnect.dll: the calls the program binds, exported in the
// library's own shapes and numbering, each handed to the simulated simulator's simconnect.h calls.
// The simulator starts in real time at the first open (the desktop world: every livery title is
// installed, the user aircraft stands where KESTROVE_SIM_USER says) and lives until the process ends.
// When KESTROVE_SIM_REPORT names a file, each close writes into it the breaches of the interface's
// contract the simulator noticed, the number of AI objects the program had it create and the number
// of AI objects left in it; while the connection is open the same is written whenever another AI
// object has been created, so a check can watch the traffic arrive.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/simconnect/sim_abi.h"
#include "platform/simconnect/sim_world_desktop.h"
#include "platform/simconnect/simconnect.h"

#define KVT_EXPORT extern "C" __declspec(dllexport)

namespace {

using namespace kvt;
using namespace kvt::simabi;

using DispatchProc = void (*)(ScRecv* data, Dword size, void* context);

SimWorld* g_world = nullptr;  // set once by lf_startWorld, then only read

void lf_startWorld() {
  static std::once_flag g_started;
  // Never destroyed: its frame thread runs until the process ends, as the real simulator does.
  std::call_once(g_started, [] { g_world = gf_startDesktopSimWorld(SimGeneration::Msfs2020).release(); });
}

// What the simulator saw is written when a connection closes (gf_writeSimReport, for the checks):
// the breaches of the interface's contract, the AI objects made and those still in the world.
std::atomic<std::uint64_t> g_reportedCreations{0};  // the creations the last report counted
std::mutex g_reportMutex;                           // one writer of the report at a time

void lf_writeReport() {
  if (g_world == nullptr) return;
  std::lock_guard lock(g_reportMutex);
  g_reportedCreations = gf_writeSimReport(*g_world);
}

// The report again when the simulator has made another AI object since the last one.
void lf_reportNewCreations() {
  if (g_world != nullptr && g_world->ownObjectsCreated() != g_reportedCreations.load()) lf_writeReport();
}

Result lf_result(ScResult rc) { return rc == kScOk ? 0 : kFail; }

ScHandle lf_handle(void* handle) { return static_cast<ScHandle>(handle); }

// Taking one message: the callback keeps a copy and leaves the dispatch, so the rest stays queued.
struct TookOne {};

struct Pending {
  std::vector<std::byte> message;
  std::vector<std::byte> library;  // the same in the library's layout
};

void lf_takeOne(const ScRecv* data, std::uint32_t size, void* context) {
  auto* pending = static_cast<Pending*>(context);
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  pending->message.assign(bytes, bytes + size);
  throw TookOne{};
}

}  // namespace

KVT_EXPORT Result SimConnect_Open(void** handle, const char* name, void* window, Dword userEvent, void* eventHandle,
                                  Dword configIndex) {
  lf_startWorld();
  ScHandle opened = nullptr;
  const ScResult rc = kvt::SimConnect_Open(&opened, name, window, userEvent, eventHandle, configIndex);
  if (handle != nullptr) *handle = opened;
  return lf_result(rc);
}

KVT_EXPORT Result SimConnect_Close(void* handle) {
  const Result rc = lf_result(kvt::SimConnect_Close(lf_handle(handle)));
  lf_writeReport();
  return rc;
}

// The message stays valid until the next call on this thread.
KVT_EXPORT Result SimConnect_GetNextDispatch(void* handle, ScRecv** data, Dword* size) {
  thread_local Pending pending;
  if (data == nullptr || size == nullptr) return kFail;
  *data = nullptr;
  *size = 0;
  pending.message.clear();
  lf_reportNewCreations();
  try {
    if (kvt::SimConnect_CallDispatch(lf_handle(handle), lf_takeOne, &pending) != kScOk) return kFail;
  } catch (const TookOne&) {}
  if (pending.message.empty()) return kFail;  // nothing waiting
  auto* message = reinterpret_cast<ScRecv*>(pending.message.data());
  const auto length = static_cast<std::uint32_t>(pending.message.size());
  if (gf_toLibraryLayout(message, length, pending.library)) {
    *data = reinterpret_cast<ScRecv*>(pending.library.data());
    *size = static_cast<Dword>(pending.library.size());
  } else {
    *data = message;
    *size = length;
  }
  return 0;
}

KVT_EXPORT Result SimConnect_CallDispatch(void* handle, DispatchProc dispatch, void* context) {
  if (dispatch == nullptr) return kFail;
  ScRecv* data = nullptr;
  Dword size = 0;
  while (SimConnect_GetNextDispatch(handle, &data, &size) == 0) dispatch(data, size, context);
  return 0;
}

KVT_EXPORT Result SimConnect_SubscribeToSystemEvent(void* handle, Dword eventId, const char* eventName) {
  return lf_result(kvt::SimConnect_SubscribeToSystemEvent(lf_handle(handle), eventId, eventName));
}

KVT_EXPORT Result SimConnect_UnsubscribeFromSystemEvent(void* handle, Dword eventId) {
  return lf_result(kvt::SimConnect_UnsubscribeFromSystemEvent(lf_handle(handle), eventId));
}

KVT_EXPORT Result SimConnect_AddToDataDefinition(void* handle, Dword defineId, const char* datumName,
                                                 const char* unitsName, Dword type, float epsilon, Dword datumId) {
  // An empty unit is the library's "no unit".
  const char* unit = unitsName != nullptr && unitsName[0] != '\0' ? unitsName : nullptr;
  return lf_result(kvt::SimConnect_AddToDataDefinition(lf_handle(handle), defineId, datumName, unit,
                                                       gf_fromLibraryType(type), epsilon, datumId));
}

KVT_EXPORT Result SimConnect_ClearDataDefinition(void* handle, Dword defineId) {
  return lf_result(kvt::SimConnect_ClearDataDefinition(lf_handle(handle), defineId));
}

KVT_EXPORT Result SimConnect_MapClientEventToSimEvent(void* handle, Dword eventId, const char* eventName) {
  return lf_result(kvt::SimConnect_MapClientEventToSimEvent(lf_handle(handle), eventId, eventName));
}

KVT_EXPORT Result SimConnect_AddClientEventToNotificationGroup(void* handle, Dword groupId, Dword eventId,
                                                               Bool maskable) {
  return lf_result(
      kvt::SimConnect_AddClientEventToNotificationGroup(lf_handle(handle), groupId, eventId, maskable != 0));
}

KVT_EXPORT Result SimConnect_SetNotificationGroupPriority(void* handle, Dword groupId, Dword priority) {
  return lf_result(kvt::SimConnect_SetNotificationGroupPriority(lf_handle(handle), groupId, priority));
}

KVT_EXPORT Result SimConnect_RequestDataOnSimObject(void* handle, Dword requestId, Dword defineId, Dword objectId,
                                                    Dword period, Dword flags, Dword origin, Dword interval,
                                                    Dword limit) {
  return lf_result(kvt::SimConnect_RequestDataOnSimObject(
      lf_handle(handle), requestId, defineId, objectId, gf_fromLibraryPeriod(period), flags, origin, interval, limit));
}

KVT_EXPORT Result SimConnect_RequestDataOnSimObjectType(void* handle, Dword requestId, Dword defineId,
                                                        Dword radiusMetres, Dword objectType) {
  return lf_result(
      kvt::SimConnect_RequestDataOnSimObjectType(lf_handle(handle), requestId, defineId, radiusMetres, objectType));
}

KVT_EXPORT Result SimConnect_SetDataOnSimObject(void* handle, Dword defineId, Dword objectId, Dword flags,
                                                Dword arrayCount, Dword unitSize, void* data) {
  return lf_result(
      kvt::SimConnect_SetDataOnSimObject(lf_handle(handle), defineId, objectId, flags, arrayCount, unitSize, data));
}

KVT_EXPORT Result SimConnect_TransmitClientEvent(void* handle, Dword objectId, Dword eventId, Dword data, Dword groupId,
                                                 Dword flags) {
  return lf_result(kvt::SimConnect_TransmitClientEvent(lf_handle(handle), objectId, eventId, data, groupId, flags));
}

KVT_EXPORT Result SimConnect_AICreateNonATCAircraft(void* handle, const char* containerTitle, const char* tailNumber,
                                                    ScInitPosition position, Dword requestId) {
  return lf_result(
      kvt::SimConnect_AICreateNonATCAircraft(lf_handle(handle), containerTitle, tailNumber, position, requestId));
}

KVT_EXPORT Result SimConnect_GetLastSentPacketID(void* handle, Dword* packetId) {
  return lf_result(kvt::SimConnect_GetLastSentPacketID(lf_handle(handle), packetId));
}

KVT_EXPORT Result SimConnect_AIReleaseControl(void* handle, Dword objectId, Dword requestId) {
  return lf_result(kvt::SimConnect_AIReleaseControl(lf_handle(handle), objectId, requestId));
}

KVT_EXPORT Result SimConnect_AIRemoveObject(void* handle, Dword objectId, Dword requestId) {
  return lf_result(kvt::SimConnect_AIRemoveObject(lf_handle(handle), objectId, requestId));
}

// Left out of the library that plays an older simulator's copy (the checks of a too old library).
#if !defined(KVT_LIBRARY_WITHOUT_FLIGHT_PLANS)
KVT_EXPORT Result SimConnect_AISetAircraftFlightPlan(void* handle, Dword objectId, const char* flightPlanPath,
                                                     Dword requestId) {
  return lf_result(kvt::SimConnect_AISetAircraftFlightPlan(lf_handle(handle), objectId, flightPlanPath, requestId));
}
#endif
