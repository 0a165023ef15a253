// Creation of the status window's controls, their handles, and the refresh that applies their wanted state.
#include "app/controls.h"

#include <fmt/format.h>

#include "app/status_services.h"
#include "app/status_window.h"
#include "app/window_proc.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "core/utf.h"

namespace kvt {
namespace {

// Longest text read back from an edit field, in UTF-16 units.
constexpr int kEditTextMaxChars = 2047;
// The carriage return that WM_CHAR carries for the Enter key.
constexpr WPARAM kEnterChar = 13;

// Windows calls a window procedure without any argument for our setting, so the setting is a
// template argument: each field gets a function of its own with the plain WNDPROC signature.
template <IntEditParameter& Key>
LRESULT lf_intProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return intEditProc(Key, hwnd, message, wParam, lParam);
}

template <StringEditParameter& Key>
LRESULT lf_stringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return stringEditProc(Key, hwnd, message, wParam, lParam);
}

// The fields' own procedures, each calling the procedure of its kind with its setting.
constexpr WNDPROC lf_allInstallPathEditProc = lf_stringProc<g_allInstallPath>;
constexpr WNDPROC lf_blockCallsignEditProc = lf_stringProc<g_blockCallsign>;
constexpr WNDPROC lf_callsign2ObjectIdEditProc = lf_stringProc<g_callsign2ObjectId>;
constexpr WNDPROC lf_destinationEditProc = lf_stringProc<g_destination>;
constexpr WNDPROC lf_lateralRangeEditProc = lf_intProc<g_lateralRange>;
constexpr WNDPROC lf_matchingDepthEditProc = lf_intProc<g_matchingDepth>;
constexpr WNDPROC lf_parkingPercentageEditProc = lf_intProc<g_parkingPercentage>;
constexpr WNDPROC lf_airportRangeEditProc = lf_intProc<g_airportRange>;
constexpr WNDPROC lf_airportHeightEditProc = lf_intProc<g_airportHeight>;
constexpr WNDPROC lf_autoRangeAboveHeightEditProc = lf_intProc<g_autoRangeAboveHeight>;
constexpr WNDPROC lf_customMaxParkEditProc = lf_intProc<g_customMaxPark>;
constexpr WNDPROC lf_maxLiveEditProc = lf_intProc<g_maxLive>;

// A check box needs no procedure of its own: its clicks reach the parent window as WM_COMMAND.
constexpr ControlPlacement lf_box(CheckBoxParameter& key, int x) {
  return {ControlKind::CheckBox, &key, &key, x, kCheckBoxSize, nullptr};
}
constexpr ControlPlacement lf_intEdit(IntEditParameter& key, int x, int width, WNDPROC proc) {
  return {ControlKind::IntEdit, &key, &key, x, width, proc};
}
constexpr ControlPlacement lf_textEdit(StringEditParameter& key, int x, int width, WNDPROC proc) {
  return {ControlKind::TextEdit, &key, &key, x, width, proc};
}
constexpr ControlPlacement lf_button(ButtonControl& button, int x, int width) {
  return {ControlKind::Button, &button, &button, x, width, nullptr};
}

