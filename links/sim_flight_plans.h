#pragma once
// One flight-plan file per live AI aircraft with an origin and a destination, in the folder
// "orig_dest" of the per-user data folder; made at the run step, removed at the stop.
// Main-loop thread (and the stop thread after the main loop has ended).
#include <cstdint>
#include <filesystem>
#include <string>

#include "model/aircraft_ids.h"

namespace kvt {

struct AircraftPerfData;

extern std::filesystem::path g_flightPlanFolder;

// Sets g_flightPlanFolder below the data folder and makes it (and the data folder) when missing;
// returns whether it exists. File-system errors are thrown.
bool gf_makeFlightPlanFolder();
// "{}.pln" with the object id, relative to g_flightPlanFolder.
std::filesystem::path gf_planFileName(ObjectId object);
// Writes the aircraft's flight plan (through a temporary file); false when it cannot be written.
bool gf_writeFlightPlan(const std::filesystem::path& path, const AircraftPerfData& aircraft);
// The plan text itself, lines ended by CR LF, the texts escaped for XML.
std::string gf_flightPlanText(const AircraftPerfData& aircraft);
// Removes the folder with everything in it; true when it is gone. Errors are logged.
bool gf_removeFlightPlanFolder();

}  // namespace kvt
