// simconnect.h on Windows: the simulator's own SimConnect.dll, loaded at the first open (the copy
// beside the program first, then the system's search path) and bound call by call. A library that
// is missing or lacks a call the program makes is reported once through the host's reporter; every
// call then fails as it does while no simulator runs, and nothing is called through a null pointer.
#include <windows.h>

#include "platform/system/win32_names.h"
#include "platform/simconnect/sim_abi.h"
#include "platform/simconnect/sim_host.h"
#include "platform/simconnect/simconnect.h"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kvt {
namespace {

using namespace simabi;

// Passes each SimConnect_* call on through a table of function pointers that is filled once per
// process. Every wrapper gets the table from lf_calls, so whichever runs first makes lf_bind load
// the library and look up all the names. With no table a wrapper returns kScFail; otherwise it
// converts handles, enums and flags where the types differ and reduces the library's result
// through lf_result. Messages come back through SimConnect_CallDispatch, which drains the queue
// into the caller's callback. The outcome of loading is reported during that first call, so a
// reporter has to be set before it to receive the report.
constexpr const wchar_t* kLibraryFile = L"SimConnect.dll";
// Counts UTF-16 units including the terminating null, so a usable returned length is at most
// 32767.
constexpr DWORD kModulePathUnits = 32768;  // the longest path the system gives

// One slot for each library function. A new call needs both a member here and a lf_bindOne line in
// lf_bind: without the second, its slot stays null while lf_calls still hands the table out.
struct Calls {
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  GetNextDispatchFn getNextDispatch = nullptr;
  SubscribeFn subscribe = nullptr;
  UnsubscribeFn unsubscribe = nullptr;
  AddToDataDefinitionFn addToDataDefinition = nullptr;
  ClearDataDefinitionFn clearDataDefinition = nullptr;
  MapClientEventFn mapClientEvent = nullptr;
  AddToGroupFn addToGroup = nullptr;
  GroupPriorityFn groupPriority = nullptr;
  RequestDataFn requestData = nullptr;
  RequestDataByTypeFn requestDataByType = nullptr;
  SetDataFn setData = nullptr;
  TransmitEventFn transmitEvent = nullptr;
  CreateAircraftFn createAircraft = nullptr;
  LastPacketFn lastPacket = nullptr;
  // This slot and the next share one signature, so the compiler would not notice if their names
  // were swapped in lf_bind.
  ObjectRequestFn releaseControl = nullptr;
  ObjectRequestFn removeObject = nullptr;
  FlightPlanFn flightPlan = nullptr;
};

// Written once by the first open (under g_bindOnce); read-only afterwards (g_bound tells).
std::once_flag g_bindOnce;
bool g_bound = false;
Calls g_calls;

std::mutex g_reporterMutex;
SimLibraryReporter g_reporter;  // guarded by g_reporterMutex

// Runs the reporter on a copy taken under the lock, so a reporter that calls
// gf_setSimLibraryReporter does not deadlock. During binding this runs inside the call_once of
// lf_calls, so a reporter must not call any SimConnect_* function: it would wait for the very call
// it is part of.
void lf_report(const std::string& text, bool problem) {
  SimLibraryReporter reporter;
  {
    const std::lock_guard lock(g_reporterMutex);
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(text, problem);
  } else {
    // With no reporter set, good and bad news both go to stderr and the problem flag is dropped.
    std::fprintf(stderr, "Kestrove: %s\n", text.c_str());
  }
}

// Converts in two passes: the first asks for the byte count, the second fills a string of that
// size. The length is passed explicitly, so no terminating null is counted; a single é is one unit
// in and two bytes out. Empty text returns early because Windows treats a zero length as an error,
// and a failed count also gives an empty string.
std::string lf_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(65001, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) ::WideCharToMultiByte(65001, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

// Gives the folder of the running executable without its last separator, or an empty string, which
// makes lf_bind skip the attempt beside the program. For C:\Apps\kestrove.exe the result is
// C:\Apps; for C:\kestrove.exe it is C:, which is still right once lf_bind appends the backslash.
std::wstring lf_programFolder() {
  std::wstring path(kModulePathUnits, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kModulePathUnits);
  // Zero means failure, and a length equal to the buffer size means the path was cut off; a
  // truncated path would name the wrong folder.
  if (length == 0 || length >= kModulePathUnits) return {};
  path.resize(length);
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Tells which copy was really loaded, since either attempt in lf_bind may have supplied it. A
// failure or a truncated path gives an empty string, which only leaves the place blank in the
// report.
std::wstring lf_modulePath(HMODULE module) {
  std::wstring path(kModulePathUnits, L'\0');
  const DWORD length = ::GetModuleFileNameW(module, path.data(), kModulePathUnits);
  path.resize(length < kModulePathUnits ? length : 0);
  return path;
}

// Fn is deduced from the slot, so the cast takes the type declared in Calls; nothing checks that
// type against the library's real function. A missing name leaves the slot null and is collected
// instead of ending the search, so one report can list them all.
template <typename Fn>
void lf_bindOne(HMODULE module, const char* name, Fn& slot, std::vector<std::string>& missing) {
  const FARPROC proc = ::GetProcAddress(module, name);
  if (proc == nullptr) {
    missing.emplace_back(name);
    return;
  }
  // The step through void (*)() avoids the warning some compilers give for a direct cast between
  // unrelated function types.
  slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// Loads and binds the library; false (after the report) when it cannot be used.
bool lf_bind() {
  const std::wstring folder = lf_programFolder();
  HMODULE module = nullptr;
  if (!folder.empty()) {
    // Beside the program only: the path is a full one, so the search order plays no part.
    module = ::LoadLibraryExW((folder + L"\\" + kLibraryFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  // Also reached when a copy beside the program exists but cannot be loaded, so the error reported
  // below is that of this second attempt.
  if (module == nullptr) module = ::LoadLibraryW(kLibraryFile);
  if (module == nullptr) {
    lf_report(fmt::format("SimConnect.dll was not found (error {}): copy the simulator's SimConnect.dll next to "
                          "kestrove.exe and start Kestrove again",
                          ::GetLastError()),
              true);
    return false;
  }
  std::vector<std::string> missing;
  // Filled locally and copied to g_calls only when complete, so a partly bound table is never
  // visible to the wrappers.
  Calls c;
  lf_bindOne(module, "SimConnect_Open", c.open, missing);
  lf_bindOne(module, "SimConnect_Close", c.close, missing);
  lf_bindOne(module, "SimConnect_GetNextDispatch", c.getNextDispatch, missing);
  lf_bindOne(module, "SimConnect_SubscribeToSystemEvent", c.subscribe, missing);
  lf_bindOne(module, "SimConnect_UnsubscribeFromSystemEvent", c.unsubscribe, missing);
  lf_bindOne(module, "SimConnect_AddToDataDefinition", c.addToDataDefinition, missing);
  lf_bindOne(module, "SimConnect_ClearDataDefinition", c.clearDataDefinition, missing);
  lf_bindOne(module, "SimConnect_MapClientEventToSimEvent", c.mapClientEvent, missing);
  lf_bindOne(module, "SimConnect_AddClientEventToNotificationGroup", c.addToGroup, missing);
  lf_bindOne(module, "SimConnect_SetNotificationGroupPriority", c.groupPriority, missing);
  lf_bindOne(module, "SimConnect_RequestDataOnSimObject", c.requestData, missing);
  lf_bindOne(module, "SimConnect_RequestDataOnSimObjectType", c.requestDataByType, missing);
  lf_bindOne(module, "SimConnect_SetDataOnSimObject", c.setData, missing);
  lf_bindOne(module, "SimConnect_TransmitClientEvent", c.transmitEvent, missing);
  lf_bindOne(module, "SimConnect_AICreateNonATCAircraft", c.createAircraft, missing);
  lf_bindOne(module, "SimConnect_GetLastSentPacketID", c.lastPacket, missing);
  lf_bindOne(module, "SimConnect_AIReleaseControl", c.releaseControl, missing);
  lf_bindOne(module, "SimConnect_AIRemoveObject", c.removeObject, missing);
  lf_bindOne(module, "SimConnect_AISetAircraftFlightPlan", c.flightPlan, missing);
  // Has to be read before FreeLibrary below, after which the module handle is no longer valid.
  const std::string where = lf_utf8(lf_modulePath(module));
  if (!missing.empty()) {
    std::string names;
    // The separator goes before every name but the first: two missing names A and B give "A, B".
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    lf_report(fmt::format("SimConnect.dll at {} is too old for Kestrove: it has no {}; use the one of the "
                          "simulator's current SDK and start Kestrove again",
                          where, names),
              true);
    ::FreeLibrary(module);
    return false;
  }
  // The module is not freed from here on, because these pointers lead into its code.
  g_calls = c;
  lf_report(fmt::format("SimConnect.dll loaded from {}", where), false);
  return true;
}

// The bound calls, or null when the library cannot be used. The first caller loads it; the others
// wait for that and then read without a lock.
const Calls* lf_calls() {
  // A false result is as final as a true one: later calls do not try again, which is why the
  // reports ask for a restart. Only an exception leaving lf_bind would let the next caller repeat
  // it. call_once also makes the writes to g_calls and g_bound visible to every thread that
  // returns from it.
  std::call_once(g_bindOnce, [] { g_bound = lf_bind(); });
  return g_bound ? &g_calls : nullptr;
}

// Follows the HRESULT rule that only negative values are failures: 0 and 1 both become kScOk,
// while 0x80004005, negative as a signed number, becomes kScFail. The exact code is lost here.
ScResult lf_result(Result rc) { return rc >= 0 ? kScOk : kScFail; }

void* lf_raw(ScHandle handle) { return static_cast<void*>(handle); }

}  // namespace

void gf_setSimLibraryReporter(SimLibraryReporter reporter) {
  const std::lock_guard lock(g_reporterMutex);
  g_reporter = std::move(reporter);
}

namespace {
// Adds nothing to SimHost, as there is no simulator process to start or stop from here.
class LibraryHost final : public SimHost {};
}  // namespace

// The simulator runs on its own; its library is bound at the first open.
std::unique_ptr<SimHost> gf_startSimHost() { return std::make_unique<LibraryHost>(); }

ScResult SimConnect_Open(ScHandle* handle, const char* name, void* window, std::uint32_t userEvent, void* eventHandle,
                         std::uint32_t configIndex) {
  // Checked before lf_calls, so a call with nowhere to put the handle does not load the library.
  if (handle == nullptr) return kScFail;
  *handle = nullptr;
  const Calls* c = lf_calls();
  if (c == nullptr) return kScFail;
  void* raw = nullptr;
  const ScResult rc = lf_result(c->open(&raw, name, window, userEvent, eventHandle, configIndex));
  // The caller's handle is set only on success; after any failure it stays null, whatever the
  // library wrote to raw.
  if (rc == kScOk) *handle = static_cast<ScHandle>(raw);
  return rc;
}

ScResult SimConnect_Close(ScHandle handle) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->close(lf_raw(handle)));
}

// Pulled one message at a time, so that an exception from the callback leaves the rest queued in the
// library; object data messages are handed over in the program's layout.
ScResult SimConnect_CallDispatch(ScHandle handle, ScDispatchProc dispatch, void* context) {
  const Calls* c = lf_calls();
  // A missing callback is refused before anything is taken from the queue, so no message is lost.
  if (c == nullptr || dispatch == nullptr) return kScFail;
  // Kept per thread so that its memory is reused from message to message. A converted message
  // lives here only until the next conversion on the same thread, so the callback must copy what
  // it wants to keep and must not dispatch again while still reading it.
  thread_local std::vector<std::byte> buffer;
  for (;;) {
    ScRecv* message = nullptr;
    Dword size = 0;
    // The library answers an empty queue with a failure code, so a negative result is the normal
    // end of the loop and gives kScOk.
    if (c->getNextDispatch(lf_raw(handle), &message, &size) < 0 || message == nullptr) return kScOk;
    // Too short to hold even the common header, so it is dropped and the next message is fetched.
    if (size < sizeof(ScRecv)) continue;
    if (gf_toProgramLayout(message, size, buffer)) {
      dispatch(reinterpret_cast<const ScRecv*>(buffer.data()), static_cast<std::uint32_t>(buffer.size()), context);
    } else {
      dispatch(message, size, context);
    }
  }
}

// As with the other requests, kScOk says only that the library accepted the call. An error the
// simulator finds later, such as an unknown name, arrives as an exception message through
// SimConnect_CallDispatch.
ScResult SimConnect_SubscribeToSystemEvent(ScHandle handle, std::uint32_t eventId, const char* eventName) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->subscribe(lf_raw(handle), eventId, eventName));
}

ScResult SimConnect_UnsubscribeFromSystemEvent(ScHandle handle, std::uint32_t eventId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->unsubscribe(lf_raw(handle), eventId));
}

// The type goes through gf_toLibraryType because the program's enum is not passed to the library
// directly; the other values are handed on unchanged.
ScResult SimConnect_AddToDataDefinition(ScHandle handle, std::uint32_t defineId, const char* datumName,
                                        const char* unitsName, ScDataType type, float epsilon, std::uint32_t datumId) {
  const Calls* c = lf_calls();
  // A null unit (texts, unit-less values) goes as null, as the library's own examples pass it.
  return c == nullptr ? kScFail
                      : lf_result(c->addToDataDefinition(lf_raw(handle), defineId, datumName, unitsName,
                                                         gf_toLibraryType(type), epsilon, datumId));
}

ScResult SimConnect_ClearDataDefinition(ScHandle handle, std::uint32_t defineId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->clearDataDefinition(lf_raw(handle), defineId));
}

