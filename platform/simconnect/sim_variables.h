#pragma once
// The simulator variables and sim events that the simulated simulator knows, with the one unit
// and data type each variable is registered with, and how a variable reads from and writes to a
// simulated object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/simconnect/sim_world.h"

namespace kvt {

struct SimVariable {
  const char* name;  // as the simulator spells it; looked up without regard to case
  const char* unit;  // nullptr: registered without a unit
  ScDataType type;
  bool writable;
};

// nullptr when the simulator has no such variable.
const SimVariable* gf_findSimVariable(std::string_view name);
// True when the simulator has a sim event of that name.
bool gf_isSimEvent(std::string_view name);

// Bytes a value of the type takes in a data block.
std::size_t gf_simDataSize(ScDataType type, std::size_t textLength);

// The numeric or text value of a variable for an object (the ground altitude for the terrain).
double gf_simNumericValue(const SimObject& object, const SimVariable& variable, double groundAltitudeFt);
std::string gf_simTextValue(const SimObject& object, const SimVariable& variable);
// Writes a numeric variable; false for one that cannot be written.
bool gf_simApplyValue(SimObject& object, const SimVariable& variable, double value);
// Applies a client event's effect to an object.
void gf_simApplyEvent(SimObject& object, std::string_view simEvent, std::uint32_t data);

}  // namespace kvt
