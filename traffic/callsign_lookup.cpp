// The live-aircraft list file "Callsign2ObjectId.txt" and the callsign lookup of the window.
// Main-loop thread only; the window reads g_lookupText under its own guard.
#include <fmt/format.h>

#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

void gf_writeCallsign2ObjectId() { gf_writeLines({}, gf_programPath(kCallsign2ObjectIdFile)); }

void gf_findCallsign() {
  g_lookupText.assign("");
  gf_repaintControls();
  gf_showMessage(fmt::format("callsign \"{}\" is unknown", g_callsign2ObjectId.value()), true);
}

}  // namespace kvt
