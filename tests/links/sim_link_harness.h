#pragma once
// A test harness around the SimConnect thread and the simulated simulator in stepped mode: the
// thread procedure runs on the test's own thread, and every pause it makes is one step of the
// test's script (one simulator frame per dispatch pause), so a run is deterministic and fast.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "links/sim_connection.h"
#include "links/sim_handle.h"
#include "links/sim_ids.h"
#include "links/sim_link.h"
#include "links/sim_link_state.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "platform/simconnect/sim_world.h"
#include "tests/support/files.h"
#include "tests/support/recording_ui.h"
#include "tests/support/run_flags.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

struct StopRequest {
  ExitReason reason;
  int delay;
};

class SimLinkHarness : public ::testing::Test {
 protected:
  explicit SimLinkHarness(SimWorldConfig config = {}) : world(config) {}

  void SetUp() override {
    gf_openLogFileAt(temp.path() / "Log.txt");
    ui = std::make_shared<RecordingUi>();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    gf_resetRunFlags();
    gf_setStopHandler([this](ExitReason reason, int delay) {
      if (g_stopping.exchange(true)) return;  // one stop at a time, as the program's own
      stops.push_back({reason, delay});
    });
    g_msfs2020.assign(true);
    gf_resetSimLink();
    gf_reserveSimQueues();
    gf_installSimWorld(&world);
    gf_setSimPause([this](std::chrono::milliseconds ms) { onPause(ms); });
  }

  void TearDown() override {
    EXPECT_TRUE(world.violations().empty()) << "first: " << (world.violations().empty() ? "" : world.violations()[0]);
    gf_setSimPause({});
    gf_installSimWorld(nullptr);
    gf_setStopHandler({});
    gf_setUiSink(nullptr);
    gf_resetRunFlags();
    gf_setUserAircraftServices({});
    gf_resetSimLink();
    gf_closeLogFile();
  }

  // Runs the SimConnect thread's procedure until the script stops it (or maxSteps pass).
  void run(int maxSteps = 10000) {
    m_maxSteps = maxSteps;
    SimClient(m_stop.get_token());
  }
  void stop() { m_stop.request_stop(); }
  // A fresh token for a further run in the same test.
  void resetStop() { m_stop = std::stop_source(); }

  // The script: called once per dispatch pause, after the simulator advanced by one frame.
  std::function<void(int step)> script;
  // Before the simulator is up: called once per open retry.
  std::function<void(int retry)> onRetry;

  std::string log() {
    gf_flushLog();
    return gf_readFile(temp.path() / "Log.txt");
  }

  // The main loop's side: the aircraft in range, asked through the link.
  void requestAircraftInRange() {
    constexpr std::uint32_t kRadiusMetres = 20 * 1852;
    ASSERT_EQ(gf_simLink().send(RequestAircraftInRange{kRadiusMetres}), SimSent::Sent);
  }
  // Results taken so far, in order.
  std::vector<SimResult> takeResults() {
    std::vector<SimResult> now;
    gf_simLink().takeResults(now);
    results.insert(results.end(), now.begin(), now.end());
    return now;
  }
  // The results of one kind taken so far, in order.
  template <class Kind>
  std::vector<Kind> resultsOf() const {
    std::vector<Kind> out;
    for (const SimResult& r : results) {
      if (const Kind* k = std::get_if<Kind>(&r)) out.push_back(*k);
    }
    return out;
  }

  TempDir temp;
  SimWorld world;
  std::shared_ptr<RecordingUi> ui;
  std::vector<StopRequest> stops;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<SimResult> results;
  int retries = 0;
  int steps = 0;

 private:
  void onPause(std::chrono::milliseconds ms) {
    pauses.push_back(ms);
    if (ms == kSimOpenRetry) {
      if (onRetry) onRetry(++retries);
      if (retries > m_maxSteps) stop();
      return;
    }
    world.advanceFrames(1);
    if (script) script(++steps);
    if (steps >= m_maxSteps) stop();
  }

  std::stop_source m_stop;
  int m_maxSteps = 10000;
};

}  // namespace kvt::test