// This table drives creation, refresh and the lookup of a clicked box. The kind of an entry must
// match the real class of its control, because the code casts by kind without a check. Only x and
// the width stand here; the height on the window comes from the control's own y, which is why
// several entries can share x = 5.
const std::array<ControlPlacement, 40> g_placements = {{
    lf_box(g_msfs2020, 5),
    lf_textEdit(g_allInstallPath, 111, 1200, lf_allInstallPathEditProc),  // clipped by the window
    lf_box(g_scanLiveries, 5),
    lf_box(g_ligAutomatic, 217),
    lf_box(g_ligPrioritize, 323),
    lf_box(g_suppressStub, 430),
    lf_box(g_logKey, 652),
    lf_box(g_alwaysOnTop, 748),
    lf_box(g_scanAirports, 5),
    lf_box(g_navLightsWhileParked, 652),
    lf_box(g_learnSoft, 748),
    lf_intEdit(g_matchingDepth, 217, 24, lf_matchingDepthEditProc),
    lf_box(g_lightAircraft, 323),
    lf_box(g_helicopters, 430),
    lf_box(g_highPerfAircraft, 536),
    lf_box(g_aerowinx, 652),
    lf_box(g_guidChanges, 748),
    lf_intEdit(g_lateralRange, 217, 34, lf_lateralRangeEditProc),
    lf_box(g_autoRange, 323),
    lf_intEdit(g_autoRangeAboveHeight, 455, 50, lf_autoRangeAboveHeightEditProc),
    lf_box(g_callsignObjectIds, 748),
    lf_box(g_collisionUserGnd, 217),
    lf_box(g_collisionUserAir, 323),
    lf_box(g_collisionLiveParkedGnd, 430),
    lf_textEdit(g_blockCallsign, 217, 100, lf_blockCallsignEditProc),
    lf_button(g_unblockButton, 323, 70),
    lf_textEdit(g_callsign2ObjectId, 475, 100, lf_callsign2ObjectIdEditProc),
    lf_intEdit(g_customMaxPark, 353, 34, lf_customMaxParkEditProc),
    lf_intEdit(g_maxLive, 601, 34, lf_maxLiveEditProc),
    lf_textEdit(g_destination, 217, 50, lf_destinationEditProc),
    lf_intEdit(g_airportRange, 353, 34, lf_airportRangeEditProc),
    lf_intEdit(g_airportHeight, 566, 50, lf_airportHeightEditProc),
    lf_box(g_parkFake, 5),
    lf_box(g_week, 71),
    lf_box(g_parkSoft, 151),
    lf_intEdit(g_parkingPercentage, 323, 34, lf_parkingPercentageEditProc),
    lf_box(g_initialLoadOnly, 430),
    {ControlKind::FloatEdit, &g_maxFitFl, &g_maxFitFl, 566, 24, lf_maxFitFlEditProc},
    lf_button(g_reReadButton, 758, 90),
    lf_button(g_flushStaticButton, 758, 90),
}};

// For a child window CreateWindowExW takes the control id in the menu argument. The same id comes
// back in the low word of WM_COMMAND, where lf_onCommand reads it.
HMENU lf_menuOf(const ParameterControl& control) {
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(control.controlId));
}

void lf_createCheckBox(CheckBoxParameter& key, HWND parent, HINSTANCE instance, int x) {
  const HWND box = CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, x, key.y + kCheckBoxDrop,
                                   kCheckBoxSize, kCheckBoxSize, parent, lf_menuOf(key), instance, nullptr);
  key.hwnd.store(box);
  // Finds the box through its parent and id, so it works only once the box exists with the id from
  // lf_menuOf.
  CheckDlgButton(parent, key.controlId, key.value() ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(box, key.enabledWanted() ? TRUE : FALSE);
}

void lf_createButton(ButtonControl& button, HWND parent, HINSTANCE instance, int x, int width) {
  const std::u16string caption = gf_utf8ToUtf16(button.name);
  const HWND handle = CreateWindowExW(0, u"button", caption.c_str(), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, x,
                                      button.y, width, kButtonHeight, parent, lf_menuOf(button), instance, nullptr);
  button.hwnd.store(handle);
  EnableWindow(handle, button.enabledWanted() ? TRUE : FALSE);
}

// Creates the field and puts proc in front of the system's edit procedure. IntEdit, FloatEdit and
// TextEdit all come through here and differ only in proc; the text is not set here.
void lf_createEdit(ParameterControl& control, HWND parent, HINSTANCE instance, int x, int width, WNDPROC proc) {
  const HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, x, control.y, width,
                                    kEditHeight, parent, lf_menuOf(control), instance, nullptr);
  control.hwnd.store(edit);
  const LONG_PTR previous = SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  // Kept for gf_passToPreviousProc. Without it the messages would end in DefWindowProcW and the
  // field would no longer take typing.
  control.previousProc.store(reinterpret_cast<void*>(previous));
  EnableWindow(edit, control.enabledWanted() ? TRUE : FALSE);
}

