// Creation of the status window's controls, their handles, and the control sink.
#include "app/controls.h"

#include <fmt/format.h>

#include "app/status_window.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "core/utf.h"

namespace kvt {
namespace {

// Longest text read back from an edit field, in UTF-16 units.
constexpr int kEditTextMaxChars = 2047;
constexpr WPARAM kEnterChar = 13;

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

HMENU lf_menuOf(const ParameterControl& control) {
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(control.controlId));
}

void lf_createCheckBox(CheckBoxParameter& key, HWND parent, HINSTANCE instance, int x) {
  const HWND box = CreateWindowExW(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, x, key.y + kCheckBoxDrop,
                                   kCheckBoxSize, kCheckBoxSize, parent, lf_menuOf(key), instance, nullptr);
  key.hwnd.store(box);
  CheckDlgButton(parent, key.controlId, key.value() ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(box, TRUE);
}

void lf_createButton(ButtonControl& button, HWND parent, HINSTANCE instance, int x, int width) {
  const std::u16string caption = gf_utf8ToUtf16(button.name);
  const HWND handle = CreateWindowExW(0, u"button", caption.c_str(), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, x,
                                      button.y, width, kButtonHeight, parent, lf_menuOf(button), instance, nullptr);
  button.hwnd.store(handle);
  EnableWindow(handle, FALSE);
}

void lf_createEdit(ParameterControl& control, HWND parent, HINSTANCE instance, int x, int width, WNDPROC proc) {
  const HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, x, control.y, width,
                                    kEditHeight, parent, lf_menuOf(control), instance, nullptr);
  control.hwnd.store(edit);
  const LONG_PTR previous = SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  control.previousProc.store(reinterpret_cast<void*>(previous));
  EnableWindow(edit, FALSE);
}

void lf_setEditTextOf(const ParameterControl& control, const std::string& text) {
  const HWND edit = gf_controlHandle(control);
  if (edit == nullptr) return;  // no window yet (or a key without a field, such as MAX_FIT)
  try {
    SetWindowTextW(edit, gf_utf8ToUtf16(text).c_str());
  } catch (const std::exception& e) {
    gf_logLine(e.what());
  }
}

class StatusWindowControlSink final : public ControlSink {
 public:
  void setCheck(CheckBoxParameter& key) override {
    const HWND box = gf_controlHandle(key);
    if (box != nullptr) SendMessageW(box, BM_SETCHECK, key.value() ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  void showInt(IntEditParameter& key) override {
    lf_setEditTextOf(key, fmt::format("{}", key.value()));
    gf_repaintControls();
  }
  void showFloat(FloatEditParameter& key) override {
    lf_setEditTextOf(key, gf_formatNumber(key.value()));
    gf_repaintControls();
  }
  void showString(StringEditParameter& key) override {
    lf_setEditTextOf(key, key.value());
    gf_repaintControls();
  }
  void enableControl(ParameterControl& control, bool enabled) override { gf_enableControlWindow(control, enabled); }
};

}  // namespace

const std::array<ControlPlacement, 40>& gf_controlPlacements() { return g_placements; }

bool gf_isEnterKey(UINT message, WPARAM wParam) { return message == WM_CHAR && wParam == kEnterChar; }

LRESULT gf_passToPreviousProc(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(reinterpret_cast<LONG_PTR>(control.previousProc.load()));
  if (previous == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

HWND gf_controlHandle(const ParameterControl& control) { return static_cast<HWND>(control.hwnd.load()); }

void gf_enableControlWindow(const ParameterControl& control, bool enabled) {
  const HWND handle = gf_controlHandle(control);
  if (handle != nullptr) EnableWindow(handle, enabled ? TRUE : FALSE);
}

std::shared_ptr<ControlSink> gf_makeControlSink() { return std::make_shared<StatusWindowControlSink>(); }

void gf_setEditText(const ParameterControl& control, const std::string& text) { lf_setEditTextOf(control, text); }

std::string lf_getEditText(const ParameterControl& control) {
  const HWND edit = gf_controlHandle(control);
  if (edit == nullptr) return {};
  char16_t buffer[kEditTextMaxChars + 1] = {};
  const int length = GetWindowTextW(edit, buffer, kEditTextMaxChars + 1);
  try {
    return gf_trim(gf_utf16ToUtf8(std::u16string_view(buffer, static_cast<std::size_t>(length))));
  } catch (const std::exception& e) {
    gf_logLine(e.what());
    return {};
  }
}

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
      case ControlKind::TextEdit: lf_createEdit(*p.control, hwnd, instance, p.x, p.width, p.editProc); break;
    }
  }
  InvalidateRect(hwnd, &controlsRect, TRUE);
}

}  // namespace kvt
