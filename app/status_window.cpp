// Creation of the status window and its position on screen.
#include "app/status_window.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>

#include "app/controls.h"
#include "app/status_message.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"

namespace kvt {
namespace {

bool lf_atLimit(const IntParameter& key) { return key.value() == key.minimum || key.value() == key.maximum; }

// A coordinate stored at one of its limits is a window that was lost off screen: back to the default.
void lf_resetWhenAtLimit(IntParameter& key) {
  if (lf_atLimit(key)) key.setValue(key.defaultValue);
}

// How much of the window must lie on the screen for the user to reach it: this many pixels of its
// width, and of its caption's height (the strip the user drags it by).
constexpr int kReachableWidth = 40;
constexpr int kReachableCaption = 20;

int lf_clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// A stored position from another screen layout (a screen since removed, a smaller one) would open the
// window where nobody sees it: a coordinate that leaves too little of it on the screen takes its
// default, moved onto the screen when the screen is smaller than that; the other one stays.
void lf_bringOntoScreen() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return;  // no screen known: nothing to judge by
  const int x = g_mainWindowX.value();
  const int y = g_mainWindowY.value();
  const int seenWidth = std::min(x + kWindowWidth, left + width) - std::max(x, left);
  const bool captionOnScreen = y >= top - kReachableCaption && y <= top + height - kReachableCaption;
  if (seenWidth >= kReachableWidth && captionOnScreen) return;
  gf_logLine(fmt::format("window position {},{} is off the {}x{} screen, moved onto it", x, y, width, height));
  if (seenWidth < kReachableWidth)
    g_mainWindowX.setValue(lf_clamp(g_mainWindowX.defaultValue, left, std::max(left, left + width - kWindowWidth)));
  if (!captionOnScreen)
    g_mainWindowY.setValue(lf_clamp(g_mainWindowY.defaultValue, top, std::max(top, top + height - kWindowHeight)));
}

}  // namespace

void lf_readWindowPosition() {
  pugi::xml_document doc;
  if (!doc.load_file(gf_parametersPath().c_str())) return;  // the defaults stay
  g_mainWindowX.read(doc, false);
  g_mainWindowY.read(doc, false);
  lf_resetWhenAtLimit(g_mainWindowX);
  lf_resetWhenAtLimit(g_mainWindowY);
}

bool initInstance(HINSTANCE instance, const char16_t* className) {
  // The message line and the controls are shown by this window from now on.
  gf_setUiSink(gf_makeStatusWindowSink());
  gf_setControlSink(gf_makeControlSink());

  gf_createPaintTools();
  lf_readWindowPosition();
  lf_bringOntoScreen();
  const HWND hwnd =
      CreateWindowExW(0, className, className, WS_CAPTION | WS_SYSMENU, g_mainWindowX.value(), g_mainWindowY.value(),
                      kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return false;
  g_hwndMain.store(hwnd);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return UpdateWindow(hwnd) != FALSE;
}

void lf_keepWindowPosition(int previousX, int previousY) {
  if (lf_atLimit(g_mainWindowX)) g_mainWindowX.setValue(previousX);
  if (lf_atLimit(g_mainWindowY)) g_mainWindowY.setValue(previousY);
}

}  // namespace kvt
