#pragma once
// A status window on the headless window layer, in a temporary program and data folder, with the
// settings at their defaults and every stop request recorded.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/status_message.h"
#include "core/message_line.h"
#include "app/status_window.h"
#include "app/window_neighbours.h"
#include "app/window_proc.h"
#include "app/window_requests.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "platform/window/test_driver.h"
#include "tests/support/recording_ui.h"
#include "tests/support/run_flags.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

struct StopRecord {
  ExitReason reason;
  int delay;
};

class StatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.path();
    std::filesystem::create_directories(m_folder / "data");
    gf_setProgramFolder(m_folder);
    gf_setDataFolder(m_folder / "data");
    wintest::gf_resetAll();
    gf_resetAllParametersToDefaults();
    gf_resetDisplayValues();
    lf_resetNeighbours();
    gf_setStopHandler([this](ExitReason reason, int delay) { m_stops.push_back({reason, delay}); });
    gf_setStartUpBody([](const RunServices&) {});
    g_hwndMain = nullptr;
    const std::u16string title = gf_registerStatusWindowClass(nullptr);
    ASSERT_TRUE(initInstance(nullptr, title.c_str()));
    // Everything goes on to the window's own sink; the recorder only watches.
    m_ui = std::make_shared<RecordingUi>(gf_makeStatusWindowSink());
    gf_setUiSink(m_ui);
    gf_resetMessageLine();
    wintest::gf_pump();
  }

  void TearDown() override {
    wintest::gf_resetAll();
    g_hwndMain = nullptr;
    gf_setUiSink(nullptr);
    gf_setControlSink(nullptr);
    gf_setStopHandler({});
    gf_setStartUpBody(nullptr);
    lf_resetNeighbours();
    gf_resetRunFlags();
    gf_setProgramFolder(".");
    gf_setDataFolder({});
  }

  static void lf_resetNeighbours() {
    g_parkAirport.assign("");
    g_reservedStand.assign("");
    g_rtTrafficWeek = 0;
    g_offlineLearningCopies = 0;
    for (auto* flag : {&g_parkingActive, &g_parameterChanged, &g_parkingBusy, &g_liveriesProcessed, &g_reReadRequest,
                       &g_flushStaticRequest, &g_blockCallsignRequest, &g_findCallsignRequest, &g_forgetNoMatchRequest,
                       &g_parkingRenewal, &g_navLightsRequest, &g_navLightsOn, &g_applyMaxLiveRequest,
                       &g_autoRangeRequest, &g_destinationRequest, &g_clearLiveryIndexesOnRestart, &g_autoRangeAt10})
      flag->store(false);
    g_rtAwaitingVersion = true;
    g_rtLinkUp = false;
    g_simLinkUp = false;
    g_simRunningShown = false;
    g_userModelKnown = true;
    g_trafficState = 3;
    g_weatherState = 3;
    g_qnhShown = 0;
    gf_setSimulatorText("");
    gf_setRtEditionText("");
    gf_resetUserAircraft();
    gf_setUserAircraftServices({});
    g_airports.clear();
    g_seconds = 0;
    g_userMaxLive = -1;
    g_manualLateralRange = 40;
    g_messageClock = 0;
  }

  HWND main() const { return g_hwndMain.load(); }

  // Repaints the whole window and returns the drawing calls of that paint.
  std::vector<wintest::DrawOp> paint() {
    InvalidateRect(main(), nullptr, TRUE);
    wintest::gf_pump();
    return wintest::gf_lastPaint(main()).ops;
  }

  // The value attribute of a key in parameters.xml; nullopt when the file or the key is missing.
  std::optional<std::string> savedValue(const std::string& key) const {
    pugi::xml_document doc;
    if (!doc.load_file(gf_parametersPath().c_str())) return std::nullopt;
    for (pugi::xml_node p : doc.child("parameters").children("parameter"))
      if (key == p.attribute("name").as_string()) return std::string(p.attribute("value").as_string());
    return std::nullopt;
  }

  std::string messageText() const { return gf_messageLine().message; }
  std::string errorText() const { return gf_messageLine().error; }

  // Every non-empty text shown on the message line, in order.
  std::vector<std::string> shown() const { return m_ui->shown(); }

  TempDir m_temp;
  std::filesystem::path m_folder;  // m_temp's folder
  std::vector<StopRecord> m_stops;
  std::shared_ptr<RecordingUi> m_ui;
};

// The text drawn at (x, y) in the paint, or nullptr.
inline const wintest::DrawOp* gf_textAt(const std::vector<wintest::DrawOp>& ops, int x, int y) {
  const wintest::DrawOp* found = nullptr;
  for (const wintest::DrawOp& op : ops)
    if (op.kind == wintest::DrawOp::Kind::text && op.from.x == x && op.from.y == y) found = &op;
  return found;
}

// The first text op with exactly this text, or nullptr.
inline const wintest::DrawOp* gf_findText(const std::vector<wintest::DrawOp>& ops, std::u16string_view text) {
  for (const wintest::DrawOp& op : ops)
    if (op.kind == wintest::DrawOp::Kind::text && op.text == text) return &op;
  return nullptr;
}

// The colour of the last fill of exactly this rectangle, or nullopt.
inline std::optional<COLORREF> gf_fillOf(const std::vector<wintest::DrawOp>& ops, const RECT& rect) {
  std::optional<COLORREF> colour;
  for (const wintest::DrawOp& op : ops)
    if (op.kind == wintest::DrawOp::Kind::fill && op.rect.left == rect.left && op.rect.top == rect.top &&
        op.rect.right == rect.right && op.rect.bottom == rect.bottom)
      colour = op.colour;
  return colour;
}

inline std::u16string gf_u16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace kvt::test
