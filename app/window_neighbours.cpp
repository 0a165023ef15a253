// Stand-ins for the values of the neighbouring libraries that the status window shows, in their
// start state.
#include "app/window_neighbours.h"

namespace kvt {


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
