// Creation of the status window and its position on screen.
#include "app/status_window.h"

#include <pugixml.hpp>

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

void lf_readWindowPosition() {
    pugi::xml_document doc;
    if (!doc.load_file(gf_parametersPath().c_str())) return;  // the defaults stay
    g_mainWindowX.read(doc, false);
    g_mainWindowY.read(doc, false);
    lf_resetWhenAtLimit(g_mainWindowX);
    lf_resetWhenAtLimit(g_mainWindowY);
}

}  // namespace

bool initInstance(HINSTANCE instance, const char16_t* className) {
    // The message line and the controls are shown by this window from now on.
    gf_setUiSink(gf_makeStatusWindowSink());
    gf_setControlSink(gf_makeControlSink());

    gf_createPaintTools();
    lf_readWindowPosition();
    const HWND hwnd = CreateWindowExW(0, className, className, WS_CAPTION | WS_SYSMENU, g_mainWindowX.value(),
                                      g_mainWindowY.value(), kWindowWidth, kWindowHeight, nullptr, nullptr, instance,
                                      nullptr);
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
