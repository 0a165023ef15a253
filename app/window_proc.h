#pragma once
// The window procedure of the status window and what it hands its messages to.
// Runs only on the GUI thread.
#include <atomic>
#include <functional>

#include "platform/window/winapi.h"

namespace kvt {

struct RunServices;

// The program's own messages (no parameters): start or restart, and exit.
inline constexpr UINT kStartMessage = WM_APP + 1;
inline constexpr UINT kExitMessage = WM_APP + 2;
// A stop signal (SIGINT, SIGTERM; its number in wParam) taken by the entry: the program closes as at
// the close button, and the message line names the signal.
inline constexpr UINT kStopSignalMessage = WM_APP + 3;
// The controls' wanted state changed (core/parameter.h): the window applies it to its controls.
inline constexpr UINT kControlsRefreshMessage = WM_APP + 4;

// The window handle lf_wndProc was last called with (written first on every call). The controls
// are also reachable through their own handles; this one is kept for the handlers that look a
// control up by id.
extern std::atomic<HWND> g_hwndWndProc;

LRESULT lf_wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The body the start message runs on the run thread of a new run, with the run's services: the
// start-up sequence. Tests replace it (nullptr restores the start-up sequence); only while no start
// message is being handled.
void gf_setStartUpBody(std::function<void(const RunServices&)> body);

// Called by the exit message after the window position is saved and before the log is closed;
// tests use it to see the exit. Empty by default.
void gf_setExitObserver(std::function<void()> observer);

}  // namespace kvt
