// The window procedure: the single dispatcher of the status window's messages.
#include "app/window_proc.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <system_error>

#include "app/commands.h"
#include "app/controls.h"
#include "app/run.h"
#include "app/startup.h"
#include "app/status_window.h"
#include "core/log.h"
#include "core/message_line.h"
#include "core/run_state.h"
#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "platform/system/stop_signals.h"

namespace kvt {

std::atomic<HWND> g_hwndWndProc{nullptr};

namespace {

std::mutex g_hookMutex;  // guards the two hooks below (set by tests, read by the GUI thread)
std::function<void(const RunServices&)> g_startUpBody;
std::function<void()> g_exitObserver;

std::function<void(const RunServices&)> lf_startUpBody() {
  const std::lock_guard lock(g_hookMutex);
  if (g_startUpBody) return g_startUpBody;
  return [](const RunServices& services) { lf_startUpKSTV(services); };
}

void lf_onStart() {
  try {
    // A new run in place of the last one; its run thread is the start-up thread.
    gf_beginRun(lf_startUpBody());
  } catch (const std::system_error& e) {
    // Without its start-up thread the program cannot work: say so and end in order.
    gf_showError(fmt::format("cannot start the start-up thread: {}", e.what()));
    gf_stop(ExitReason::SystemError, 0);
  }
}

// Exit: keep the window position, write the closing time, close the log and end the loop.
void lf_onExit(HWND hwnd) {
  RECT rect{};
  const HWND main = g_hwndMain.load() != nullptr ? g_hwndMain.load() : hwnd;
  GetWindowRect(main, &rect);
  const int previousX = g_mainWindowX.value();
  const int previousY = g_mainWindowY.value();
  g_mainWindowX.setValue(rect.left);
  g_mainWindowY.setValue(rect.top);
  lf_keepWindowPosition(previousX, previousY);

  std::function<void()> observer;
  {
    const std::lock_guard lock(g_hookMutex);
    observer = g_exitObserver;
  }
  if (observer) observer();

  gf_logLine(gf_asciiTime(std::time(nullptr)));
  gf_closeLogFile();
  PostQuitMessage(0);
}

}  // namespace

void gf_setStartUpBody(std::function<void(const RunServices&)> body) {
  const std::lock_guard lock(g_hookMutex);
  g_startUpBody = std::move(body);
}

void gf_setExitObserver(std::function<void()> observer) {
  const std::lock_guard lock(g_hookMutex);
  g_exitObserver = std::move(observer);
}

LRESULT lf_wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_hwndWndProc.store(hwnd);
  switch (message) {
    case WM_CREATE: lf_onCreate(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lParam)); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      lf_paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      gf_showMessage(fmt::format("Close window button clicked, closing {} ...", "Kestrove"), false);
      gf_stop(ExitReason::UserClosedSim, 0);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_COMMAND:
      if (lf_onCommand(hwnd, wParam)) return 0;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC controlDc = reinterpret_cast<HDC>(wParam);
      SetBkMode(controlDc, OPAQUE);
      SetBkColor(controlDc, kLightBlue);
      return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case kStopSignalMessage:
      // One line for the stop the signal starts; a signal while a stop runs changes nothing.
      if (!gf_stopRequested())
        gf_showMessageOrSayIt(
            fmt::format("{} received, closing {} ...", gf_stopSignalName(static_cast<int>(wParam)), "Kestrove"), false);
      gf_stop(ExitReason::UserClosedSim, 0);
      return 0;
    case kStartMessage: lf_onStart(); return 0;
    case kExitMessage: lf_onExit(hwnd); return 0;
    case kControlsRefreshMessage: gf_applyControlStates(); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace kvt
