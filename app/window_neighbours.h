#pragma once
// Values and services of the airport parking data, the AI traffic engine, the livery library and
// the RealTraffic link that the status window shows or calls, with the names those libraries give
// them. Until a library provides its own, the window keeps a stand-in here with the same name and
// meaning (the start state: no park airport, planner idle, no RealTraffic answer yet).
//
// Threads: all are written by the main-loop, start-up or link threads and read by the GUI thread;
// numbers and flags are atomic, texts are SharedText.
#include <atomic>
#include <functional>
#include <string>

#include "app/status_window.h"

namespace kvt {

// Airport parking data
extern SharedText g_parkAirport;          // ICAO code of the park airport, empty when none
extern SharedText g_reservedStand;        // the user's reserved stand at the park airport
extern std::atomic<int> g_rtTrafficWeek;  // RealTraffic traffic week of the park airport
extern std::atomic<int> g_tbloAirportCount;  // airport files the scan put into TBLO / TBLO2024
extern std::atomic<bool> g_parkingActive;    // a park airport is active
extern std::atomic<bool> g_parameterChanged; // a setting of the learned file changed

// AI traffic engine
extern std::atomic<bool> g_plannerBusy;   // the static parking planner is working
extern std::atomic<int> g_maxLiveApplied; // MAX_LIVE in force outside a park airport

// Main loop
extern std::atomic<int> g_seconds;        // seconds of running flight

// RealTraffic link: set at start, cleared when the client answered the version request.
extern std::atomic<bool> g_rtAwaitingVersion;

// Livery library: the livery indexes were built in this process.
extern std::atomic<bool> g_liveriesProcessed;

// Airport list: the text shown for a park airport ("EHAM AMS"); the code alone until the airport
// list is there.
std::string gf_parkAirportDisplayText(const std::string& icao);

// Airport list lookup of a typed destination: true and the position when the code is known.
// Without an installed lookup (the airport list) every code is unknown.
bool gf_findDestinationAirport(const std::string& icao, double& latitude, double& longitude);
using AirportLookup = std::function<bool(const std::string& icao, double& latitude, double& longitude)>;
void gf_setDestinationLookup(AirportLookup lookup);

}  // namespace kvt
