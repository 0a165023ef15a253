#pragma once
// Values and services of the AI traffic engine, the main loop, the RealTraffic link and the airport
// list that the status window shows or calls, with the names those parts give them. Until a part
// provides its own, the window keeps a stand-in here with the same name and meaning (the start
// state: planner idle, no RealTraffic answer yet, no airport list).
//
// Threads: all are written by the main-loop, start-up or link threads and read by the GUI thread;
// numbers and flags are atomic, texts are GuardedText.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "airports/park_airports.h"
#include "app/main_loop.h"  // g_seconds
#include "app/status_window.h"
#include "links/rt_state.h"  // g_rtAwaitingVersion
#include "traffic/ai_engine.h"  // g_parkingBusy, g_userMaxLive
#include "liveries/livery_library.h"

namespace kvt {




// Airport list: the text shown for a park airport ("EHAM AMS"); the code alone until the airport
// list is there.
std::string gf_parkAirportDisplayText(const std::string& icao);

// Airport list lookup of a typed destination: true and the position when the code is known.
// Without an installed lookup (the airport list) every code is unknown.
bool gf_findDestinationAirport(const std::string& icao, double& latitude, double& longitude);
using AirportLookup = std::function<bool(const std::string& icao, double& latitude, double& longitude)>;
void gf_setDestinationLookup(AirportLookup lookup);

}  // namespace kvt
