#pragma once
// What the start-up, the run step, the main loop and the stop ask of the status window. Every
// function may be called from any thread: it stores a value and requests a repaint, or posts.
#include <string>

#include "core/parameter.h"

namespace kvt {

// Empties an edit field at the window's next refresh of its controls.
void gf_clearEdit(ParameterControl& edit);
// Keeps the window above the others, or not, without moving it.
void gf_setTopmost(bool topmost);
void gf_setRtLinkUp(bool up);
void gf_setSimLinkUp(bool up);
// From the run step on, the RealTraffic box shows the state of the link instead of black.
void gf_showRtIndicator();
// The restart: display values, texts (except the object-id result) and the message line back to
// their start.
void gf_resetWindowState();
// Posts one of the program's messages (start, exit, controls refresh) to the window; false when there
// is none.
bool gf_postToWindow(unsigned message);

}  // namespace kvt
