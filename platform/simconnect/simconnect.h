#pragma once
// The simulator's client interface as this program uses it: a connection handle, the calls that
// register data definitions, events and requests, the AI object calls, and the received messages
// that the dispatch hands to a callback. On this machine the far side is the simulated simulator
// (platform/simconnect/sim_world.h); the program sees only this header.
//
// Threads: every call may come from any thread. The program serialises the calls made outside
// its dispatch thread under its own mutex; the simulated simulator records it as a contract
// violation when two threads are inside calls on one handle at once.
#include <cstddef>
#include <cstdint>

namespace kvt {

// Every call returns a result code; only success (kScOk) or failure is looked at.
using ScResult = std::int32_t;
inline constexpr ScResult kScOk = 0;
inline constexpr ScResult kScFail = -1;

struct ScConnection;  // one open connection, owned by the simulator side
using ScHandle = ScConnection*;

// The data types of a data definition's variables.
enum class ScDataType : std::uint32_t {
  Float64 = 1,   // IEEE double, 8 bytes
  Int64 = 2,     // signed 64-bit integer, 8 bytes
  String32 = 3,  // zero-terminated text in 32 bytes
  StringV = 4,   // zero-terminated text of variable length (rounded up to 8 bytes in a block)
};

// How often a data request is answered.
enum class ScPeriod : std::uint32_t {
  Never = 0,   // cancels a standing request
  Once = 1,    // one reply
  Second = 2,  // one reply per simulator second until cancelled or the definition is cleared
};

inline constexpr std::uint32_t kScObjectIdUser = 0;        // the user aircraft in requests
inline constexpr std::uint32_t kScObjectTypeAircraft = 2;  // object type of aircraft
inline constexpr std::uint32_t kScObjectTypeBoat = 4;
inline constexpr std::uint32_t kScObjectTypeGround = 5;
inline constexpr std::uint32_t kScUnusedDatum = 0xFFFFFFFFu;  // "no datum id"
inline constexpr std::uint32_t kScGroupPriorityHighest = 1;
inline constexpr std::size_t kScString32Size = 32;

// Received message kinds (ScRecv::id).
namespace ScRecvId {
inline constexpr std::uint32_t Exception = 1;
inline constexpr std::uint32_t Open = 2;
inline constexpr std::uint32_t Quit = 3;
inline constexpr std::uint32_t Event = 4;
inline constexpr std::uint32_t EventObjectAddRemove = 5;
inline constexpr std::uint32_t EventFilename = 6;
inline constexpr std::uint32_t EventFrame = 7;
inline constexpr std::uint32_t SimObjectData = 8;
inline constexpr std::uint32_t SimObjectDataByType = 9;
inline constexpr std::uint32_t AssignedObjectId = 12;
inline constexpr std::uint32_t ClientData = 16;
inline constexpr std::uint32_t EventEx = 27;
}  // namespace ScRecvId

// Exception numbers (ScRecvException::exception).
namespace ScException {
inline constexpr std::uint32_t UnrecognizedId = 3;
inline constexpr std::uint32_t VersionMismatch = 5;
inline constexpr std::uint32_t NameUnrecognized = 7;  // unknown variable, unit or event name
inline constexpr std::uint32_t TooManyObjects = 11;
inline constexpr std::uint32_t InvalidDataSize = 19;
inline constexpr std::uint32_t CreateObjectFailed = 22;
inline constexpr std::uint32_t LoadFlightPlanFailed = 23;
inline constexpr std::uint32_t OperationInvalidForObjectType = 24;
}  // namespace ScException

// The common head of every received message.
struct ScRecv {
  std::uint32_t size;     // bytes of the whole message
  std::uint32_t version;  // layout version, 1
  std::uint32_t id;       // an ScRecvId value
};

struct ScRecvException {
  ScRecv head;
  std::uint32_t exception;  // an ScException value
  std::uint32_t sendId;     // the packet id of the call that failed
  std::uint32_t index;      // the index of the failing parameter, 0 when unknown
};

inline constexpr std::size_t kScAppNameSize = 256;
struct ScRecvOpen {
  ScRecv head;
  char applicationName[kScAppNameSize];  // zero-terminated when shorter than the field
  std::uint32_t applicationVersionMajor;
  std::uint32_t applicationVersionMinor;
  std::uint32_t applicationBuildMajor;
  std::uint32_t applicationBuildMinor;
};

struct ScRecvQuit {
  ScRecv head;
};

struct ScRecvEvent {
  ScRecv head;
  std::uint32_t groupId;
  std::uint32_t eventId;  // the program's own id given when subscribing or mapping
  std::uint32_t data;
};

// "ObjectAdded" / "ObjectRemoved": the object id is in event.data.
struct ScRecvEventObjectAddRemove {
  ScRecvEvent event;
  std::uint32_t objectType;
};

inline constexpr std::size_t kScFileNameSize = 260;
struct ScRecvEventFilename {
  ScRecvEvent event;
  char fileName[kScFileNameSize];
  std::uint32_t flags;
};

struct ScRecvEventFrame {
  ScRecvEvent event;
  float frameRate;
  float simSpeed;
};

struct ScRecvAssignedObjectId {
  ScRecv head;
  std::uint32_t requestId;
  std::uint32_t objectId;
};

// Object data and objects-by-type replies share one layout: the head below, followed by the data
// block laid out by the definition; use gf_scDataBlock for it.
struct ScRecvSimObjectData {
  ScRecv head;
  std::uint32_t requestId;
  std::uint32_t objectId;
  std::uint32_t defineId;
  std::uint32_t flags;
  std::uint32_t entryNumber;  // 1-based within one objects-by-type answer
  std::uint32_t outOf;        // objects in that answer
  std::uint32_t defineCount;
  std::uint32_t reserved;  // keeps the data block 8-byte aligned
};

// The data block of an object data message and its size in bytes (0 when the message is short).
// `delivered` is the size the dispatch handed over with the message: the message's own size field
// is outside input and bounds the block only where it claims less than was delivered.
inline const std::byte* gf_scDataBlock(const ScRecvSimObjectData* msg) {
  return reinterpret_cast<const std::byte*>(msg) + sizeof(ScRecvSimObjectData);
}
inline std::size_t gf_scDataSize(const ScRecvSimObjectData* msg, std::size_t delivered) {
  const std::size_t size = msg->head.size < delivered ? msg->head.size : delivered;
  return size > sizeof(ScRecvSimObjectData) ? size - sizeof(ScRecvSimObjectData) : 0;
}

// The initial position of an AI creation (56 bytes).
struct ScInitPosition {
  double latitude;   // degrees
  double longitude;  // degrees
  double altitude;   // feet
  double pitch;      // degrees
  double bank;       // degrees
  double heading;    // degrees
  std::uint32_t onGround;
  std::uint32_t airspeed;  // knots
};
static_assert(sizeof(ScInitPosition) == 56);

// `size` is the number of bytes delivered at `data`; every read of the message stays within it.
using ScDispatchProc = void (*)(const ScRecv* data, std::uint32_t size, void* context);

// Opens a connection. Fails while no simulator runs. window, userEvent and eventHandle are kept
// for the call's shape and must be null / 0.
ScResult SimConnect_Open(ScHandle* handle, const char* name, void* window, std::uint32_t userEvent, void* eventHandle,
                         std::uint32_t configIndex);
ScResult SimConnect_Close(ScHandle handle);
// Hands every message waiting at the call to the callback, in order. An exception thrown by the
// callback leaves this call; the messages not yet handed over stay queued.
ScResult SimConnect_CallDispatch(ScHandle handle, ScDispatchProc dispatch, void* context);

ScResult SimConnect_SubscribeToSystemEvent(ScHandle handle, std::uint32_t eventId, const char* eventName);
ScResult SimConnect_UnsubscribeFromSystemEvent(ScHandle handle, std::uint32_t eventId);
// unit may be null (texts and unit-less values).
ScResult SimConnect_AddToDataDefinition(ScHandle handle, std::uint32_t defineId, const char* datumName,
                                        const char* unitsName, ScDataType type, float epsilon, std::uint32_t datumId);
ScResult SimConnect_ClearDataDefinition(ScHandle handle, std::uint32_t defineId);
ScResult SimConnect_MapClientEventToSimEvent(ScHandle handle, std::uint32_t eventId, const char* eventName);
ScResult SimConnect_AddClientEventToNotificationGroup(ScHandle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                      bool maskable);
ScResult SimConnect_SetNotificationGroupPriority(ScHandle handle, std::uint32_t groupId, std::uint32_t priority);

ScResult SimConnect_RequestDataOnSimObject(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                           std::uint32_t objectId, ScPeriod period, std::uint32_t flags,
                                           std::uint32_t origin, std::uint32_t interval, std::uint32_t limit);
ScResult SimConnect_RequestDataOnSimObjectType(ScHandle handle, std::uint32_t requestId, std::uint32_t defineId,
                                               std::uint32_t radiusMetres, std::uint32_t objectType);
ScResult SimConnect_SetDataOnSimObject(ScHandle handle, std::uint32_t defineId, std::uint32_t objectId,
                                       std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                       const void* data);
ScResult SimConnect_TransmitClientEvent(ScHandle handle, std::uint32_t objectId, std::uint32_t eventId,
                                        std::uint32_t data, std::uint32_t groupId, std::uint32_t flags);

ScResult SimConnect_AICreateNonATCAircraft(ScHandle handle, const char* containerTitle, const char* tailNumber,
                                           const ScInitPosition& position, std::uint32_t requestId);
ScResult SimConnect_GetLastSentPacketID(ScHandle handle, std::uint32_t* packetId);
ScResult SimConnect_AIReleaseControl(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId);
ScResult SimConnect_AIRemoveObject(ScHandle handle, std::uint32_t objectId, std::uint32_t requestId);
ScResult SimConnect_AISetAircraftFlightPlan(ScHandle handle, std::uint32_t objectId, const char* flightPlanPath,
                                            std::uint32_t requestId);

}  // namespace kvt
