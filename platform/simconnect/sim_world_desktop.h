#pragma once
// The simulated simulator the program talks to on a machine without the real one: it runs in real
// time, accepts every livery title, and puts the user aircraft where KESTROVE_SIM_USER says; when
// KESTROVE_SIM_REPORT names a file, it writes there what it saw of the program.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/simconnect/sim_world.h"

namespace kvt {

// Parses "lat,lon[,altitude ft[,heading deg[,ground|air]]]"; nullopt when it is not such a text
// or a value lies outside its range.
std::optional<SimUserAircraft> gf_parseSimUserPlace(std::string_view text);

// Makes, starts and installs the desktop simulator of the given generation. The user aircraft
// stands at the place of KESTROVE_SIM_USER, else at the default place. The caller keeps it alive
// while the program runs.
std::unique_ptr<SimWorld> gf_startDesktopSimWorld(SimGeneration generation);

// When KESTROVE_SIM_REPORT names a file, writes into it (replacing it) the breaches of the interface's
// contract the world noticed ("violation: ..." lines), the AI objects it made for the program ("ai
// objects created: N") and those still in it ("ai objects: N"), for the checks of the program run
// as a process. Returns the number of objects made that the report counts; 0 and no file without
// the variable.
std::uint64_t gf_writeSimReport(const SimWorld& world);

}  // namespace kvt
