// The kestrove program: the status window with the built-in simulator stand-in.
#include "app/entry.h"
#include "platform/simconnect/sim_world_desktop.h"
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
    // The simulator on this machine: the simulated one, in real time, answering as MSFS 2020.
    const auto simulator = gf_startDesktopSimWorld(SimGeneration::Msfs2020);
    const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, u"", SW_SHOWNORMAL);
    gf_endDownloads();
    return code;
}
