#pragma once
// Merging a learned file over the stands just read from the airport file: the settings snapshot,
// the changes and uses learned per stand, the stands added by hand, or, for a hand-made file, its
// stands in place of the airport file's. What cannot be merged is kept, never dropped: a broken
// or refused file is reported as not merged (the save then keeps it aside), and entries for stands
// the airport file does not have are kept as they were read.
//
// Threads: main-loop thread; works on the stands it is given and the settings keys.
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/park_loading.h"

namespace kvt {

struct LearnedMerge {
  LearnedState state = LearnedState::Merged;
  bool backupMade = false;
  bool handmade = false;
  std::vector<std::string> keptEntries;
};

// path is the learned file (a program-folder path); stands are replaced by a hand-made file's.
// owners: the registration memo of the load (nullptr: one of its own).
LearnedMerge lf_readLearned(const std::filesystem::path& path, const ParkAirportInfo& info,
                            std::vector<ParkPosition>& stands, OwnerMemo* owners = nullptr);

// Merges one learned entry into the stand of that name; false when the names differ.
bool lf_mergeLearnedParkPos(pugi::xml_node entry, const std::string& id, ParkPosition& stand,
                            OwnerMemo* owners = nullptr);

// Same weekday, soft flag, registration, airline and type, and a common half hour.
bool lf_sameOption(const StandOption& a, const StandOption& b);

// MAX_FIT (clamped to 0..47) and MAX_FIT_FL, with their log line.
void lf_applyMaxFit(std::int32_t value);

// The first free backup name beside the file: "EGLL0.xml", "EGLL1.xml", ...
std::filesystem::path gf_freeBackupPath(const std::filesystem::path& path);

}  // namespace kvt