void lf_setEditTextOf(const ParameterControl& control, const std::string& text) {
  const HWND edit = gf_controlHandle(control);
  if (edit == nullptr) return;  // no window yet (or a key without a field, such as MAX_FIT)
  // A text that cannot be converted is logged and the field keeps what it showed; the exception
  // must not leave through a window procedure.
  try {
    SetWindowTextW(edit, gf_utf8ToUtf16(text).c_str());
  } catch (const std::exception& e) {
    gf_logLine(e.what());
  }
}

// Writes the key's current value into its control: the check mark or the edit text.
void lf_showValue(const ControlPlacement& p) {
  switch (p.kind) {
    case ControlKind::CheckBox: {
      const HWND box = gf_controlHandle(*p.control);
      const bool on = static_cast<CheckBoxParameter&>(*p.control).value();
      // BM_SETCHECK sends no BN_CLICKED, so showing a value does not run the action of a click in
      // lf_onCommand.
      if (box != nullptr) SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    }
    case ControlKind::IntEdit:
      lf_setEditTextOf(*p.control, fmt::format("{}", static_cast<IntEditParameter&>(*p.control).value()));
      break;
    case ControlKind::FloatEdit:
      lf_setEditTextOf(*p.control, gf_formatNumber(static_cast<FloatEditParameter&>(*p.control).value()));
      break;
    case ControlKind::TextEdit:
      lf_setEditTextOf(*p.control, static_cast<StringEditParameter&>(*p.control).value());
      break;
    case ControlKind::Button: break;  // a caption never changes
  }
}

// Applies one control's wanted state; true when it changed anything.
bool lf_applyState(const ControlPlacement& p) {
  const HWND handle = gf_controlHandle(*p.control);
  // Leaves before takeShown(), so a mark set while the control does not exist stays pending until
  // lf_onCreate applies it.
  if (handle == nullptr) return false;
  bool changed = false;
  const bool enabled = p.control->enabledWanted();
  // Compared with the real state of the window, so an unchanged control is not touched and causes
  // no repaint. IsWindowEnabled returns any nonzero value for true, hence the test against FALSE
  // before comparing with a bool.
  if ((IsWindowEnabled(handle) != FALSE) != enabled) {
    EnableWindow(handle, enabled ? TRUE : FALSE);
    changed = true;
  }
  switch (p.control->takeShown()) {
    case ParameterControl::Shown::asIs: break;
    case ParameterControl::Shown::value:
      lf_showValue(p);
      changed = true;
      break;
    case ParameterControl::Shown::blank:
      if (p.kind == ControlKind::CheckBox || p.kind == ControlKind::Button) break;  // no text to empty
      lf_setEditTextOf(*p.control, "");
      changed = true;
      break;
  }
  return changed;
}

// Matches by address, so it finds the very control object of the table; null for a control that
// has no entry.
const ControlPlacement* lf_placementOf(const ParameterControl& control) {
  for (const ControlPlacement& p : g_placements)
    if (p.control == &control) return &p;
  return nullptr;
}

// Lets code that knows only ControlSink ask for a refresh: it posts a message to the window
// instead of touching the controls itself.
class StatusWindowControlSink final : public ControlSink {
 public:
  bool requestRefresh() override { return gf_postToWindow(kControlsRefreshMessage); }
};

}  // namespace

const std::array<ControlPlacement, 40>& gf_controlPlacements() { return g_placements; }

bool gf_isEnterKey(UINT message, WPARAM wParam) { return message == WM_CHAR && wParam == kEnterChar; }

