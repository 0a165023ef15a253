#pragma once
// The connection's handle, seen only inside the simulator link (and its tests).
//
// Ownership: g_simConnect is written only by the SimConnect thread, and only under
// g_simQueueMutex; every other thread uses it only under that mutex and skips a null handle.
#include "platform/simconnect/simconnect.h"

namespace kvt {

extern ScHandle g_simConnect;

}  // namespace kvt
