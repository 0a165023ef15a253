#include "airports/park_airports.h"

#include "core/ui_seam.h"

namespace kvt {

GuardedText g_parkAirport;
GuardedText g_reservedStand;
GeoPoint g_parkAirportPosition{};
double g_parkAirportAltitude = 0;
std::mutex g_parkPositionsMutex;
std::vector<ParkPosition> g_parkPositions;
std::mutex g_parkAirportsMutex;
std::vector<ParkAirportEntry> g_parkAirports;
std::atomic<bool> g_parkingActive{false};
std::atomic<bool> g_parameterChanged{false};
std::atomic<int> g_rtTrafficWeek{0};
std::atomic<int> g_offlineLearningCopies{0};
std::atomic<int> g_standCountShown{0};
std::atomic<bool> g_handmadeShown{false};
std::atomic<bool> g_parkAirportLoaded{false};
std::atomic<bool> g_reservedStandFound{false};
GuardedText g_parkAirportNameText;
GuardedText g_publisherText;
GuardedText g_qualityText;
GuardedText g_userStandText;

namespace {

// No distance to a stand: the value callers take as "no airport file".
constexpr double kNoStandDistance = 100;

}  // namespace

bool gf_readParkAirports() {
  std::lock_guard lock(g_parkAirportsMutex);
  g_parkAirports.clear();
  return false;
}

void gf_parkAirportTick(bool) {}

bool gf_checkParkAirports(bool, std::string& text) {
  text.clear();
  return false;
}

void gf_addParkAirport(const std::string&, double, double) {}

void gf_saveParkAirport() {}

void gf_keepUserStand(const std::string& stand) {
  const std::string parkAirport = g_parkAirport.value();
  {
    std::lock_guard lock(g_parkAirportsMutex);
    if (g_parkAirports.empty()) return;
    ParkAirportEntry& first = g_parkAirports.front();
    if (first.icao != parkAirport || first.stand == stand) return;
    first.stand = stand;
  }
  gf_saveParkAirport();
}

void gf_readApf() {}

void gf_leaveParkAirport() { g_parkingActive.store(false); }

double gf_readDestApfForClosestStand(const Airport&, const GeoPoint&, std::string&) { return kNoStandDistance; }

}  // namespace kvt
