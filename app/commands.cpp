// What a click on a check box or a push button of the status window does.
#include "app/commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/controls.h"
#include "app/status_layout.h"
#include "app/status_services.h"
#include "app/status_window.h"
#include "app/window_neighbours.h"
#include "app/window_requests.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"

namespace kvt {
namespace {

// Seconds before the in-process restart of a simulator switch and of a rescan.
constexpr int kSimulatorSwitchRestartDelay = 3;
constexpr int kRescanRestartDelay = 2;

inline constexpr std::string_view kLiveriesScannedName = "LiveriesScanned.xml";

// Shows the text when show is set, else clears the message line.
void lf_messageWhen(bool show, std::string_view text) {
  if (show) gf_showMessage(text, false);
  else gf_clearMessage();
}

void lf_autoRangeSwitched(bool on) {
  g_parameterChanged = true;
  gf_enableControlWindow(g_lateralRange, !on);
  gf_enableControlWindow(g_autoRangeAboveHeight, on);
  if (on) {
    g_manualLateralRange = g_lateralRange.value();
    // The automatic range reads the user aircraft and the park airports of the main loop.
    g_autoRangeRequest = true;
    return;
  }
  g_autoRangeRequest = false;
  gf_setAutoRangeAt10(false);
  gf_setLateralRange(g_manualLateralRange.load());
  gf_showIntParameter(g_lateralRange);
  gf_clearMessage();
}

void lf_simulatorSwitched(bool msfs2020) {
  const std::filesystem::path scanned = gf_programPath(g_outputFolder / kLiveriesScannedName);
  std::error_code ec;
  std::filesystem::remove(scanned, ec);
  if (ec) gf_logMarkedLine(fmt::format("cannot remove {}: {}", scanned.string(), ec.message()));
  // The indexes are in use by the main loop until the restart has stopped it.
  g_clearLiveryIndexesOnRestart = true;
  gf_setBoolParameter(g_scanAirports, true);
  gf_setBoolParameter(g_scanLiveries, true);
  gf_showMessage(fmt::format("Switching Simulator to {}", msfs2020 ? "MSFS 2020" : "MSFS 2024"), true);
  g_allInstallPath.assign("");
  gf_setEditText(g_allInstallPath, "");
  gf_stop(ExitReason::RestartIpp, kSimulatorSwitchRestartDelay);
}

void lf_scanLiveriesSwitched(bool on) {
  if (!on) {
    gf_clearMessage();
  } else if (g_rtAwaitingVersion.load()) {
    g_liveriesProcessed = false;
    // The restart rebuilds the indexes: empty them first, or the old entries stay beside the new.
    g_clearLiveryIndexesOnRestart = true;
    gf_showMessage("Your liveries will be scanned", true);
    gf_stop(ExitReason::RestartIpp, kRescanRestartDelay);
  } else {
    gf_showMessage(fmt::format("Your liveries will be scanned at the next start of {}, recommended after you "
                               "have add/removed AI aircraft models/liveries",
                               "Kestrove"),
                   false);
  }
}

void lf_scanAirportsSwitched(bool on) {
  if (!on) {
    gf_clearMessage();
  } else if (g_rtAwaitingVersion.load()) {
    gf_showMessage("Your airports will be scanned", true);
    gf_stop(ExitReason::RestartIpp, kRescanRestartDelay);
  } else {
    gf_showMessage(fmt::format("Your airports will be scanned at the next start of {}, recommended after you have "
                               "add/removed airports",
                               "Kestrove"),
                   false);
  }
}

void lf_alwaysOnTopSwitched(bool on) {
  lf_messageWhen(on, fmt::format("{}'s window will remain visible", "Kestrove"));
  gf_setTopmost(on);
}

// The action of a check box after its new state is stored and saved; false for an unknown id.
bool lf_checkBoxAction(std::uint16_t id, bool on) {
  switch (id) {
    case kIdNavLights:
      // The aircraft lists belong to the main loop: it sets the lights of the parked aircraft.
      g_navLightsOn = on;
      g_navLightsRequest = true;
      return true;
    case kIdAutoRange: lf_autoRangeSwitched(on); return true;
    case kIdMsfs2020: lf_simulatorSwitched(on); return true;
    case kIdScanLiveries: lf_scanLiveriesSwitched(on); return true;
    case kIdScanAirports: lf_scanAirportsSwitched(on); return true;
    case kIdLigAutomatic:
      lf_messageWhen(!on, "The liveries defined by your lfolder parameters will be scanned");
      return true;
    case kIdLigPrioritize:
      lf_messageWhen(on, "Liveries in lower lfolders that are already available will be skipped");
      return true;
    case kIdParkSoft:
    case kIdParkFake:
    case kIdWeek: lf_showResponseDelay(); return true;
    case kIdInitialLoadOnly:
      lf_messageWhen(on, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
      if (g_parkingActive.load()) g_parameterChanged = true;
      return true;
    case kIdCollisionLiveParked:
      lf_messageWhen(!on, "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
      return true;
    case kIdCollisionUserGnd:
      lf_messageWhen(!on, "Be aware, no collision avoidance with user aircraft on the ground");
      return true;
    case kIdCollisionUserAir:
      lf_messageWhen(!on, "Be aware, no collision avoidance with user aircraft in the air");
      return true;
    case kIdSuppressStub: lf_messageWhen(on, "Exclude FSLTL-liveries titles ending with _STUB from scan"); return true;
    case kIdAlwaysOnTop: lf_alwaysOnTopSwitched(on); return true;
    case kIdAerowinx:
      lf_messageWhen(on, fmt::format("Note: This mode is for Aerowinx PSX users only, please re-start {}", "Kestrove"));
      return true;
    case kIdLearnSoft:
      if (g_parkingActive.load()) g_parameterChanged = true;
      return true;
    case kIdGuidChanges:
      lf_messageWhen(!on, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
      return true;
    case kIdCallsignObjectIds:
    case kIdLog:
    case kIdLightAircraft:
    case kIdHelicopters:
    case kIdHighPerf: return true;  // stored and saved only
    default: return false;
  }
}

CheckBoxParameter* lf_checkBoxOf(std::uint16_t id) {
  for (const ControlPlacement& p : gf_controlPlacements())
    if (p.kind == ControlKind::CheckBox && p.control->controlId == id)
      return static_cast<CheckBoxParameter*>(p.control);
  return nullptr;
}

bool lf_buttonAction(std::uint16_t id) {
  switch (id) {
    case kIdUnblock:
      if (g_blockCallsign.empty()) gf_showMessage("Nothing to block or unblock...", false);
      else lf_unblockCallsign();
      return true;
    case kIdReRead:
      g_reReadRequest = true;
      gf_enableControlWindow(g_reReadButton, false);
      gf_enableControlWindow(g_destination, false);
      return true;
    case kIdFlushStatic:
      gf_showMessage("All static parked aircraft will be removed ...", false);
      g_flushStaticRequest = true;
      gf_enableControlWindow(g_flushStaticButton, false);
      return true;
    default: return false;
  }
}

}  // namespace

bool lf_onCommand(HWND hwnd, WPARAM wParam) {
  // Only clicks: a control's other notifications are no commands.
  if (HIWORD(wParam) != BN_CLICKED) return false;
  const std::uint16_t id = LOWORD(wParam);
  bool handled = lf_buttonAction(id);
  if (!handled) {
    if (CheckBoxParameter* box = lf_checkBoxOf(id)) {
      // Plain check boxes do not toggle themselves.
      const bool on = IsDlgButtonChecked(hwnd, id) != BST_CHECKED;
      CheckDlgButton(hwnd, id, on ? BST_CHECKED : BST_UNCHECKED);
      box->assign(on);
      box->save();
      handled = lf_checkBoxAction(id, on);
    }
  }
  gf_repaintControls();
  return handled;
}

}  // namespace kvt
