#pragma once
// The aircraft.cfg format as the livery scan reads it: key lines, livery section headers and
// their numbering, and the worker that turns one ordinary aircraft.cfg into livery records.
//
// Key lines have one shape: optional blanks, the key (any letter case), optional blanks, "=",
// optional blanks, the value up to its last non-blank character (never empty), which is then
// taken between quotes when it holds one. The matchers are hand-written: no line, however long,
// costs more than one pass or any stack.
//
// Thread ownership: every function here works on its arguments only, apart from the report
// lists and the registered titles, which lock themselves; the worker runs on a scan thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/livery_list.h"

namespace kvt {

// The number a malformed livery header counts as.
inline constexpr std::int32_t kMalformedFltsimNumber = 10000;

// The raw value of a whole-line "key = value" match (key compared without regard to ASCII case),
// empty when the line is no such key line.
std::string_view gf_keyValue(std::string_view line, std::string_view key);

// Readers: each leaves its output untouched when it does not write.
bool gf_readTitle(std::string_view line, std::string& title);            // true for every title line
bool gf_readTexture(std::string_view line, std::string& texture);        // true when written
std::string gf_readIcaoTypeDesignator(std::string_view line);            // first 4 characters, upper case
bool gf_readIcaoAirline(std::string_view line, std::string& airline);    // true for every icao_airline line
bool gf_readAtcParkingTypes(std::string_view line, std::string& types);  // true when written
bool gf_readAtcId(std::string_view line, std::string& atcId);            // written from 5 characters on
bool gf_containsAtcIdKey(std::string_view line);                         // "atc_id=" anywhere, exact case
bool gf_containsParkingTypesKey(std::string_view line);                  // "atc_parking_types", exact case

// The section number of a livery header line as digits, "10000" for a malformed header, empty
// for any other line.
std::string gf_readFltsimNumber(std::string_view line);
// The numbering of a file's livery headers must be 0..n-1; reports and false otherwise. A file
// without headers is listed among the files without livery sections and passes.
bool gf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::string& path);
// True when a line that is no livery header starts another section: "[" among its first six
// characters (ordinary files) or anywhere (IVAO files).
bool gf_endsSection(std::string_view line, bool anywhere);
// Hands every livery section of the lines (its header first) to handle, in file order; the lines
// are moved out. anywhere: as gf_endsSection.
void gf_forEachFltsimSection(std::vector<std::string>& lines, bool anywhere,
                             const std::function<void(std::vector<std::string>&)>& handle);

// Reads a file's lines in its encoding; false (nothing to read) when it did not open or could
// not be decoded.
bool gf_readCfgLines(const std::filesystem::path& path, std::vector<std::string>& lines);

// The text of a path in report and log lines.
inline std::string gf_pathText(const std::filesystem::path& path) { return path.string(); }

// The worker of an ordinary aircraft.cfg: its liveries, ordered by LiveryData::operator<.
std::list<LiveryData> gf_searchLiveriesInFile(std::int32_t priority, const std::filesystem::path& path);

}  // namespace kvt
