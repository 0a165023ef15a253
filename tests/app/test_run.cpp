// The run's threads: who ends them, in which order, and what a stop does to a thread started late.
#include "app/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/run_services.h"
#include "core/run_state.h"
#include "tests/support/run_flags.h"
#include "tests/support/waiting.h"

namespace kvt::test {
namespace {

using namespace std::chrono_literals;

// Records which of the run's threads have left their bodies.
class EndOrder {
 public:
  void add(RunThread which) {
    const std::lock_guard lock(m_mutex);
    m_order.push_back(which);
  }
  std::vector<RunThread> order() const {
    const std::lock_guard lock(m_mutex);
    return m_order;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<RunThread> m_order;
};

// A body that runs until its stop is requested.
kvt::Run::Body lf_untilStopped(EndOrder& ends, RunThread which, std::atomic<int>& started) {
  return [&ends, which, &started](std::stop_token token) {
    ++started;
    while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
    ends.add(which);
  };
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { gf_resetRunFlags(); }
  void TearDown() override {
    gf_endRun();
    gf_programServices() = RunServices{};
    gf_resetRunFlags();
    while (gf_runThreadsRunning() > 0) gf_startUpBegun();
  }
};

TEST_F(RunTest, EndingTheRunStopsEveryThreadAndJoinsThemAllBeforeItReturns) {
  EndOrder ends;
  std::atomic<int> started{0};
  {
    kvt::Run run;
    for (const RunThread which : {RunThread::Main, RunThread::Sim, RunThread::Qnh, RunThread::Traffic})
      run.start(which, lf_untilStopped(ends, which, started));
    ASSERT_TRUE(gf_eventually([&] { return started.load() == 4; }));
    EXPECT_EQ(run.running(), 4);
    EXPECT_FALSE(run.ended(RunThread::Sim));
  }
  // Every body has returned once the run is gone: nothing of it runs on.
  EXPECT_EQ(ends.order().size(), 4u);
}

TEST_F(RunTest, AThreadStartedAfterTheStopStartsStopped) {
  kvt::Run run;
  run.requestStopAll();
  std::atomic<bool> sawStop{false};
  run.start(RunThread::Traffic, [&](std::stop_token token) { sawStop = token.stop_requested(); });
  ASSERT_TRUE(gf_eventually([&] { return run.ended(RunThread::Traffic); }));
  EXPECT_TRUE(sawStop.load()) << "a reader started late would outlive the stop";
  EXPECT_TRUE(run.joinEnded(RunThread::Traffic));
}

TEST_F(RunTest, OnlyThreadsThatHaveEndedAreJoinedByTheStop) {
  kvt::Run run;
  std::atomic<bool> release{false};
  run.start(RunThread::Sim, [&](std::stop_token) {
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  run.start(RunThread::Qnh, [](std::stop_token) {});
  ASSERT_TRUE(gf_eventually([&] { return run.ended(RunThread::Qnh); }));
  run.requestStopAll();
  run.joinAllEnded();  // returns at once: the link ignores its stop for now
  EXPECT_FALSE(run.ended(RunThread::Sim));
  EXPECT_FALSE(run.joinEnded(RunThread::Sim));
  EXPECT_EQ(run.running(), 1);
  EXPECT_TRUE(run.ended(RunThread::Main)) << "a thread never started counts as ended";
  release = true;
  ASSERT_TRUE(gf_eventually([&] { return run.ended(RunThread::Sim); }));
  EXPECT_TRUE(run.joinEnded(RunThread::Sim));
  EXPECT_EQ(run.running(), 0);
}

TEST_F(RunTest, ANewRunReplacesTheLastAndItsStartUpEndsAtTheRunsStop) {
  std::atomic<int> startUps{0};
  const auto startUp = [&](const RunServices&) {
    ++startUps;
    while (!gf_stopRequested()) std::this_thread::sleep_for(1ms);
  };
  gf_announceStartUp();
  EXPECT_EQ(gf_runThreadsRunning(), 1) << "an announced start-up counts before it begins";
  gf_beginRun(startUp);
  ASSERT_TRUE(gf_eventually([&] { return startUps.load() == 1; }));
  EXPECT_EQ(gf_runThreadsRunning(), 1) << "the announcement is taken back once the start-up has begun";
  const std::shared_ptr<kvt::Run> first = gf_currentRun();
  // The window ended without a stop: ending the run raises the stop flag, and the join returns.
  gf_endRun();
  EXPECT_TRUE(g_stopping.load());
  EXPECT_TRUE(first->ended(RunThread::Main));
  EXPECT_EQ(gf_currentRun(), nullptr);
  EXPECT_EQ(gf_runThreadsRunning(), 0);

  gf_resetRunFlags();
  gf_beginRun(startUp);
  ASSERT_TRUE(gf_eventually([&] { return startUps.load() == 2; }));
  EXPECT_NE(gf_currentRun(), first);
}

TEST_F(RunTest, ThreadsOfTheCurrentRunAreStartedAndStoppedThroughIt) {
  std::atomic<bool> stopSeen{false};
  gf_startRunThread(RunThread::Sim, [&](std::stop_token token) {
    while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
    stopSeen = true;
  });
  ASSERT_NE(gf_currentRun(), nullptr);
  EXPECT_EQ(gf_runThreadsRunning(), 1);
  gf_requestRunThreadStop(RunThread::Qnh);  // another thread's stop leaves this one running
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(stopSeen.load());
  gf_requestRunThreadStop(RunThread::Sim);
  ASSERT_TRUE(gf_eventually([&] { return stopSeen.load(); }));
  EXPECT_TRUE(gf_eventually([] { return gf_runThreadsRunning() == 0; }));
}

// A run calls the services it was made with: a change of the program's table reaches the next run,
// not the one going on, and a run's services stay usable by whoever still holds them after the run
// is replaced (a stop thread that posts the next start holds its run's).
TEST_F(RunTest, ARunKeepsTheServicesItWasMadeWith) {
  std::atomic<int> firstCalls{0};
  std::atomic<int> secondCalls{0};
  std::atomic<bool> callNow{false};
  std::atomic<int> started{0};
  const auto startUp = [&](const RunServices& s) {
    ++started;
    while (!callNow.load() && !gf_stopRequested()) std::this_thread::sleep_for(1ms);
    s.sendSimTime();
  };
  gf_programServices().sendSimTime = [&] { ++firstCalls; };
  gf_beginRun(startUp);
  ASSERT_TRUE(gf_eventually([&] { return started.load() == 1; }));
  const std::shared_ptr<const RunServices> held = gf_currentRunServices();
  ASSERT_EQ(held.get(), &gf_currentRun()->services());

  gf_programServices().sendSimTime = [&] { ++secondCalls; };
  callNow = true;
  ASSERT_TRUE(gf_eventually([&] { return firstCalls.load() == 1; }));
  EXPECT_EQ(secondCalls.load(), 0) << "the program's table changed under a running run";

  gf_beginRun(startUp);
  ASSERT_TRUE(gf_eventually([&] { return secondCalls.load() == 1; }));
  EXPECT_EQ(firstCalls.load(), 1);
  held->sendSimTime();  // the replaced run is gone; its services are not
  EXPECT_EQ(firstCalls.load(), 2);

  // Without a run, what the next run would be made with; a thread started without a run calls it too.
  gf_endRun();
  gf_programServices().sendSimTime = [&] { firstCalls += 10; };
  gf_currentRunServices()->sendSimTime();
  EXPECT_EQ(firstCalls.load(), 12);
  gf_startRunThread(RunThread::Sim, [](std::stop_token) {});
  gf_currentRun()->services().sendSimTime();
  EXPECT_EQ(firstCalls.load(), 22);
}

}  // namespace
}  // namespace kvt::test
