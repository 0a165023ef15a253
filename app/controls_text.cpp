// The text fields of the status window: the blocked callsign, the object-id lookup, the destination
// and the simulator install path. Runs on the GUI thread.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "app/controls.h"
#include "core/message_line.h"
#include "app/window_neighbours.h"
#include "app/window_requests.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "platform/system/winsys.h"

namespace kvt {
namespace {

// A callsign typed to be blocked is this many characters long, at least and at most.
constexpr std::size_t kCallsignMinLength = 4;
constexpr std::size_t kCallsignMaxLength = 8;
constexpr std::size_t kIcaoLength = 4;
// Seconds before the restart for a new simulator path, so that the message can be read.
constexpr int kNewPathRestartDelay = 3;

std::mutex g_lookupMutex;  // guards g_lookup (installed at start-up, used on the GUI thread)
AirportLookup g_lookup;

// Fills latitude and longitude and returns true when the code is known. With the built-in airport
// list, an unknown code leaves both outputs as they were.
bool lf_findDestination(const std::string& icao, double& latitude, double& longitude) {
  AirportLookup lookup;
  {
    // The lookup is copied under the lock and called after its release, so a slow lookup does not
    // hold up gf_setDestinationLookup, and one that installs another lookup cannot deadlock on
    // this mutex.
    const std::lock_guard lock(g_lookupMutex);
    lookup = g_lookup;
  }
  if (lookup) return lookup(icao, latitude, longitude);
  const std::optional<Airport> airport = gf_findAirport(icao);
  if (!airport) return false;
  latitude = airport->lat;
  longitude = airport->lon;
  return true;
}

// Upper-cases ASCII letters and keeps bytes from 0x80 up unchanged, so multi-byte UTF-8 characters
// stay intact: "klm12" becomes "KLM12". The lambda takes unsigned char because toupper is
// undefined for negative values other than EOF.
std::string lf_upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c); });
  return text;
}

// Replaces what was typed with the key's value: after a rejected entry the old value reappears,
// after an accepted one its upper-case form.
void lf_writeBack(StringEditParameter& key) { gf_showFieldNow(key); }

void lf_callsign2ObjectIdTyped() {
  const std::string text = lf_getEditText(g_callsign2ObjectId);
  if (!text.empty()) {
    const std::string callsign = lf_upper(text);
    g_callsign2ObjectId.assign(callsign);  // looked up for the moment, never stored
    lf_writeBack(g_callsign2ObjectId);
    g_findCallsignRequest = true;
  } else if (!g_callsign2ObjectId.empty()) {
    // Emptying the field only drops the callsign; no search is requested.
    g_callsign2ObjectId.assign("");
    lf_writeBack(g_callsign2ObjectId);
  }
}

}  // namespace

// A lookup already running is unaffected, since it works on its own copy.
void gf_setDestinationLookup(AirportLookup lookup) {
  const std::lock_guard lock(g_lookupMutex);
  g_lookup = std::move(lookup);
}

void lf_unblockCallsign() {
  // Copied before the setting is cleared, because the message below still names the callsign.
  const std::string blocked = g_blockCallsign.value();
  if (blocked.empty()) return;
  g_blockCallsign.set("");
  gf_setEditText(g_blockCallsign, "");
  gf_enableControlWindow(g_unblockButton, false);
  gf_showMessage(fmt::format("no more blocking of live aircraft \"{}\"", blocked), true);
  g_blockCallsignRequest = true;
}

void lf_blockCallsign() {
  gf_clearMessage();
  const std::string text = lf_getEditText(g_blockCallsign);
  if (text.empty()) {
    // Enter in an emptied field does the same as unblocking, which does nothing when no callsign
    // is blocked.
    lf_unblockCallsign();
    return;
  }
  // The length is counted in UTF-8 bytes: "KL1" (3) is refused, "KLM123" (6) passes.
  if (text.size() < kCallsignMinLength || text.size() > kCallsignMaxLength) {
    gf_showMessage(fmt::format("callsign \"{}\" is not valid", text), true);
    lf_writeBack(g_blockCallsign);
    return;
  }
  const std::string callsign = lf_upper(text);
  // Compared after upper-casing, so "klm123" counts as the same callsign when "KLM123" is in
  // force, and no new request is raised.
  if (callsign == g_blockCallsign.value()) {
    gf_showMessage(fmt::format("callsign \"{}\" was already set ...", callsign), true);
    lf_writeBack(g_blockCallsign);
    return;
  }
  g_blockCallsign.set(callsign);
  lf_writeBack(g_blockCallsign);
  gf_enableControlWindow(g_unblockButton, true);
  gf_showMessage(fmt::format("live aircraft with callsign \"{}\" will be blocked", callsign), true);
  g_blockCallsignRequest = true;
}

