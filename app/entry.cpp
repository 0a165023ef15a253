// The process entry and the GUI thread's message loop.
#include "app/entry.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/run.h"
#include "app/run_services.h"
#include "app/status_window.h"
#include "app/stop.h"
#include "app/window_proc.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/system/stop_signals.h"
#include "platform/system/winsys.h"

namespace kvt {
namespace {

// The product name and icon resources, and the room the name is read into (UTF-16 units).
constexpr UINT kProductNameResource = 101;
constexpr int kProductNameBufferChars = 100;
constexpr WORD kIconResource = 100;

// The exit code of a run that ended in a failure (a stop with SYSTEM ERROR, a failed stop).
constexpr int kFailedRunExitCode = 1;

// The message loop's code, or the failure code when the run that ended was a failure.
int lf_exitCode(int loopCode) {
  if (loopCode != 0) return loopCode;
  const bool failed = g_exitReason.load() == ExitReason::SystemError || gf_stopFailed();
  return failed ? kFailedRunExitCode : 0;
}

bool lf_registerClass(HINSTANCE instance, const char16_t* className) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = lf_wndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  return RegisterClassExW(&wc) != 0;
}

// An interrupt (Ctrl+C) or a termination request ends the program as the window's close button
// does: the main window gets the stop-signal message, which requests the stop. Runs on the signal
// watcher's thread; posting is all it does, so a signal during a stop changes nothing.
void lf_closeOnStopSignal(int signal) {
  gf_logLine(fmt::format("{} received", gf_stopSignalName(signal)));
  if (const HWND main = g_hwndMain.load()) PostMessageW(main, kStopSignalMessage, static_cast<WPARAM>(signal), 0);
}

// The stop signals' watcher for the life of the message loop. When it cannot start, the signals
// are unblocked again, so that they still end the process.
std::optional<StopSignalWatcher> lf_watchStopSignals() {
  try {
    return std::optional<StopSignalWatcher>(std::in_place, &lf_closeOnStopSignal);
  } catch (const std::system_error& e) {
    gf_logMarkedLine(fmt::format("stop signals are not watched: {}", e.what()));
    gf_unblockStopSignals();
    return std::nullopt;
  }
}

}  // namespace

std::string lf_mustRunFromFolderText(std::string_view formatText) {
  return fmt::format(fmt::runtime(formatText), "Kestrove", "Kestrove");
}

std::u16string gf_registerStatusWindowClass(HINSTANCE instance) {
  gf_registerStringResource(kProductNameResource, u"Kestrove");
  char16_t title[kProductNameBufferChars] = {};
  LoadStringW(instance, kProductNameResource, title, kProductNameBufferChars);
  lf_registerClass(instance, title);
  return title;
}

int lf_runGui(HINSTANCE instance) {
  const std::u16string title = gf_registerStatusWindowClass(instance);

  if (!initInstance(instance, title.c_str())) {
    gf_logLine("initInstance failed");
    return 0;
  }
  // Without a window on a screen, an error that waits for the user is read on the terminal.
  gf_echoMessageLineToTerminal(!gf_windowBackendIsX11());

  const std::filesystem::path dataFolder = gf_dataFolder();
  std::error_code ec;
  if (!std::filesystem::exists(dataFolder, ec)) {
    // The desktop's per-user folder may itself be missing on a fresh account.
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) {
      // Settings and flight plans live there: the program cannot run without it.
      gf_logMarkedLine(fmt::format("cannot create {}: {}", dataFolder.string(), ec.message()));
      std::fprintf(stderr, "Kestrove: cannot create %s: %s\n", dataFolder.string().c_str(), ec.message().c_str());
      return 1;
    }
  }

  if (const HWND main = g_hwndMain.load()) PostMessageW(main, kStartMessage, 0, 0);

  MSG msg{};
  {
    // Ended with the loop: a signal after it stays pending until the process leaves.
    const std::optional<StopSignalWatcher> stopSignals = lf_watchStopSignals();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!TranslateAcceleratorW(msg.hwnd, nullptr, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // The loop has ended: nothing may post to the window any more; give its resources back.
  if (const HWND main = g_hwndMain.exchange(nullptr)) DestroyWindow(main);
  return static_cast<int>(msg.wParam);
}

int wWinMain(HINSTANCE instance, HINSTANCE, const char16_t*, int) {
  // The handle stays open for the life of the process; only its existence matters.
  static const win32::HANDLE instanceMutex = win32::CreateMutexW(nullptr, FALSE, u"Local\\$Kestrove$");
  (void)instanceMutex;
  if (win32::GetLastError() == win32::ERROR_ALREADY_EXISTS) {
    // The log belongs to the copy that runs: the terminal is the only place to say why.
    std::fputs("Kestrove: another copy of Kestrove is already running\n", stderr);
    return -1;
  }

  try {
    gf_openLogFile();
  } catch (const std::exception& e) {
    // No window exists yet: the terminal is the only place to say why the program ends.
    std::fprintf(stderr, "Kestrove: %s\n", e.what());
    return 1;
  }

  // The program's own services behind the run, and the stop thread as the stop handler.
  gf_bindProgramServices();
  gf_installStopHandler();
  const int code = lf_exitCode(lf_runGui(instance));
  // Every thread ends before the objects it uses are destroyed: the stop thread (which posted the
  // exit), then the run's threads, joined in reverse order of their start.
  gf_joinStopThread();
  gf_endRun();
  return code;
}

}  // namespace kvt
