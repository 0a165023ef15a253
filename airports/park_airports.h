#pragma once
// The airport parking data as the rest of the program sees it: the park airport, its stands,
// the park-airport list and its choice, the add-on airport scan and the scan report.
//
// Thread ownership: the stands, the list and the park airport belong to the main-loop thread
// (the stop thread touches them only once the main loop has stopped); the texts and flags the
// window paints are guarded or atomic; the scan report has its own mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "airports/park_position.h"
#include "core/geo.h"

namespace kvt {

struct Airport;

// A text written on one thread and read on another: copies in and out under its own mutex
// (a leaf lock: nothing is called while it is held).
class GuardedText {
 public:
  std::string value() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }
  bool empty() const {
    std::lock_guard lock(m_mutex);
    return m_text.empty();
  }
  void assign(std::string text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

// One entry of the park-airport list.
struct ParkAirportEntry {
  std::string icao;
  std::string stand;  // the user's stand there; empty when none
  double latitude = 0, longitude = 0;
  double distance = 0;  // nautical miles to the user aircraft
};

extern GuardedText g_parkAirport;       // ICAO code of the park airport; empty when none
extern GuardedText g_reservedStand;     // the user's stand there, kept free of AI aircraft
extern GeoPoint g_parkAirportPosition;  // main-loop thread
extern double g_parkAirportAltitude;    // feet; main-loop thread
extern GuardedText g_parkAirportIata;   // IATA code of the park airport
extern GeoPoint g_lastSortPosition;     // the user position at which the list was last sorted
extern bool g_loadParkAirportRequest;   // a chosen airport is loaded on the next call
// The stands and the park-airport list belong to the main-loop thread, which alone changes them;
// the SimConnect thread reads the stands (the user's stand) and writes the user's stand into the
// list's first entry. So the main loop changes each only under its mutex, and the SimConnect
// thread touches each only under it.
extern std::mutex g_parkPositionsMutex;
extern std::vector<ParkPosition> g_parkPositions;  // changed under g_parkPositionsMutex
// Counts the times the stand list was replaced or emptied (under g_parkPositionsMutex), so what was
// worked out from the stands before is known to be stale.
extern std::uint64_t g_parkPositionsGeneration;
extern std::mutex g_parkAirportsMutex;
// The SimConnect thread writes the first entry's stand (and the list file) under the mutex, so the
// main loop reads an entry's stand only under it too; codes and positions it reads freely.
extern std::vector<ParkAirportEntry> g_parkAirports;  // changed under g_parkAirportsMutex
extern std::atomic<bool> g_parkingActive;             // the park airport's stands are loaded
extern std::atomic<bool> g_parameterChanged;          // a per-airport setting changed in the window
extern std::atomic<int> g_rtTrafficWeek;
extern std::atomic<int> g_offlineLearningCopies;  // files the last scan put into TBLO/TBLO2024

// Display values of the airport panel: core/status_snapshot.h; and the user's stand.
extern GuardedText g_userStandText;

// Scans the simulator's scenery for add-on airports; false when it found none.
bool gf_scanAddonAirports(const std::vector<std::string>& extraFolders);
// "my_park_airports.txt" in the airports folder.
inline constexpr const char* kParkAirportsFileName = "my_park_airports.txt";
// Reads the park-airport list and adds the airports of the user's own airport files; false when a
// line names an airport the airport list does not hold (the other lines are still read).
bool gf_readParkAirports();
// One line of the list file, checked and appended; result becomes false for an unknown airport.
void lf_parseParkAirportLine(const std::string& line, bool& result);
bool gf_isListedParkAirport(const std::string& icao);
// The airports of the files in the running simulator's my_thirdparty folder.
void lf_addThirdPartyParkAirports();
// Loads a newly chosen park airport, keeps the list sorted by distance, and checks or searches
// the park airport (first: the run's first call). The search on the ground and the load run off the
// main loop: their results are taken by gf_parkAirportWorkTick.
void gf_parkAirportTick(bool first);
// Every main-loop tick while the flight runs: shows what the learned-file saves that have ended
// logged and showed, and takes the finished closest-airport search or park-airport load (one of
// them, in one short step), or runs the planner on the tick after the stands came in.
void gf_parkAirportWorkTick();
// A search, a load, the planner after a load or a save's outcome is still to come.
bool gf_parkAirportWorkPending();
// The search and the load under way are dropped (their results are never applied) and the planner
// after a load is not run: when the park airport is left and when the run's state is cleared. A
// save of the learned file is never dropped.
void gf_dropParkAirportWork();
// Re-reads the list; false when a line names an unknown airport, else true with the text to show.
bool gf_checkParkAirports(bool ask, std::string& text);
// A destination airport goes to the front of the list (saved when it was not listed).
void gf_addParkAirport(const std::string& icao, double latitude, double longitude);
// Writes the first entry's line into the list file (takes g_parkAirportsMutex itself).
void gf_saveParkAirport();
// The first entry's line replaces the file line of its code; false when the line is another's.
bool lf_updateParkAirportLine(std::string& line, const ParkAirportEntry& first);
// SimConnect thread: the stand the user aircraft is parked at becomes the user's stand of the
// first listed airport when that is the park airport and its stand differs; the list is saved.
void gf_keepUserStand(const std::string& stand);
// Saves what was learned (when something was: written off the main loop, see learned_save.h) and
// forgets the park airport and its stands.
void gf_leaveParkAirport();
// Hands the park airport (chosen or not, its position and altitude, whether its stands are loaded)
// to the traffic reader's filters: called wherever one of them changes. Main-loop thread.
void gf_publishParkAirportToReader();
// Distance in nautical miles from the position to the nearest stand of the airport's file
// (its name into stand); 100 when there is none. Any thread: the closest-airport search calls it
// off the main loop (one search at a time, since an archived file is fetched into one local file).
double gf_readDestApfForClosestStand(const Airport& airport, const GeoPoint& position, std::string& stand);
// One line of the airport-scan report (any thread).
void gf_addScanReportLine(const std::string& text);

}  // namespace kvt
