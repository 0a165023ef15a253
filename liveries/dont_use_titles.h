#pragma once
// Titles that must never become liveries, read at the start of a livery scan (from the AIG
// registration data and the user's files in input/my_regcodes) and emptied when it ends.
//
// Thread ownership: filled and emptied on the start-up thread while no scan worker runs; the
// workers only read it during the walk.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvt {

// Adds a title; false when it was there already.
bool gf_addDontUseTitle(std::string title);
bool gf_isDontUseTitle(std::string_view title);
std::size_t gf_dontUseTitleCount();
void gf_clearDontUseTitles();

// The readers of the registration-code sources (the registration-code part of the library):
// the AIG data unpacked to path, and the user's files in input/my_regcodes.
void gf_readAigDontUseTitles(const std::filesystem::path& path);
void gf_readDontUseTitleFiles();

}  // namespace kvt
