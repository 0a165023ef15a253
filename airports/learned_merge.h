#pragma once
// Merging a learned file over the stands just read from the airport file: the settings snapshot,
// the changes and uses learned per stand, the stands added by hand, or, for a hand-made file, its
// stands in place of the airport file's. What cannot be merged is kept, never dropped: a broken
// or refused file is reported as not merged (the save then keeps it aside), and entries for stands
// the airport file does not have are kept as they were read.
//
// Threads: lf_readLearned and lf_readLearnedAhead run on any thread and touch no setting: what the
// merge found for the main loop (its settings, the message of another airport name, its log lines)
// comes back in the result, for gf_applyLearnedMerge on the main-loop thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/learned_settings.h"
#include "airports/read_log.h"
#include "airports/stand_reads.h"
#include "airports/park_loading.h"
#include "core/bounded_documents.h"

namespace kvt {

struct LearnedMerge {
  LearnedState state = LearnedState::Merged;
  bool backupMade = false;
  bool handmade = false;
  std::vector<std::string> keptEntries;
  ReadLog log;                            // what the merge logged, in order
  std::size_t settingsAt = 0;             // the settings (and the message) come before this line of log
  std::string nameWarning;                // the message of another airport name; empty: none
  std::optional<FoundSettings> settings;  // the settings the file holds, once it was read that far
};

// A learned file read ahead of its merge, on any thread: its document and the options of each of
// its stands, with what their reading would have logged kept for the merge to replay. Reading it
// ahead touches no setting and logs nothing.
struct LearnedRead {
  pugi::xml_document doc;
  BoundedXml loaded;                    // refused when too large or too deeply nested
  std::string text;                     // the file's bytes: kept entries are written back as they were
  std::vector<pugi::xml_node> entries;  // the "parkpos" of "parkpositions", in file order
  std::vector<StandRead> reads;         // the options of each entry; none for a hand-made file
  std::string error;                    // what stopped the reading, when something did
};

// file is the full path.
std::unique_ptr<LearnedRead> lf_readLearnedAhead(const std::filesystem::path& file);

// path is the learned file (a program-folder path); stands are replaced by a hand-made file's.
// ahead: the same file read ahead (nullptr: it is read here). backup: path is a backup read in
// place of a missing learned file (it is then never copied again: it counts as the backup made).
// Logs nothing and changes no setting: its lines and what it found are in the result.
LearnedMerge lf_readLearned(const std::filesystem::path& path, const ParkAirportInfo& info,
                            std::vector<ParkPosition>& stands, std::unique_ptr<LearnedRead> ahead = nullptr,
                            bool backup = false);

// Main-loop thread: writes the merge's log lines with, in their place among them, the message of
// another airport name and the settings found.
void gf_applyLearnedMerge(const LearnedMerge& merge);

// Same weekday, soft flag, registration, airline and type, and a common half hour.
bool lf_sameOption(const StandOption& a, const StandOption& b);

// The first free backup name beside the file: "EGLL0.xml", "EGLL1.xml", ...
std::filesystem::path gf_freeBackupPath(const std::filesystem::path& path);

// A backup of the file that holds its bytes now: one of its backups that holds them already, or a
// copy made under the first free backup name (through a temporary file, so that the name holds the
// whole copy or nothing, and flushed to disk). The file itself is never moved or changed. Empty when
// no copy could be made. made tells whether the copy is new.
std::filesystem::path gf_keepBackup(const std::filesystem::path& file, bool& made);

// The backup of a missing learned file to read in its place: the most recently written of its
// backups ("EGLL0.xml", "EGLL1.xml", ... beside it; none named like another airport's file); empty
// when there is none.
std::filesystem::path gf_backupToRead(const std::filesystem::path& file);

}  // namespace kvt
