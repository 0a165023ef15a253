// Cost of repainting the program's own status window headless (its window procedure and paint: five
// areas, the grid, every label and value, and the forty child controls over it) with the texts of a
// running session filled in, and of repainting the message line alone (aim: well under 1 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "airports/park_airports.h"
#include "app/entry.h"
#include "app/status_message.h"
#include "core/message_line.h"
#include "app/status_window.h"
#include "app/window_proc.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/status_snapshot.h"
#include "core/ui_seam.h"
#include "links/rt_state.h"
#include "links/sim_link_state.h"
#include "platform/window/test_driver.h"

namespace kvt {
namespace {

// The status window as the start-up makes it, in a scratch program folder, showing a busy session.
class SessionWindow {
 public:
  SessionWindow() {
    m_folder = std::filesystem::temp_directory_path() / "kvt_bench_window";
    std::filesystem::create_directories(m_folder / "data");
    gf_setProgramFolder(m_folder);
    gf_setDataFolder(m_folder / "data");
    wintest::gf_resetAll();
    gf_resetAllParametersToDefaults();
    gf_resetDisplayValues();
    gf_setStartUpBody([](const RunServices&) {});
    const std::u16string title = gf_registerStatusWindowClass(nullptr);
    initInstance(nullptr, title.c_str());
    gf_setUiSink(gf_makeStatusWindowSink());
    gf_resetMessageLine();
    gf_setSimulatorText("MSFS 2020 connected");
    gf_setRtEditionText("RealTraffic 10.0.210 Professional");
    g_rtLinkUp = true;
    g_simLinkUp = true;
    g_trafficState = kReaderReceiving;
    g_weatherState = kReaderReceiving;
    g_qnhShown = 1019;
    g_parkAirport.assign("EHAM");
    gf_publishAirportPanel([](AirportPanel& panel) {
      panel.airportName = "Amsterdam Airport Schiphol";
      panel.publisher = "Asobo";
    });
    g_userStandText.assign("GATE D 7");
    g_parkedLiveShown = 42;
    g_parkedStaticShown = 118;
    gf_showMessage("The new MAX_LIVE is 120", false);
    wintest::gf_pump();
  }
  ~SessionWindow() {
    gf_setUiSink(nullptr);
    wintest::gf_resetAll();
    g_hwndMain = nullptr;
    gf_setStartUpBody(nullptr);
    gf_setProgramFolder(".");
    gf_setDataFolder({});
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  HWND main() const { return g_hwndMain.load(); }

 private:
  std::filesystem::path m_folder;
};

void BM_FullRepaint(benchmark::State& state) {
  SessionWindow window;
  for (auto _ : state) {
    InvalidateRect(window.main(), nullptr, TRUE);
    wintest::gf_pump();
  }
  state.counters["draw_calls"] = static_cast<double>(wintest::gf_lastPaint(window.main()).ops.size());
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_MessageLineRepaint(benchmark::State& state) {
  SessionWindow window;
  for (auto _ : state) {
    InvalidateRect(window.main(), &messageRect, TRUE);
    wintest::gf_pump();
  }
}
BENCHMARK(BM_MessageLineRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvt
