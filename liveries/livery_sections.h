#pragma once
// One [fltsim.N] section of an ordinary aircraft.cfg: its title, airline list, parking types and
// registration, turned into one livery record per airline code.
//
// Thread ownership: runs on the scan worker of its file; the reference tables, the don't-use
// titles and "SUPPRESS_STUB" are only read; titles register through gf_makeLivery's lock.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "liveries/livery_list.h"

namespace kvt {

// lines: the section's lines with its header first, as in the file (trailing empty and comment
// lines are removed from it). The records come ordered by their airline codes.
std::list<LiveryData> gf_processFltsimSection(std::int32_t priority, std::vector<std::string>& lines,
                                              const std::string& type, const std::string& path,
                                              const std::string& folder);

// Drops trailing empty lines and trailing lines of at least two characters starting "//".
void gf_dropTrailingCommentLines(std::vector<std::string>& lines);

}  // namespace kvt