ScResult SimConnect_MapClientEventToSimEvent(ScHandle handle, std::uint32_t eventId, const char* eventName) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->mapClientEvent(lf_raw(handle), eventId, eventName));
}

ScResult SimConnect_AddClientEventToNotificationGroup(ScHandle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                      bool maskable) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->addToGroup(lf_raw(handle), groupId, eventId, maskable ? 1 : 0));
}

ScResult SimConnect_SetNotificationGroupPriority(ScHandle handle, std::uint32_t groupId, std::uint32_t priority) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->groupPriority(lf_raw(handle), groupId, priority));
}

// Only the period is translated, by gf_toLibraryPeriod; flags, origin, interval and limit must
// already be in the library's terms.
ScResult SimConnect_RequestDataOnSimObject(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                           std::uint32_t objectId, ScPeriod period, std::uint32_t flags,
                                           std::uint32_t origin, std::uint32_t interval, std::uint32_t limit) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail
                      : lf_result(c->requestData(lf_raw(handle), requestId, defineId, objectId,
                                                 gf_toLibraryPeriod(period), flags, origin, interval, limit));
}

ScResult SimConnect_RequestDataOnSimObjectType(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                               std::uint32_t radiusMetres, std::uint32_t objectType) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail
                      : lf_result(c->requestDataByType(lf_raw(handle), requestId, defineId, radiusMetres, objectType));
}

