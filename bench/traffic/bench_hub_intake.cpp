// A busy hub through the program's own intake in real time: 1,000 flights in the simulator, each
// reporting once a second, sent as RealTraffic datagrams over loopback to the real traffic reader
// thread, which parses them into the traffic queue; a main loop paced by the program's TickPacer runs
// the AI engine's tick every 10 ms. Beside it a bare loop on the same pacing does nothing, so the
// main loop's lateness can be read against what the machine gives any loop in the same run.
//
// Counters: reports dropped at the queue's cap (target 0) and datagrams lost on the way; report
// lateness (when a report is replayed against its time + the 30-s replay delay) at p99 and worst
// (target p99 <= 1 s); the tick at p99 and worst (target p99 <= 200 us), with the intake's share;
// the main loop's and the bare loop's lateness at p99 (ms).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop_pacer.h"
#include "app/run_clock.h"
#include "bench/traffic/tick_fleet.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "links/traffic_queue.h"
#include "tools/rtpeer/rt_peer.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace {

using namespace kvt;
using namespace kvt::bench;
using Clock = std::chrono::steady_clock;

constexpr double kHubLat = 47.45;
constexpr double kHubLon = 8.56;
constexpr double kField = 1400;
constexpr double kDelayS = kTrafficDelayTicks / 100.0;

double lf_seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double lf_percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Flight i: airborne 5 to 35 nm from the hub at 5,000 to 35,000 ft and 250 to 450 kt on a straight track.
struct Flight {
  double lat0, lon0, track, speed, altitude;
  GeoPoint at(double t) const {  // t: traffic seconds from the start of the run
    return gf_destinationPoint(GeoPoint{lat0, lon0}, track * kDegToRad, speed * (t + kDelayS) / 3600.0 * kFeetPerNm);
  }
};

Flight lf_flight(int i) {
  const double bearing = i * 137.5 * kDegToRad;
  const double nm = 5 + 30.0 * (i % 13) / 13.0;
  return Flight{kHubLat + nm * std::cos(bearing) / 60.0,
                kHubLon + nm * std::sin(bearing) / (60.0 * std::cos(kHubLat * kDegToRad)), (i * 53) % 360 * 1.0,
                250.0 + (i * 7) % 200, 5000.0 + 1000.0 * (i % 31)};
}

std::string lf_line(int i, const Flight& f, double t, double timestamp) {
  const GeoPoint p = f.at(t);
  const FlightIdentity id = gf_benchIdentity(i);
  rtpeer::TrafficLine line;
  line.set(1, std::to_string(20000 + i))
      .set(2, fmt::format("{:.6f}", p.lat))
      .set(3, fmt::format("{:.6f}", p.lon))
      .set(4, fmt::format("{:.0f}", f.altitude))
      .set(5, "0")
      .set(7, fmt::format("{:.1f}", f.track))
      .set(8, fmt::format("{:.1f}", f.speed))
      .set(9, id.callsign)
      .set(10, id.type)
      .set(11, id.registration)
      .set(12, "null")  // the fleet's records have no route: a route would change their liveries
      .set(13, "null")
      .set(14, fmt::format("{:.3f}", timestamp))
      .set(20, fmt::format("{:.0f}", f.speed))
      .set(23, "0")
      .set(25, fmt::format("{:.1f}", f.track == 0 ? 360.0 : f.track));
  return line.text();
}

// One report seen waiting in the traffic queue before a tick's intake.
struct Seen {
  double timestamp;
  std::int32_t dueTick;
  std::int32_t takenTick;
};

