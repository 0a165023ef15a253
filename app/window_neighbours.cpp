// Stand-ins for the values of the neighbouring libraries that the status window shows, in their
// start state.
#include "app/window_neighbours.h"

namespace kvt {

SharedText g_parkAirport;
SharedText g_reservedStand;
std::atomic<int> g_rtTrafficWeek{0};
std::atomic<int> g_tbloAirportCount{0};
std::atomic<bool> g_parkingActive{false};
std::atomic<bool> g_parameterChanged{false};
std::atomic<bool> g_plannerBusy{false};
std::atomic<int> g_maxLiveApplied{-1};
std::atomic<int> g_seconds{0};
std::atomic<bool> g_rtAwaitingVersion{true};
std::atomic<bool> g_liveriesProcessed{false};

std::string gf_parkAirportDisplayText(const std::string& icao) { return icao; }

namespace {
std::mutex g_lookupMutex;
AirportLookup g_lookup;
}  // namespace

void gf_setDestinationLookup(AirportLookup lookup) {
    const std::lock_guard lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

bool gf_findDestinationAirport(const std::string& icao, double& latitude, double& longitude) {
    AirportLookup lookup;
    {
        const std::lock_guard lock(g_lookupMutex);
        lookup = g_lookup;
    }
    return lookup && lookup(icao, latitude, longitude);
}

}  // namespace kvt
