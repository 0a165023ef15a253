/*
 * Checks the random helpers and the limit on concurrently running workers. The random tests copy
 * the thread's engine before a call and compare it afterwards, which shows both what was drawn and
 * whether anything was drawn. The worker tests set the process-wide slot counters directly, then
 * watch them while workers are held at a gate or a stop is requested. They leave the random key on
 * and the running count at 0.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/random.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/workers.h"

namespace kvt {
namespace {

TEST(RandomChoices, RandomOffIsRepeatable) {
  g_randomKey.assign(false);
  gf_seedThreadRandom(1);
  std::mt19937 before = gf_threadRandom();
  for (std::int64_t n : {0, 1, 2, 10, 1000}) EXPECT_EQ(gf_randomIndex(n), 0);
  std::vector<std::string> items = {"a", "b", "c", "d"};
  gf_shuffle(items);
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(gf_threadRandom(), before);  // nothing drawn
  double varied = gf_randomVariation(100, 10);
  EXPECT_TRUE(varied == 90.0 || varied == 110.0);
  EXPECT_NE(gf_threadRandom(), before);  // the variation draws anyway
  g_randomKey.assign(true);
}

TEST(RandomChoices, RandomOnDrawsFromTheThreadEngine) {
  g_randomKey.assign(true);
  gf_seedThreadRandom(42);
  std::mt19937 copy = gf_threadRandom();
  // The copy was taken before the call, so its next number is the one the call draws.
  EXPECT_EQ(gf_randomIndex(7), static_cast<std::int64_t>(copy() % 7));
  std::mt19937 before = gf_threadRandom();
  EXPECT_EQ(gf_randomIndex(1), 0);
  EXPECT_EQ(gf_randomIndex(0), 0);
  EXPECT_EQ(gf_threadRandom(), before);  // n < 2 draws nothing
  for (int i = 0; i < 200; ++i) {
    auto index = gf_randomIndex(3);
    ASSERT_TRUE(index >= 0 && index < 3);
  }
  std::vector<std::string> items = {"a", "b", "c", "d", "e"};
  gf_shuffle(items);
  // The shuffled order depends on the engine; sorting shows only that no item was lost or doubled.
  std::vector<std::string> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  // A variation of zero or less returns the value unchanged.
  const std::pair<double, double> unchanged[] = {{100, 0}, {100, -5}};
  for (const auto& [a, b] : unchanged) EXPECT_EQ(gf_randomVariation(a, b), a);
  gf_seedThreadRandom(5);
  std::mt19937 next = gf_threadRandom();
  EXPECT_EQ(gf_randomVariation(100, 10), next() % 2 == 0 ? 110.0 : 90.0);
}

TEST(RandomChoices, EachThreadHasItsOwnEngine) {
  gf_seedThreadRandom(3);
  std::uint32_t here = static_cast<std::uint32_t>(gf_threadRandom()());
  std::uint32_t there = 0;
  const std::mt19937* mainEngine = &g_random;
  const std::mt19937* otherEngine = nullptr;
  std::thread([&] {
    gf_seedThreadRandom(3);
    there = static_cast<std::uint32_t>(g_random());
    // Only the address is kept for comparison; the engine itself is gone once its thread has
    // ended.
    otherEngine = &g_random;
  }).join();
  EXPECT_EQ(here, there);
  // g_random is the calling thread's engine, never another thread's.
  EXPECT_EQ(mainEngine, &gf_threadRandom());
  EXPECT_NE(mainEngine, otherEngine);

  // A fixed seed reaches engines of threads started later.
  gf_setFixedRandomSeed(11);
  // Setting the seed restarts the calling thread's engine too, so both threads draw the same first
  // number.
  std::uint32_t first = static_cast<std::uint32_t>(gf_threadRandom()());
  std::uint32_t onNewThread = 0;
  std::thread([&] { onNewThread = static_cast<std::uint32_t>(gf_threadRandom()()); }).join();
  gf_clearFixedRandomSeed();
  EXPECT_EQ(onNewThread, first);
}

// A gate the test opens to let the workers end.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(m_mutex);
    // The predicate lets a worker pass at once if the gate is already open, and sends it back to
    // waiting after a spurious wake-up.
    m_cv.wait(lock, [this] { return m_open; });
  }
  void open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

TEST(WorkerSlots, LimitHoldsWithManyWorkers) {
  constexpr int kWorkers = 40;
  g_maxWorkers.store(4);
  g_runningWorkers.store(0);
  std::atomic<int> running{0}, peak{0}, finished{0};
  Gate gate;
  ScanWorkers pool;
  // Starting blocks while all slots are taken, so the fifth start would hang the test before it
  // could open the gate; hence a thread of its own.
  std::thread driver([&] {
    for (int i = 0; i < kWorkers; ++i) {
      ASSERT_TRUE(pool.start([&, i] {
        int now = running.fetch_add(1) + 1;
        int seen = peak.load();
        // A failed exchange reloads seen, so the loop ends once the peak is at least now, whoever
        // raised it.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
        if (i < 4) gate.wait();  // the first four hold their slots until the gate opens
        running.fetch_sub(1);
        finished.fetch_add(1);
        // Workers 0, 7, 14, 21, 28 and 35 throw, after they have counted themselves as finished.
        if (i % 7 == 0) throw std::runtime_error("a failing file");  // still frees its slot
      }));
    }
  });
  // While the first four wait, no fifth worker starts.
  while (running.load() < 4) std::this_thread::yield();
  // Gives a fifth worker time to start, should the limit not hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(finished.load(), 0);
  EXPECT_EQ(g_runningWorkers.load(), 4);
  gate.open();
  // The driver is joined first, so that all 40 workers have been started before the wait for their
  // end.
  driver.join();
  pool.waitForAll();
  EXPECT_EQ(finished.load(), kWorkers);
  EXPECT_LE(peak.load(), 4);
  EXPECT_EQ(g_runningWorkers.load(), 0);
}

TEST(WorkerSlots, StopEndsTheWaitAndStartsNoMoreWork) {
  g_maxWorkers.store(1);
  // One slot, counted as taken though no worker runs: start can only return once the stop flag is
  // set.
  g_runningWorkers.store(1);  // every slot taken
  std::atomic<bool> ran{false};
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_stopping.store(true);
  });
  ScanWorkers pool;
  EXPECT_FALSE(pool.start([&] { ran.store(true); }));
  stopper.join();
  EXPECT_FALSE(ran.load());
  g_stopping.store(false);
  g_runningWorkers.store(0);
  gf_initWorkerSlots();
  EXPECT_GE(g_maxWorkers.load(), 1);
  EXPECT_EQ(g_runningWorkers.load(), 0);
}

}  // namespace
}  // namespace kvt