// For the fields' own procedures: hands on a message they do not use up. With no stored procedure
// yet, the system default answers.
LRESULT gf_passToPreviousProc(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(reinterpret_cast<LONG_PTR>(control.previousProc.load()));
  if (previous == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

HWND gf_controlHandle(const ParameterControl& control) { return static_cast<HWND>(control.hwnd.load()); }

// Records the wish as well as applying it. With EnableWindow alone, the next lf_applyState would
// find a difference from the wanted state and undo it. Before the window exists only the wish is
// kept, and the create functions apply it.
void gf_enableControlWindow(ParameterControl& control, bool enabled) {
  control.wantEnabled(enabled);
  const HWND handle = gf_controlHandle(control);
  if (handle != nullptr) EnableWindow(handle, enabled ? TRUE : FALSE);
}

// Writes the current value at once. Taking the pending mark first keeps the next refresh from
// writing the field a second time, or from blanking it after a request that is now outdated.
void gf_showFieldNow(ParameterControl& control) {
  control.takeShown();
  if (const ControlPlacement* p = lf_placementOf(control)) lf_showValue(*p);
  gf_repaintControls();
}

void gf_applyControlStates() {
  gf_takeControlsRefresh();  // first: a change from now on asks again
  bool changed = false;
  // lf_applyState stands left of the || on purpose: the other way round, the first change would
  // short-circuit the rest and the remaining controls would not be updated.
  for (const ControlPlacement& p : g_placements) changed = lf_applyState(p) || changed;
  if (changed) gf_repaintControls();
}

std::shared_ptr<ControlSink> gf_makeControlSink() { return std::make_shared<StatusWindowControlSink>(); }

// Shows a text that need not be the setting's value. The pending mark is dropped, since the next
// refresh would otherwise replace this text with the value or with a blank.
void gf_setEditText(ParameterControl& control, const std::string& text) {
  control.takeShown();
  lf_setEditTextOf(control, text);
}

// Returns the field's text as UTF-8. An empty result can mean an empty field, a missing control or
// a failed conversion, which only the log tells apart.
std::string lf_getEditText(const ParameterControl& control) {
  const HWND edit = gf_controlHandle(control);
  if (edit == nullptr) return {};
  char16_t buffer[kEditTextMaxChars + 1] = {};
  // The size passed counts the terminating null, so at most 2047 units are read and longer text is
  // cut. The returned length leaves the null out, and is 0 for an empty field.
  const int length = GetWindowTextW(edit, buffer, kEditTextMaxChars + 1);
  try {
    return gf_trim(gf_utf16ToUtf8(std::u16string_view(buffer, static_cast<std::size_t>(length))));
  } catch (const std::exception& e) {
    gf_logLine(e.what());
    return {};
  }
}

// Builds the controls when the window is created, in table order. All of them are created before
// any pending state is applied in the second loop.
void lf_onCreate(HWND hwnd, const CREATESTRUCTW* create) {
  const HINSTANCE instance = create != nullptr ? create->hInstance : nullptr;
  for (const ControlPlacement& p : g_placements) {
    switch (p.kind) {
      case ControlKind::CheckBox:
        lf_createCheckBox(static_cast<CheckBoxParameter&>(*p.control), hwnd, instance, p.x);
        break;
      case ControlKind::Button:
        lf_createButton(static_cast<ButtonControl&>(*p.control), hwnd, instance, p.x, p.width);
        break;
      case ControlKind::IntEdit:
      case ControlKind::FloatEdit:
      // The procedure comes from the table entry, so a new edit field needs one there; check boxes
      // and buttons carry null.
      case ControlKind::TextEdit: lf_createEdit(*p.control, hwnd, instance, p.x, p.width, p.editProc); break;
    }
  }
  // What was marked before the window existed is shown from the start.
  for (const ControlPlacement& p : g_placements) lf_applyState(p);
  // The results of lf_applyState are not needed above, because the whole controls area is redrawn
  // here in any case.
  InvalidateRect(hwnd, &controlsRect, TRUE);
}

}  // namespace kvt
