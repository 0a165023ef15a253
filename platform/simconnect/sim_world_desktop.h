#pragma once
// The simulated simulator the program talks to on a machine without the real one: it runs in real
// time, accepts every livery title, and puts the user aircraft where KESTROVE_SIM_USER says.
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

}  // namespace kvt
