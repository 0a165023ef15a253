#pragma once
// Registering and clearing the program's vocabulary on a simulator connection.
#include "platform/simconnect/simconnect.h"

namespace kvt {

// Right after the open, on the SimConnect thread, before the handle is published. A registration
// that fails shows up later as an exception message, so results are not examined.
void gf_defineSimData(ScHandle handle);
// The close path: clears the definitions and ends the subscriptions.
void gf_clearSimData(ScHandle handle);

}  // namespace kvt
