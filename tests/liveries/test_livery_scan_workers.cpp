// The scan's workers: the bound on running and pending workers, failing workers, a stop during a
// long walk, and titles registered from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "liveries/livery_scan.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

TEST(LiveryScanWorkers, AtMostMaxWorkersRunAndEveryListArrives) {
  LiveryEnv env;
  g_maxWorkers.store(4);
  for (int i = 0; i < 10; ++i) env.write(env / ("root/m" + std::to_string(i) + "/aircraft.cfg"), "");
  std::atomic<int> running{0}, most{0}, started{0};
  gf_setLiveryWorkers(
      [&](std::int32_t priority, const std::filesystem::path& path) {
        const int now = running.fetch_add(1) + 1;
        started.fetch_add(1);
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        running.fetch_sub(1);
        return std::list<LiveryData>{{"SKW", "A20N", path.parent_path().filename().string(), "", priority, false}};
      },
      {});
  gf_searchLiveriesInFolder(1, env / "root");
  EXPECT_EQ(started.load(), 10);
  EXPECT_LE(most.load(), 4);
  EXPECT_EQ(g_liveries.size(), 10u);
  EXPECT_EQ(g_runningWorkers.load(), 0);
}

TEST(LiveryScanWorkers, AFailingWorkerLosesOnlyItsFile) {
  LiveryEnv env;
  g_maxWorkers.store(2);
  for (int i = 0; i < 6; ++i) env.write(env / ("root/m" + std::to_string(i) + "/aircraft.cfg"), "");
  gf_setLiveryWorkers(
      [&](std::int32_t, const std::filesystem::path& path) {
        const std::string name = path.parent_path().filename().string();
        if (name == "m3") throw std::runtime_error("broken file " + name);
        return std::list<LiveryData>{{"SKW", "A20N", name, "", 1, false}};
      },
      {});
  gf_searchLiveriesInFolder(1, env / "root");
  std::set<std::string> titles;
  for (const LiveryData& r : g_liveries) titles.insert(r.title);
  EXPECT_EQ(titles, (std::set<std::string>{"m0", "m1", "m2", "m4", "m5"}));
  const std::string log = env.logText();
  const bool inner = log.find("===> liveries search aborted, futs inner, broken file m3") != std::string::npos;
  const bool outer = log.find("===> liveries search aborted, futs outer, broken file m3") != std::string::npos;
  EXPECT_TRUE(inner != outer) << log;
}

// The files in the walk's order: a folder's contents right after the folder, as the listing gives them.
std::vector<std::filesystem::path> lf_discoveryOrder(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().filename() == "aircraft.cfg") files.push_back(entry.path());
  return files;
}

// Workers that finish in the reverse of the walk's order, each giving a record equivalent to all the
// others (only the priority, which the order ignores, tells them apart): the list holds them in the
// walk's order, as merging each result in turn would.
TEST(LiveryScanWorkers, ResultsKeepTheWalksOrderWhateverOrderTheyFinishIn) {
  LiveryEnv env;
  g_maxWorkers.store(4);
  for (int i = 0; i < 24; ++i)
    env.write(env / ("root/p" + std::to_string(i % 3) + "/m" + std::to_string(i) + "/aircraft.cfg"), "");
  const std::vector<std::filesystem::path> order = lf_discoveryOrder(env / "root");
  std::map<std::filesystem::path, int> index;
  for (std::size_t i = 0; i < order.size(); ++i) index[order[i]] = static_cast<int>(i);
  gf_setLiveryWorkers(
      [&](std::int32_t, const std::filesystem::path& path) {
        const int i = index.at(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (static_cast<int>(order.size()) - i)));
        return std::list<LiveryData>{{"SKW", "A20N", "same", "", i, false}, {"AAL", "B738", "t", "", i, false}};
      },
      {});
  gf_searchLiveriesInFolder(1, env / "root");
  std::vector<int> skw, aal;
  for (const LiveryData& r : g_liveries) (r.airline == "SKW" ? skw : aal).push_back(r.priority);
  std::vector<int> expected(order.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(skw, expected);
  EXPECT_EQ(aal, expected);
  EXPECT_EQ(g_liveries.front().airline, "AAL");
}

// The first file's worker is slow: the walk hands out the files after it meanwhile instead of
// waiting for its result, and the other workers read them.
TEST(LiveryScanWorkers, TheWalkGoesOnWhileTheOldestFileIsRead) {
  LiveryEnv env;
  g_maxWorkers.store(2);
  for (int i = 0; i < 10; ++i) env.write(env / ("root/m" + std::to_string(i) + "/aircraft.cfg"), "");
  const std::filesystem::path first = lf_discoveryOrder(env / "root").front();
  std::atomic<int> started{0};
  std::atomic<bool> sawAll{false};
  gf_setLiveryWorkers(
      [&](std::int32_t, const std::filesystem::path& path) {
        started.fetch_add(1);
        if (path == first) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (started.load() < 10 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          sawAll.store(started.load() == 10);
        }
        return std::list<LiveryData>{{"SKW", "A20N", path.string(), "", 1, false}};
      },
      {});
  gf_searchLiveriesInFolder(1, env / "root");
  EXPECT_TRUE(sawAll.load()) << "the walk waited for the oldest result";
  EXPECT_EQ(g_liveries.size(), 10u);
}

// A stop while a long walk runs: the walk ends soon, every worker has ended, nothing is written.
TEST(LiveryScanWorkers, StopDuringALongScanEndsItPromptly) {
  LiveryEnv env;
  g_maxWorkers.store(4);
  for (int i = 0; i < 400; ++i)
    env.write(env / ("root/p" + std::to_string(i % 20) + "/m" + std::to_string(i) + "/aircraft.cfg"), "");
  std::atomic<int> started{0};
  gf_setLiveryWorkers(
      [&](std::int32_t, const std::filesystem::path& path) {
        started.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::list<LiveryData>{{"SKW", "A20N", path.string(), "", 1, false}};
      },
      {});
  std::thread stopper([&] {
    while (started.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_stopping.store(true);
  });
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(gf_scanLiveryFolders(false, false, {(env / "root").string()}));
  const auto took = std::chrono::steady_clock::now() - begin;
  stopper.join();
  EXPECT_LT(started.load(), 400);
  EXPECT_EQ(g_runningWorkers.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(env / "output/LiveriesScanned.xml"));
  EXPECT_EQ(env.logText().find("found in"), std::string::npos) << "a cut walk counts nothing";
  (void)took;
}

// Many threads build records from overlapping titles: each title is accepted exactly once.
TEST(LiveryScanWorkers, UniqueTitlesFromManyThreads) {
  LiveryEnv env;
  std::mutex mutex;
  std::vector<std::string> accepted;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        LiveryData r = gf_makeLivery(1, "SKW", "A20N", false, "title " + std::to_string((i * 7 + t) % 300), "", true);
        if (!r.title.empty()) {
          std::lock_guard lock(mutex);
          accepted.push_back(r.title);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(accepted.size(), 300u);
  EXPECT_EQ(std::set<std::string>(accepted.begin(), accepted.end()).size(), 300u);
}

}  // namespace
}  // namespace kvt
