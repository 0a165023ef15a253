#pragma once
// Clicks on the status window's check boxes and buttons (WM_COMMAND). Runs on the GUI thread.
#include "platform/window/winapi.h"

namespace kvt {

// Handles a click (BN_CLICKED) of one of the window's controls; false for any other id or
// notification. A click repaints the controls area, handled or not.
bool lf_onCommand(HWND hwnd, WPARAM wParam);

}  // namespace kvt
