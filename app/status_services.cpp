// The status window's services for the other threads of a run.
#include "app/status_services.h"

#include "app/status_window.h"
#include "app/window_neighbours.h"
#include "core/message_line.h"
#include "core/ui_seam.h"

namespace kvt {

// Passes changes from other threads to the window. The link and indicator setters store their flag
// before they request the repaint, so the resulting paint reads the new value.
void gf_clearEdit(ParameterControl& edit) { gf_refreshControl(edit, ParameterControl::Shown::blank); }

void gf_setTopmost(bool topmost) {
  const HWND main = g_hwndMain.load();
  if (main != nullptr) SetWindowPos(main, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void gf_setRtLinkUp(bool up) {
  g_rtLinkUp = up;
  gf_repaintStatus();
}

void gf_setSimLinkUp(bool up) {
  g_simLinkUp = up;
  gf_repaintStatus();
}

void gf_showRtIndicator() {
  g_rtIndicatorOff = false;
  gf_repaintStatus();
}

void gf_resetWindowState() {
  gf_resetDisplayValues();
  gf_resetMessageLine();
}

bool gf_postToWindow(unsigned message) {
  const HWND main = g_hwndMain.load();
  // PostMessageW returns without waiting, so true means the message was queued, not that it was
  // handled.
  return main != nullptr && PostMessageW(main, message, 0, 0) != FALSE;
}

}  // namespace kvt
