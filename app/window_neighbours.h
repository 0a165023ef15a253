#pragma once
// Values of the AI traffic engine and the main loop that the status window shows or sets, with the
// names those parts give them. Until a part provides its own, the window keeps a stand-in here with
// the same name and meaning (the start state: planner idle, no running seconds yet).
//
// Threads: written by the main-loop thread, read by the GUI thread; all atomic.
#include <atomic>
#include <cstdint>

#include "airports/park_airports.h"
#include "app/status_window.h"
#include "links/rt_state.h"
#include "links/sim_link_state.h"
#include "links/sim_user_aircraft.h"
#include "liveries/livery_library.h"
#include "refdata/airport_list.h"

namespace kvt {

// AI traffic engine
extern std::atomic<bool> g_plannerBusy;   // the static parking planner is working
extern std::atomic<int> g_maxLiveApplied; // MAX_LIVE in force outside a park airport

// Main loop
extern std::atomic<std::int64_t> g_seconds;  // seconds of running flight

}  // namespace kvt