void lf_setDestination(const std::string& icao, double latitude, double longitude) {
  g_destination.set(icao);
  lf_writeBack(g_destination);
  gf_showMessage(fmt::format("New destination: {}", icao), true);
  // The park-airport list belongs to the main loop: it puts the airport first and saves the list.
  g_destinationCode.assign(icao);
  g_destinationLatitude = latitude;
  g_destinationLongitude = longitude;
  // Raised after the code and both coordinates are written; raised earlier, the main loop could
  // take up the new request with the previous airport's data.
  g_destinationRequest = true;
  // The button is off while a destination is set; lf_destinationTyped turns it on again when the
  // field is emptied.
  gf_enableControlWindow(g_reReadButton, false);
}

void lf_destinationTyped() {
  gf_clearMessage();
  const std::string text = lf_getEditText(g_destination);
  if (text.empty()) {
    g_destination.assign("");  // parameters.xml keeps the last saved destination
    gf_enableControlWindow(g_reReadButton, true);
    gf_showMessage("destination set to empty", true);
    return;
  }
  if (text.size() != kIcaoLength) {
    gf_showMessage(fmt::format("destination \"{}\" is not valid", text), true);
    lf_writeBack(g_destination);
    return;
  }
  const std::string icao = lf_upper(text);
  if (icao == g_destination.value()) {
    gf_showMessage(fmt::format("destination \"{}\" was already set ...", icao), true);
    lf_writeBack(g_destination);
    return;
  }
  double latitude = 0.0;
  double longitude = 0.0;
  // The setting is changed only once the lookup has succeeded, so an unknown code keeps the
  // previous destination.
  if (!lf_findDestination(icao, latitude, longitude)) {
    gf_showMessage(fmt::format("destination \"{}\" is unknown ...", icao), true);
    lf_writeBack(g_destination);
    return;
  }
  lf_setDestination(icao, latitude, longitude);
}

void lf_restartForNewPath() {
  gf_showMessage(fmt::format("Community path found, {} will restart ...", "Kestrove"), true);
  gf_stop(ExitReason::RestartIpp, kNewPathRestartDelay);
}

// Accepts either the Community folder itself or the folder that holds it, and stores the holding
// folder in both cases: "/sim/Community" and "/sim" both store "/sim". An accepted path leads to a
// restart, even when it equals the stored one; an empty text clears the setting without one.
void lf_newSimPath(StringParameter& installPath, const std::string& text) {
  gf_clearError();
  gf_clearMessage();
  if (text.empty()) {
    if (!installPath.empty()) installPath.set("");
    return;
  }
  namespace fs = std::filesystem;
  const fs::path typed = win32::gf_textPath(text);
  std::error_code ec;
  const bool exists = fs::exists(typed, ec);
  if (ec) {
    // The file system could not tell (no permission, a broken mount): nothing is changed.
    gf_showMessage(fmt::format("This install path cannot be checked: {} ({})", text, ec.message()), true);
    return;
  }
  if (!exists) {
    gf_showMessage(fmt::format("This install path does not exist: {}", text), true);
    return;
  }
  if (typed.stem() == "Community") {
    installPath.set(typed.parent_path().string());
    lf_restartForNewPath();
    return;
  }
  // An error here also yields false, so such a path ends at the message below and the setting
  // stays unchanged.
  if (fs::is_directory(typed / "Community", ec)) {
    installPath.set(text);
    lf_restartForNewPath();
    return;
  }
  gf_showMessage("This path exists but is not a path to Community ...", true);
}

LRESULT stringEditProc(StringEditParameter& key, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gf_isEnterKey(message, wParam)) return gf_passToPreviousProc(key, hwnd, message, wParam, lParam);
  gf_clearMessage();
  if (&key == &g_blockCallsign) {
    lf_blockCallsign();
  } else if (&key == &g_destination) {
    lf_destinationTyped();
  } else if (&key == &g_callsign2ObjectId) {
    lf_callsign2ObjectIdTyped();
  } else if (&key == &g_allInstallPath) {
    // One field serves two settings: g_msfs2020 decides which install path the typed text goes to.
    lf_newSimPath(g_msfs2020.value() ? g_msfsInstallPath : g_msfs2024InstallPath, lf_getEditText(key));
  }
  // Enter ends here and is not handed to the field's previous procedure.
  return 0;
}

}  // namespace kvt
