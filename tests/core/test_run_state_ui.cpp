#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "core/ui_seam.h"
#include "tests/support/captured_log.h"
#include "tests/support/run_flags.h"

namespace kvt {
namespace {

TEST(RunState, ExitReasonNames) {
  const std::pair<ExitReason, const char*> cases[] = {
      {ExitReason::NotYetSet, "NOT_YET_SET"},
      {ExitReason::SimWasClosed, "SIM WAS CLOSED"},
      {ExitReason::Restart, "RESTART"},
      {ExitReason::RestartIpp, "RESTART_IPP"},
      {ExitReason::UserClosedSim, "USER CLOSED SIM"},
      {ExitReason::SystemError, "SYSTEM ERROR"},
  };
  for (const auto& [reason, name] : cases) EXPECT_EQ(gf_exitReasonName(reason), name);
  EXPECT_THROW(gf_exitReasonName(static_cast<ExitReason>(6)), std::out_of_range);
  EXPECT_THROW(gf_exitReasonName(static_cast<ExitReason>(-1)), std::out_of_range);
}

TEST(RunState, DefaultStopTakesTheFirstRequestOnly) {
  test::gf_resetRunFlags();
  gf_stop(ExitReason::Restart, 45);
  gf_stop(ExitReason::SystemError, 0);
  EXPECT_TRUE(g_stopping.load());
  EXPECT_TRUE(gf_stopRequested());
  EXPECT_EQ(g_exitReason.load(), ExitReason::Restart);
  EXPECT_EQ(gf_lastStopDelay(), 45);
  test::gf_resetRunFlags();
}

TEST(RunState, InstalledHandlerReceivesRequests) {
  std::vector<std::pair<ExitReason, int>> requests;
  gf_setStopHandler([&](ExitReason reason, int delay) { requests.emplace_back(reason, delay); });
  gf_stop(ExitReason::UserClosedSim, 1);
  gf_stop(ExitReason::SimWasClosed, 0);
  gf_setStopHandler({});
  EXPECT_EQ(requests,
            (std::vector<std::pair<ExitReason, int>>{{ExitReason::UserClosedSim, 1}, {ExitReason::SimWasClosed, 0}}));
  EXPECT_FALSE(g_stopping.load());
}

TEST(UiSeam, DefaultSinkOnlyLogs) {
  test::CapturedLog log;
  gf_showMessage("shown and logged", true);
  gf_showMessage("shown only", false);
  gf_showMessage("", true);
  gf_showError("bad thing");
  gf_clearMessage();
  gf_repaintStatus();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"shown and logged", "Error bad thing"}));
}

class RecordingSink : public UiSink {
 public:
  void showMessage(std::string_view text, bool logged) override {
    calls.push_back("message " + std::string(text) + (logged ? " +log" : ""));
  }
  void showError(std::string_view text) override { calls.push_back("error " + std::string(text)); }
  void clearMessage() override { calls.push_back("clear"); }
  void requestRepaint(UiArea area) override { calls.push_back("repaint " + std::to_string(static_cast<int>(area))); }
  std::vector<std::string> calls;
};

TEST(UiSeam, InstalledSinkReceivesEverything) {
  auto sink = std::make_shared<RecordingSink>();
  gf_setUiSink(sink);
  gf_showMessage("hello", true);
  gf_showError("oops");
  gf_clearMessage();
  gf_repaintStatus();
  gf_repaintControls();
  gf_repaintAirport();
  gf_repaintMessage();
  gf_setUiSink(nullptr);
  gf_showMessage("after", false);
  EXPECT_EQ(sink->calls, (std::vector<std::string>{"message hello +log", "error oops", "clear", "repaint 0",
                                                   "repaint 1", "repaint 2", "repaint 3"}));
}

}  // namespace
}  // namespace kvt
