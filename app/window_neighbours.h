#pragma once
// The values of the other parts of the program that the status window shows or sets: the link
// states and texts, the AI engine's planner and live limit, the main loop's running seconds, the
// park airport, the livery count and the airport list.
//
// Threads: written by their owners' threads and read by the GUI thread; numbers and flags are
// atomic, texts are guarded by their owners.
#include "airports/park_airports.h"
#include "app/main_loop.h"  // g_seconds
#include "app/status_window.h"
#include "links/rt_state.h"
#include "links/sim_link_state.h"
#include "links/sim_user_aircraft.h"
#include "liveries/livery_library.h"
#include "refdata/airport_list.h"
#include "traffic/ai_engine.h"  // g_parkingBusy, g_userMaxLive
