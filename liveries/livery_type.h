#pragma once
// The aircraft type of an aircraft.cfg file: its first icao_type_designator, else the default
// aircraft its base_container names; validated against the reference data's types and fixes.
//
// Thread ownership: called on the scan's workers; the tables are filled before a scan and only
// read here.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvt {

// Folder names of the simulator's default aircraft and their ICAO types (exact case).
extern const std::unordered_map<std::string, std::string> g_defaultAircraftModels;

// The file's type, empty (reported) when it has no usable one.
std::string gf_aircraftModel(const std::string& path, const std::vector<std::string>& lines);
// A valid type as it is; a type with a fix becomes the fixed type (a Fixes line); any other is
// reported among the invalid model codes and gives the empty text.
std::string gf_validateType(const std::string& type, const std::string& path);
// The default-aircraft type named by a base_container line, or empty.
std::string gf_readBaseContainerModel(std::string_view line);

}  // namespace kvt