// The data is not converted on the way out, unlike object data messages coming in, so the caller
// must lay it out as the library expects for defineId.
ScResult SimConnect_SetDataOnSimObject(ScHandle handle, std::uint32_t defineId, std::uint32_t objectId,
                                       std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                       const void* data) {
  const Calls* c = lf_calls();
  // The library's parameter is not const; it only reads the data.
  return c == nullptr ? kScFail
                      : lf_result(c->setData(lf_raw(handle), defineId, objectId, flags, arrayCount, unitSize,
                                             const_cast<void*>(data)));
}

ScResult SimConnect_TransmitClientEvent(ScHandle handle, std::uint32_t objectId, std::uint32_t eventId,
                                        std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->transmitEvent(lf_raw(handle), objectId, eventId, data, groupId, flags));
}

ScResult SimConnect_AICreateNonATCAircraft(ScHandle handle, const char* containerTitle, const char* tailNumber,
                                           const ScInitPosition& position, std::uint32_t requestId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail
                      : lf_result(c->createAircraft(lf_raw(handle), containerTitle, tailNumber, position, requestId));
}

// Call it straight after the request of interest, before anything else is sent on the handle; the
// number then matches the send id carried by a later exception message. When the library cannot be
// used, packetId is left untouched.
ScResult SimConnect_GetLastSentPacketID(ScHandle handle, std::uint32_t* packetId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->lastPacket(lf_raw(handle), packetId));
}

ScResult SimConnect_AIReleaseControl(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->releaseControl(lf_raw(handle), objectId, requestId));
}

ScResult SimConnect_AIRemoveObject(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->removeObject(lf_raw(handle), objectId, requestId));
}

ScResult SimConnect_AISetAircraftFlightPlan(ScHandle handle, std::uint32_t objectId, const char* flightPlanPath,
                                            std::uint32_t requestId) {
  const Calls* c = lf_calls();
  return c == nullptr ? kScFail : lf_result(c->flightPlan(lf_raw(handle), objectId, flightPlanPath, requestId));
}

}  // namespace kvt
