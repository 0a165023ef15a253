/*
 * Checks how a request to stop the program and a request to repaint reach whoever is installed to
 * receive them. A stop goes to the installed handler or, without one, to the default, which
 * records the reason and delay in process-wide state. Repaint requests go to the installed sink,
 * which writes them down here. Flags, handler and sink outlive a test, so each test clears what it
 * set.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "core/ui_seam.h"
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
  // Six reasons are named; 6 and -1 lie just outside them and throw.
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
  // The handler refers to the local list, so it must be gone before the test ends.
  gf_setStopHandler({});
  EXPECT_EQ(requests,
            (std::vector<std::pair<ExitReason, int>>{{ExitReason::UserClosedSim, 1}, {ExitReason::SimWasClosed, 0}}));
  // The installed handler takes the place of the default, so the stop flag stays unset.
  EXPECT_FALSE(g_stopping.load());
}

class RecordingSink : public UiSink {
 public:
  void requestRepaint(UiArea area) override { calls.push_back("repaint " + std::to_string(static_cast<int>(area))); }
  std::vector<std::string> calls;
};

TEST(UiSeam, InstalledSinkReceivesRepaintRequests) {
  auto sink = std::make_shared<RecordingSink>();
  gf_setUiSink(sink);
  gf_repaintStatus();
  gf_repaintControls();
  gf_repaintAirport();
  gf_repaintMessage();
  gf_setUiSink(nullptr);
  // With the sink removed this request goes nowhere: the list below still has four entries.
  gf_repaintStatus();
  EXPECT_EQ(sink->calls, (std::vector<std::string>{"repaint 0", "repaint 1", "repaint 2", "repaint 3"}));
}

}  // namespace
}  // namespace kvt
