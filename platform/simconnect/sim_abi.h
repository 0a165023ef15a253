#pragma once
// The simulator's own client library as seen from the outside: the numbering of its data types and
// request periods, the layout of its object data message, and the shapes of the exported calls the
// program binds (64-bit Windows calling convention; HANDLE and HWND are plain pointers, HRESULT is a
// 32-bit signed value, DWORD a 32-bit unsigned one, BOOL an int). Written from the library's public
// documentation. The program's own interface (simconnect.h) uses its own numbers; the functions here
// translate between the two, for the binding in the program and for the simulated simulator's library.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/simconnect/simconnect.h"

namespace kvt::simabi {

using Result = std::int32_t;  // HRESULT
using Dword = std::uint32_t;
using Bool = int;

inline constexpr Result kFail = static_cast<Result>(0x80004005u);  // E_FAIL

// The library's data type numbers.
inline constexpr Dword kTypeInvalid = 0;
inline constexpr Dword kTypeInt64 = 2;
inline constexpr Dword kTypeFloat64 = 4;
inline constexpr Dword kTypeString32 = 6;
inline constexpr Dword kTypeStringV = 11;

// The library's period numbers.
inline constexpr Dword kPeriodNever = 0;
inline constexpr Dword kPeriodOnce = 1;
inline constexpr Dword kPeriodSecond = 4;

constexpr Dword gf_toLibraryType(ScDataType type) {
  switch (type) {
    case ScDataType::Float64: return kTypeFloat64;
    case ScDataType::Int64: return kTypeInt64;
    case ScDataType::String32: return kTypeString32;
    case ScDataType::StringV: return kTypeStringV;
  }
  return kTypeInvalid;
}

// A number the program's interface has no type for becomes a value none of its types has, which the
// far side refuses as it would refuse any unknown type.
constexpr ScDataType gf_fromLibraryType(Dword type) {
  switch (type) {
    case kTypeFloat64: return ScDataType::Float64;
    case kTypeInt64: return ScDataType::Int64;
    case kTypeString32: return ScDataType::String32;
    case kTypeStringV: return ScDataType::StringV;
    default: return static_cast<ScDataType>(0);
  }
}

constexpr Dword gf_toLibraryPeriod(ScPeriod period) {
  switch (period) {
    case ScPeriod::Never: return kPeriodNever;
    case ScPeriod::Once: return kPeriodOnce;
    case ScPeriod::Second: return kPeriodSecond;
  }
  return kPeriodNever;
}

constexpr ScPeriod gf_fromLibraryPeriod(Dword period) {
  switch (period) {
    case kPeriodOnce: return ScPeriod::Once;
    case kPeriodSecond: return ScPeriod::Second;
    default: return ScPeriod::Never;
  }
}

// The library's object data message: the common head, seven numbers, then the data block (the
// program's layout has one more number before the block).
inline constexpr std::size_t kLibraryObjectDataHead = sizeof(ScRecv) + 7 * sizeof(Dword);
static_assert(sizeof(ScRecvSimObjectData) == kLibraryObjectDataHead + sizeof(Dword));

inline bool gf_isObjectData(const ScRecv* message) {
  return message->id == ScRecvId::SimObjectData || message->id == ScRecvId::SimObjectDataByType;
}

// A library message in the program's layout, written into `out`; false for a message shorter than its
// kind's head (handed over unchanged). `size` is the message's length as the library gave it.
inline bool gf_toProgramLayout(const ScRecv* message, std::uint32_t size, std::vector<std::byte>& out) {
  if (!gf_isObjectData(message) || size < kLibraryObjectDataHead) return false;
  const auto* bytes = reinterpret_cast<const std::byte*>(message);
  out.assign(size + sizeof(Dword), std::byte{0});
  std::memcpy(out.data(), bytes, kLibraryObjectDataHead);
  std::memcpy(out.data() + sizeof(ScRecvSimObjectData), bytes + kLibraryObjectDataHead, size - kLibraryObjectDataHead);
  auto* head = reinterpret_cast<ScRecv*>(out.data());
  head->size = size + static_cast<std::uint32_t>(sizeof(Dword));
  return true;
}

// The reverse, for the simulated simulator's library.
inline bool gf_toLibraryLayout(const ScRecv* message, std::uint32_t size, std::vector<std::byte>& out) {
  if (!gf_isObjectData(message) || size < sizeof(ScRecvSimObjectData)) return false;
  const auto* bytes = reinterpret_cast<const std::byte*>(message);
  out.assign(size - sizeof(Dword), std::byte{0});
  std::memcpy(out.data(), bytes, kLibraryObjectDataHead);
  std::memcpy(out.data() + kLibraryObjectDataHead, bytes + sizeof(ScRecvSimObjectData),
              size - sizeof(ScRecvSimObjectData));
  auto* head = reinterpret_cast<ScRecv*>(out.data());
  head->size = size - static_cast<std::uint32_t>(sizeof(Dword));
  return true;
}

// The exported calls, in the library's shapes.
using OpenFn = Result (*)(void** handle, const char* name, void* window, Dword userEvent, void* eventHandle,
                          Dword configIndex);
using CloseFn = Result (*)(void* handle);
using GetNextDispatchFn = Result (*)(void* handle, ScRecv** data, Dword* size);
using SubscribeFn = Result (*)(void* handle, Dword eventId, const char* eventName);
using UnsubscribeFn = Result (*)(void* handle, Dword eventId);
using AddToDataDefinitionFn = Result (*)(void* handle, Dword defineId, const char* datumName, const char* unitsName,
                                         Dword type, float epsilon, Dword datumId);
using ClearDataDefinitionFn = Result (*)(void* handle, Dword defineId);
using MapClientEventFn = Result (*)(void* handle, Dword eventId, const char* eventName);
using AddToGroupFn = Result (*)(void* handle, Dword groupId, Dword eventId, Bool maskable);
using GroupPriorityFn = Result (*)(void* handle, Dword groupId, Dword priority);
using RequestDataFn = Result (*)(void* handle, Dword requestId, Dword defineId, Dword objectId, Dword period,
                                 Dword flags, Dword origin, Dword interval, Dword limit);
using RequestDataByTypeFn = Result (*)(void* handle, Dword requestId, Dword defineId, Dword radiusMetres,
                                       Dword objectType);
using SetDataFn = Result (*)(void* handle, Dword defineId, Dword objectId, Dword flags, Dword arrayCount,
                             Dword unitSize, void* data);
using TransmitEventFn = Result (*)(void* handle, Dword objectId, Dword eventId, Dword data, Dword groupId, Dword flags);
// The initial position goes by value: the calling convention passes a copy's address.
using CreateAircraftFn = Result (*)(void* handle, const char* containerTitle, const char* tailNumber,
                                    ScInitPosition position, Dword requestId);
using LastPacketFn = Result (*)(void* handle, Dword* packetId);
using ObjectRequestFn = Result (*)(void* handle, Dword objectId, Dword requestId);
using FlightPlanFn = Result (*)(void* handle, Dword objectId, const char* flightPlanPath, Dword requestId);

}  // namespace kvt::simabi