// argument 0: flights; argument 1: traffic seconds.
void BM_HubIntakeRealTime(benchmark::State& state) {
  const int flights = static_cast<int>(state.range(0));
  const double seconds = static_cast<double>(state.range(1));
  for (auto _ : state) {
    gf_startTickRun();
    g_lateralRangeNm = 100.0;
    g_trafficReader.setUserPosition(GeoPoint{kHubLat, kHubLon});
    gf_resetLiveTraffic();
    gf_setTrafficQueueEnabled(true);
    // The fleet in the simulator with the reports of the 30 s before the run queued, so that the
    // reader's first reports come due as the queued ones run out.
    std::vector<Flight> fleet;
    const std::int32_t firstTick = gf_now();
    for (int i = 0; i < flights; ++i) {
      fleet.push_back(lf_flight(i));
      std::vector<PositionReport> reports;
      for (int k = 0; k < static_cast<int>(kDelayS); ++k) {
        const GeoPoint p = fleet.back().at(k - kDelayS);
        reports.push_back(gf_benchReport(p.lat, p.lon, fleet.back().altitude, fleet.back().speed, fleet.back().track,
                                         firstTick + 50 + 100 * k, false, kField + 50));
      }
      liveAircraft.push_back(gf_benchAircraft(i, reports, LiveState::Airborne, fleet.back().altitude, kField));
    }
    gf_liveListChanged();

    auto reader = std::async(std::launch::async, [] {
      gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost});
    });
    while (g_trafficReader.boundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint16_t port = g_trafficReader.boundPort();
    const std::uint64_t droppedBefore = g_trafficQueueOverflow.load();
    const std::int32_t datagramsBefore = g_trafficReader.datagramCount.load();
    const double base = static_cast<double>(gf_nowSeconds());

    std::atomic<bool> done{false};
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(20);
    // The sender: line n (flight n % flights of second n / flights) at its own time, evenly spread.
    std::int64_t sent = 0;
    std::thread sender([&] {
      rtpeer::UdpSender udp;
      const auto total = static_cast<std::int64_t>(seconds * flights);
      for (std::int64_t n = 0; n < total; ++n) {
        const double t = static_cast<double>(n) / flights;
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
        const int i = static_cast<int>(n % flights);
        udp.send(lf_line(i, fleet[static_cast<std::size_t>(i)], t, base + t), port);
        ++sent;
      }
    });
    // The bare loop: the same pacing without work.
    std::vector<double> bareLateMs;
    std::thread bare([&] {
      SteadyRunClock clock;
      TickPacer pacer(clock);
      std::this_thread::sleep_until(start);
      pacer.start();
      while (!done.load()) {
        bareLateMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - (pacer.deadline() - kTickPeriod)).count());
        pacer.waitForNextTick(false);
      }
    });

    // The main loop.
    SteadyRunClock clock;
    TickPacer pacer(clock);
    std::this_thread::sleep_until(start);
    pacer.start();
    // Until the last reports sent come due: the whole fleet flies on reports to the end.
    const auto ticks = static_cast<std::int64_t>((seconds + kDelayS) * 100);
    std::size_t inSimLeast = liveAircraft.size();
    std::vector<double> loopLateMs, tickUs, intakeUs, tickStartS;
    loopLateMs.reserve(static_cast<std::size_t>(ticks));
    tickUs.reserve(static_cast<std::size_t>(ticks));
    intakeUs.reserve(static_cast<std::size_t>(ticks));
    tickStartS.reserve(static_cast<std::size_t>(ticks));
    std::vector<Seen> seen;
    std::vector<Seen> waiting;
    for (std::int64_t k = 0; k < ticks; ++k) {
      const Clock::time_point t0 = Clock::now();
      loopLateMs.push_back(std::chrono::duration<double, std::milli>(t0 - (pacer.deadline() - kTickPeriod)).count());
      tickStartS.push_back(lf_seconds(t0 - start));
      // What waits before the intake (outside the timed part).
      const std::int32_t now = gf_now();
      waiting.clear();
      {
        const std::lock_guard lock(g_trafficQueueMutex);
        for (const TrafficReport& r : g_trafficQueue) waiting.push_back(Seen{r.timestamp, r.dueTick, 0});
      }
      const Clock::time_point i0 = Clock::now();
      gf_takeTrafficReports();
      const Clock::time_point i1 = Clock::now();
      gf_aiTick();
      const Clock::time_point t1 = Clock::now();
      intakeUs.push_back(std::chrono::duration<double, std::micro>(i1 - i0).count());
      tickUs.push_back(std::chrono::duration<double, std::micro>(t1 - i0).count());
      // The queue is in the order of the lines' times: what was waiting and lies before its front now
      // was taken in this tick.
      double front = 1e300;
      {
        const std::lock_guard lock(g_trafficQueueMutex);
        if (!g_trafficQueue.empty()) front = g_trafficQueue.front().timestamp;
      }
      for (Seen& s : waiting) {
        if (s.timestamp >= front) break;
        s.takenTick = now;
        seen.push_back(s);
      }
      if (k % 100 == 0) {
        std::size_t inSim = 0;
        for (const LiveAircraft& a : liveAircraft) inSim += a.objectState == AiObjectState::InSimulator ? 1 : 0;
        inSimLeast = std::min(inSimLeast, inSim);
      }
      pacer.waitForNextTick(false);
    }
    done = true;
    sender.join();
    bare.join();
    g_trafficReader.requestStop();
    reader.wait();

    // Replayed at its due tick, or when taken if that was later; against its time + the delay.
    std::vector<double> lateS;
    lateS.reserve(seen.size());
    const auto tickTime = [&](std::int32_t tick) {
      if (tick < firstTick) return 0.0;
      const auto k = static_cast<std::size_t>(tick - firstTick);
      return k < tickStartS.size() ? tickStartS[k]
                                   : tickStartS.back() + 0.01 * static_cast<double>(k - tickStartS.size() + 1);
    };
    for (const Seen& s : seen) {
      const std::int32_t replay = std::max(s.dueTick, s.takenTick);
      lateS.push_back(std::max(0.0, tickTime(replay) - (s.timestamp - base + kDelayS)));
    }
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["lost"] = static_cast<double>(sent - (g_trafficReader.datagramCount.load() - datagramsBefore));
    state.counters["dropped"] = static_cast<double>(g_trafficQueueOverflow.load() - droppedBefore);
    state.counters["reports_seen"] = static_cast<double>(seen.size());
    state.counters["late_p99_s"] = lf_percentile(lateS, 0.99);
    state.counters["late_max_s"] = lateS.empty() ? 0 : lateS.back();
    state.counters["tick_p99_us"] = lf_percentile(tickUs, 0.99);
    state.counters["tick_max_us"] = tickUs.empty() ? 0 : tickUs.back();
    state.counters["intake_p99_us"] = lf_percentile(intakeUs, 0.99);
    state.counters["intake_max_us"] = intakeUs.empty() ? 0 : intakeUs.back();
    state.counters["loop_late_p99_ms"] = lf_percentile(loopLateMs, 0.99);
    state.counters["bare_late_p99_ms"] = lf_percentile(bareLateMs, 0.99);
    state.counters["in_sim_least"] = static_cast<double>(inSimLeast);
    gf_setTrafficQueueEnabled(false);
    gf_resetLiveTraffic();
    gf_clearAi();
  }
}
// The 5-minute run, and a 30-s one to try a change quickly (--benchmark_filter='seconds:30/').
BENCHMARK(BM_HubIntakeRealTime)
    ->Args({1000, 300})
    ->Args({1000, 30})
    ->ArgNames({"flights", "seconds"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
