// The kestrove program: the status window with the simulator behind the simulator link.
#include "airports/airport_sources.h"
#include "airports/off_loop_work.h"
#include "airports/offline_learning.h"
#include "app/entry.h"
#include "core/log.h"
#include "core/ui_seam.h"
#include "platform/simconnect/sim_host.h"
#include "platform/system/stop_signals.h"
#include "platform/window/winapi.h"
#include "refdata/download.h"

int main() {
  using namespace kvt;
  // Ctrl+C and SIGTERM become a stop through the window, taken by one watching thread: blocked
  // here, before any thread starts, so that every thread inherits the mask.
  gf_blockStopSignals();
  // libcurl's global set-up and the download server's address, before any thread starts.
  gf_initDownloads();
  // A simulator library the program cannot use is shown as an error on the message line (and logged).
  gf_setSimLibraryReporter([](const std::string& text, bool problem) {
    if (problem) {
      gf_showError(text);
    } else {
      gf_logLine(text);
    }
  });
  const auto simulator = gf_startSimHost();
  const int code = wWinMain(win32::GetModuleHandleW(nullptr), nullptr, u"", win32::SW_SHOWNORMAL);
  // The copies for offline learning and the transfers from the airport archive run on threads of
  // their own; a stop ends them within about a second, and libcurl's global state outlives them.
  gf_waitForOfflineLearningCopies();
  gf_endArchiveTransfers();
  gf_endOffLoopWork();
  gf_endDownloads();
  return code;
}
