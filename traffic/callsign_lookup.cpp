// The live-aircraft list file "Callsign2ObjectId.txt" and the callsign lookup of the window.
// Main-loop thread only; the window reads g_lookupText under its own guard.
#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// The file is read on Windows: every line ends in CR LF, whatever this system writes.
constexpr const char* kLineEnd = "\r\n";

std::string lf_listLine(const LiveAircraft& live) {
  const std::string parked =
      live.liveState == LiveState::Parked ? fmt::format("Parked at {}", gf_standNameOf(live)) : std::string();
  return fmt::format("{} {:9} {} {}: {} {}", live.onGround ? "Gnd" : "Air", live.identity.callsign,
                     live.identity.airline, live.identity.type, gf_idValue(live.objectId), parked);
}

}  // namespace

void gf_writeCallsign2ObjectId() {
  std::vector<std::string> lines;
  lines.reserve(liveAircraft.size());
  for (const LiveAircraft& live : liveAircraft)
    if (live.objectState == AiObjectState::InSimulator) lines.push_back(lf_listLine(live));
  std::stable_sort(lines.begin(), lines.end());
  // A convenience output: when it cannot be written the next period tries again, unreported.
  (void)gf_replaceFile(gf_programPath(kCallsign2ObjectIdFile), [&](std::ostream& out) {
    for (const std::string& line : lines) out << line << kLineEnd;
    return true;
  });
}

void gf_findCallsign() {
  const std::string wanted = g_callsign2ObjectId.value();
  for (const LiveAircraft& live : liveAircraft) {
    if (live.objectState != AiObjectState::InSimulator || live.identity.callsign != wanted) continue;
    g_lookupObjectId.store(live.objectId);
    g_lookupText.assign(fmt::format("= {}", gf_idValue(live.objectId)));
    gf_repaintControls();
    return;
  }
  g_lookupText.assign("");
  gf_repaintControls();
  gf_showMessage(fmt::format("callsign \"{}\" is unknown", wanted), true);
}

}  // namespace kvt
