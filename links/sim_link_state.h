#pragma once
// The state of the simulator link that several threads look at.
//
// The flags are atomics. g_simulatorText is replaced as a whole under its own mutex.
#include <atomic>
#include <string>

#include "model/aircraft_ids.h"

namespace kvt {

extern std::atomic<bool> g_flightRunning;
// The user aircraft's object id: 2 until the first user data set names it. Ids not above it are
// never AI aircraft.
inline constexpr ObjectId kInitialUserObjectId{2};
extern std::atomic<ObjectId> g_userObjectId;
extern std::atomic<float> g_simFrameRate;  // frames per second, every 30th frame; 0 until then
extern std::atomic<bool> g_newSimData;     // raised once per simulator second
extern std::atomic<bool> g_simLinkUp;
extern std::atomic<bool> g_simRunningShown;

std::string gf_simulatorText();
void gf_setSimulatorText(std::string text);

}  // namespace kvt
