#pragma once
// Livery records and the livery list of one start-up: the scan's workers build records into
// lists of their own, the start-up thread merges them into g_liveries, filters, sorts and
// removes repeats; the index build then reads the list and it is emptied again.
//
// Thread ownership: g_liveries belongs to the start-up thread. g_liveryTitles is shared by the
// scan's workers and guarded by g_liveryTitlesMutex (held for one insertion only, no other
// lock taken meanwhile); the start-up thread empties it when no worker runs.
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>

namespace kvt {

// One installed livery. The record owns its texts; it is moved from a worker's list into the
// livery list, never shared.
struct LiveryData {
  std::string airline;        // ICAO code; "PVT" private, "ZZZ" generic
  std::string type;           // ICAO type
  std::string title;          // the name the simulator creates the aircraft by
  std::string regcode;        // registration; empty when none
  std::int32_t priority = 0;  // number of the livery folder it came from; 0 read back
  bool cargo = false;

  // Equal in title, airline, type, regcode and cargo; the priority is not compared.
  bool operator==(const LiveryData& other) const;
  // The list order: airline, type, no registration before one, registration, title, then pax
  // before cargo. A strict weak order under which records equal by == are equivalent.
  bool operator<(const LiveryData& other) const;
};

// A record of the given values. With unique set the title is registered in g_liveryTitles
// first; a title that is already there gives an empty record (all texts empty), which the
// caller recognises by its empty title.
LiveryData gf_makeLivery(std::int32_t priority, std::string airline, std::string type, bool cargo, std::string title,
                         std::string regcode, bool unique);

extern std::list<LiveryData> g_liveries;                // start-up thread
extern std::unordered_set<std::string> g_liveryTitles;  // titles accepted as unique in this scan
extern std::mutex g_liveryTitlesMutex;

// Keeps, per airline and type, only the records with the smallest priority number; each removed
// record adds "{:3} {:4}" + " \"title\"" to the skipped-on-priority report, in list order.
// Returns the number removed. One pass to find the smallest numbers, one to remove.
std::size_t gf_removeLiveriesSkippedOnPriority(std::list<LiveryData>& liveries);

// Stable sort by operator< (of equivalent records the earlier one first); the nodes are relinked,
// not copied. A list in order is only passed over.
void gf_stableSortLiveries(std::list<LiveryData>& liveries);

// Stable sort by operator<, then removal of each record equal to the one kept before it.
void gf_sortAndRemoveRepeats(std::list<LiveryData>& liveries);

}  // namespace kvt
