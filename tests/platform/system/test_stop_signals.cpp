// The stop signals taken by a waiting thread: each one handed to the callback, nothing lost that
// came before the watcher, nothing taken after it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/stop_signals.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;

// Generous bound for a signal to travel to the callback.
constexpr auto kDelivery = 10s;

// The signals the callback saw, in order.
class Recorder {
 public:
  StopSignalWatcher::Callback callback() {
    return [this](int signal) {
      std::lock_guard lock(m_mutex);
      m_signals.push_back(signal);
      m_changed.notify_all();
    };
  }
  bool waitForCount(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kDelivery, [&] { return m_signals.size() >= count; });
  }
  std::vector<int> signals() {
    std::lock_guard lock(m_mutex);
    return m_signals;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int> m_signals;
};

bool lf_pending(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

// The test thread blocks the signals before any watcher thread starts, as the entry does; what
// a test leaves pending is taken before the mask is lifted again.
class StopSignalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gf_blockStopSignals()); }
  void TearDown() override {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) > 0) {}
    gf_unblockStopSignals();
  }
};

TEST_F(StopSignalTest, EachSignalReachesTheCallbackInOrder) {
  struct Case {
    int signal;
    const char* name;
  };
  const Case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  Recorder recorder;
  StopSignalWatcher watcher(recorder.callback());
  std::vector<int> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(gf_stopSignalName(c.signal), c.name);
    ASSERT_EQ(kill(getpid(), c.signal), 0);
    expected.push_back(c.signal);
    // One at a time: two pending signals of one kind would arrive as one.
    ASSERT_TRUE(recorder.waitForCount(expected.size())) << c.name << " was not taken";
  }
  EXPECT_EQ(recorder.signals(), expected);
}

TEST_F(StopSignalTest, SignalThatCameBeforeTheWatcherIsTakenWhenItStarts) {
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(lf_pending(SIGTERM));
  Recorder recorder;
  StopSignalWatcher watcher(recorder.callback());
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_EQ(recorder.signals(), std::vector<int>{SIGTERM});
  EXPECT_FALSE(lf_pending(SIGTERM));
}

TEST_F(StopSignalTest, EndsWithoutASignalAndTakesNoneAfterwards) {
  Recorder recorder;
  { StopSignalWatcher watcher(recorder.callback()); }
  // The thread has ended: a later signal stays pending and nobody is called.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(lf_pending(SIGINT));
  EXPECT_TRUE(recorder.signals().empty());
  // A new watcher takes it.
  StopSignalWatcher again(recorder.callback());
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_EQ(recorder.signals(), std::vector<int>{SIGINT});
}

}  // namespace
}  // namespace kvt
