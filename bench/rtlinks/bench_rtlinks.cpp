// The traffic reader's hot paths: the field split and the parse of one line, lines handled per second
// on one core, and how many datagrams the reader loses when a loopback sender keeps up a steady rate
// (RealTraffic's busiest areas send about 20 000 a second).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "links/traffic_line.h"
#include "links/traffic_queue.h"
#include "tools/rtpeer/rt_peer.h"

namespace {

using namespace kvt;

constexpr double kNow = 1710000100.0;
// Lines in the parse mix: most in range and airborne, some out of range, some with a field error.
constexpr int kMixLines = 1000;

std::vector<std::string> lf_mix() {
  std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.30, 4.76, kMixLines, 1710000000.0);
  for (int i = 0; i < kMixLines; i += 5) {
    lines[static_cast<std::size_t>(i)] = rtpeer::TrafficLine().set(2, "60.0").text();  // out of range
  }
  for (int i = 1; i < kMixLines; i += 10) {
    lines[static_cast<std::size_t>(i)] = rtpeer::TrafficLine().set(8, "null").text();  // field error
  }
  return lines;
}

// The reader's own field split of a traffic line (the parse below starts from it).
void BM_SplitTrafficLine(benchmark::State& state) {
  const std::vector<std::string> lines = lf_mix();
  std::vector<std::string_view> fields;
  fields.reserve(kTrafficFieldRoom);
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    gf_splitTrafficFields(lines[i], fields);
    benchmark::DoNotOptimize(fields.data());
    bytes += static_cast<std::int64_t>(lines[i].size());
    i = (i + 1) % lines.size();
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitTrafficLine);

// Splitting and parsing alone: the cost of one line without the queue.
void BM_ParseTrafficLine(benchmark::State& state) {
  const std::vector<std::string> lines = lf_mix();
  TrafficFilter filter;
  filter.userLatitude = 52.30;
  filter.userLongitude = 4.76;
  filter.lateralRangeNm = 100;
  std::vector<std::string_view> fields;
  fields.reserve(kTrafficFieldRoom);
  TrafficReport report;
  double clock = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    gf_splitTrafficFields(lines[i], fields);
    benchmark::DoNotOptimize(gf_parseTrafficLine(fields, filter, kNow, clock, nullptr, report));
    i = (i + 1) % lines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTrafficLine);

// The reader's whole handler: snapshot, parse, and the queue append (emptied now and then).
void BM_TrafficReaderLine(benchmark::State& state) {
  const std::vector<std::string> lines = lf_mix();
  gf_setClock([] { return static_cast<std::int64_t>(kNow); });
  g_lateralRangeNm = 100.0;
  g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
  gf_setTrafficQueueEnabled(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    g_trafficReader.handleText(lines[i]);
    if (++i == lines.size()) {
      i = 0;
      const std::lock_guard lock(g_trafficQueueMutex);
      g_trafficQueue.clear();
    }
  }
  gf_setTrafficQueueEnabled(false);
  {
    const std::lock_guard lock(g_trafficQueueMutex);
    g_trafficQueue.clear();
  }
  gf_setClock({});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrafficReaderLine)->Arg(0)->Arg(1)->ArgNames({"queue"});

// How long the sender keeps its rate up, and how long the reader may take for what is still queued.
constexpr std::chrono::seconds kIntakeSeconds{2};
constexpr std::chrono::milliseconds kDrainQuiet{100};
constexpr std::chrono::milliseconds kDrainLimit{1000};

// How often the stand-in for the AI engine takes the traffic queue out, as the engine's tick does.
constexpr std::chrono::milliseconds kEngineTakeEvery{10};

// A loopback sender keeps up state.range(0) datagrams a second for kIntakeSeconds (paced on the
// steady clock, not in bursts) into the reader with its traffic queue open, as in the program, while
// a stand-in for the engine takes the queue out every tick under its lock; the counters give the rate
// actually sent, the datagrams the reader took, how many were lost, and the reports dropped at the
// queue's cap.
void BM_ReaderIntake(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  gf_setClock([] { return static_cast<std::int64_t>(kNow); });
  g_lateralRangeNm = 100.0;
  g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
  gf_resetLiveTraffic();
  gf_setTrafficQueueEnabled(true);
  const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
  const std::uint64_t queuedBefore = g_trafficReader.reportsQueued.load();
  std::atomic<bool> engineDone{false};
  std::thread engine([&] {
    while (!engineDone.load()) {
      std::deque<TrafficReport> taken;
      {
        const std::lock_guard lock(g_trafficQueueMutex);
        taken.swap(g_trafficQueue);
      }
      std::this_thread::sleep_for(kEngineTakeEvery);
    }
  });
  auto reader = std::async(std::launch::async, [] {
    gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost});
  });
  while (g_trafficReader.boundPort() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::uint16_t port = g_trafficReader.boundPort();
  const std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.30, 4.76, kMixLines, 1710000000.0);
  rtpeer::UdpSender sender;
  std::int64_t sent = 0;
  std::int64_t taken = 0;
  double sendingSeconds = 0.0;
  for (auto _ : state) {
    const std::int32_t before = g_trafficReader.datagramCount;
    std::int64_t sentNow = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kIntakeSeconds;
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
      const auto due = static_cast<std::int64_t>(std::chrono::duration<double>(now - start).count() * rate);
      while (sentNow < due) {
        sender.send(lines[static_cast<std::size_t>(sentNow) % lines.size()], port);
        ++sentNow;
      }
    }
    sendingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // What the reader still has queued: wait until the count has not moved for a while.
    std::int32_t seen = g_trafficReader.datagramCount;
    auto lastMove = std::chrono::steady_clock::now();
    const auto drainEnd = lastMove + kDrainLimit;
    while (std::chrono::steady_clock::now() - lastMove < kDrainQuiet && std::chrono::steady_clock::now() < drainEnd) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (const std::int32_t c = g_trafficReader.datagramCount; c != seen) {
        seen = c;
        lastMove = std::chrono::steady_clock::now();
      }
    }
    sent += sentNow;
    taken += g_trafficReader.datagramCount - before;
  }
  engineDone = true;
  engine.join();
  g_trafficReader.requestStop();
  reader.wait();
  gf_setTrafficQueueEnabled(false);
  {
    const std::lock_guard lock(g_trafficQueueMutex);
    g_trafficQueue.clear();
  }
  state.counters["queued"] = static_cast<double>(g_trafficReader.reportsQueued.load() - queuedBefore);
  state.counters["dropped"] = static_cast<double>(g_trafficQueueOverflow.load() - droppedBefore);
  gf_resetLiveTraffic();
  gf_setClock({});
  state.counters["sent_per_s"] = static_cast<double>(sent) / sendingSeconds;
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["taken"] = static_cast<double>(taken);
  state.counters["lost"] = static_cast<double>(sent - taken);
  state.counters["lost_pct"] = sent > 0 ? 100.0 * static_cast<double>(sent - taken) / static_cast<double>(sent) : 0.0;
}
BENCHMARK(BM_ReaderIntake)
    ->Arg(20000)
    ->Arg(50000)
    ->ArgNames({"per_s"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
