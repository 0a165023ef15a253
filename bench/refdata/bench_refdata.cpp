// Start-up cost of the reference data: reading a data base of realistic size (about 500 000
// registrations) and the memory its tables take; the program's closest-airport search over a list of
// the simulator's size, beside the plain every-distance scan; and the search with the stand
// comparison of two airports in range through the real airport files (read where they lie, or
// fetched from the archive), as one call and as the park-airport step runs it off the main loop.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <random>
#include <unordered_map>

#include "airports/airport_sources.h"
#include "airports/link_hooks.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "app/run_services.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "links/sim_user_aircraft.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"
#include "tools/dbasegen/dbase_writer.h"

namespace {

using kvt::GeoPoint;

// The size of the simulator's airport list.
constexpr std::size_t kAirports = 44000;
// Most airports lie in crowded regions (Europe, North America, East Asia): this many regions of about
// kRegionSpreadDeg hold kRegionShare of them; the rest are spread over the inhabited latitudes.
constexpr int kRegions = 300;
constexpr double kRegionSpreadDeg = 0.6;
constexpr double kRegionShare = 0.7;
// A stand lies this far from the user at most (nautical miles), as the airport files would give it.
constexpr double kMaxStandNm = 1.5;
// Queries cycled through, enough that the list never sits in a warm pattern.
constexpr int kQueries = 4096;

// What the airport files would answer for the nearest stand of each airport, and how often they were asked.
struct StandAnswer {
  double nm = 0.0;
  std::string stand;
};
std::unordered_map<std::string, StandAnswer> g_nearestStands;
std::size_t g_standQuestions = 0;

double lf_closestStandDistance(const kvt::Airport& airport, const GeoPoint&, std::string& standId) {
  ++g_standQuestions;
  const auto it = g_nearestStands.find(airport.code);
  if (it == g_nearestStands.end()) return kvt::kNoStandDistanceNm;
  standId = it->second.stand;
  return it->second.nm;
}

// The airport parking data's hook, as the wiring installs it, answering from g_nearestStands.
void lf_installStandHook() {
  kvt::NeighbourHooks hooks;
  hooks.closestStandDistance = lf_closestStandDistance;
  kvt::gf_setNeighbourHooks(hooks);
  g_standQuestions = 0;
}

const std::filesystem::path& lf_dbaseFile() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "kvt_bench_dbase.xml";
    kvt::dbasegen::writeLargeDbase(p, kvt::dbasegen::LargeDbaseShape{});
    return p;
  }();
  return path;
}

std::size_t lf_heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_ReadDbase(benchmark::State& state) {
  const auto& path = lf_dbaseFile();
  for (auto _ : state) {
    // Freeing the previous tables is no part of reading: done before the clock runs.
    state.PauseTiming();
    kvt::g_dbaseTables = kvt::DbaseTables{};
    const std::size_t before = lf_heapInUse();
    state.ResumeTiming();
    kvt::gf_readDbaseFile(path);
    state.PauseTiming();
    state.counters["table_MiB"] = static_cast<double>(lf_heapInUse() - before) / (1024.0 * 1024.0);
    state.counters["records"] = static_cast<double>(kvt::g_dbaseRecords.size());
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadDbase)->Unit(benchmark::kMillisecond)->Iterations(3);

// Fills the program's airport list (sorted by code, as the reader leaves it), gives each airport a
// nearest stand for the stand comparison and installs the hook that answers with it.
void lf_fillAirports() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> lat(-55.0, 70.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> spread(0.0, kRegionSpreadDeg);
  std::vector<GeoPoint> regions;
  for (int i = 0; i < kRegions; ++i) regions.push_back({lat(rng), lon(rng)});
  lf_installStandHook();
  g_nearestStands.clear();
  kvt::g_airports.clear();
  for (std::size_t i = 0; i < kAirports; ++i) {
    GeoPoint p{lat(rng), lon(rng)};
    if (unit(rng) < kRegionShare) {
      const GeoPoint& r = regions[i % regions.size()];
      p = {std::clamp(r.lat + spread(rng), -89.0, 89.0), std::remainder(r.lon + spread(rng), 360.0)};
    }
    const std::string code = fmt::format("K{:05}", i);
    kvt::g_airports.push_back({code, "", p.lat, p.lon, 0.0});
    g_nearestStands[code] = {unit(rng) * kMaxStandNm, fmt::format("GATE {}", i % 90)};
  }
  std::sort(kvt::g_airports.begin(), kvt::g_airports.end(),
            [](const kvt::Airport& a, const kvt::Airport& b) { return a.code < b.code; });
}

// Two airports of a crowded region 3 nm apart, each with the airport file of a large hub (2,000
// stands of 100 options), local or served by the archive, in a list of the simulator's size.
constexpr int kFileStands = 2000;
constexpr int kFileOptions = 100;
const kvt::Airport kNeighbourA{"BNCA", "", 52.0, 4.0, 0};
const kvt::Airport kNeighbourB{"BNCB", "", 52.05, 4.0, 0};
// The user aircraft stands between them, nearer to the first and to a stand of it: both files are read.
const GeoPoint kUserAtNeighbours{52.02, 4.0};

std::string lf_hubFile(const kvt::Airport& airport) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/></meta>\n<parameters><parameter "
      "name=\"altitude\" value=\"10\"/></parameters>\n<parkpositions>\n";
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> reg(0, 200000);
  for (int i = 0; i < kFileStands; ++i) {
    text +=
        fmt::format("<parkpos id=\"S{}\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" heading=\"90.0\" radius=\"25.0\">", i,
                    airport.lat + (i / 50) * 0.0005 * (airport.lat < kUserAtNeighbours.lat ? 1 : -1),
                    airport.lon + (i % 50) * 0.0008);
    for (int k = 0; k < kFileOptions; ++k)
      text += fmt::format("<opt reg=\"PH-{:06}\" day=\"{}\" hh=\"{},{}\" cs=\"C{}\"/>", reg(rng), 1 + k % 7, k % 46,
                          k % 46 + 1, k);
    text += "</parkpos>\n";
  }
  return text + "</parkpositions>\n";
}

// archived: the files lie in the archive (a downloader that hands them over locally), else in the
// user's own folder.
void lf_prepareNeighbours(bool archived) {
  static std::map<std::string, std::string> files;
  const std::filesystem::path program = std::filesystem::temp_directory_path() / "kvt_bench_neighbours";
  std::filesystem::remove_all(program);
  std::filesystem::create_directories(program / "airports/my_thirdparty2024");
  kvt::gf_setProgramFolder(program);
  kvt::g_msfs2020.assign(false);
  lf_fillAirports();
  kvt::gf_setNeighbourHooks({});  // the wiring's hook: the airport files themselves
  kvt::NeighbourHooks hooks;
  hooks.closestStandDistance = kvt::gf_readDestApfForClosestStand;
  kvt::gf_setNeighbourHooks(hooks);
  kvt::g_airports.push_back(kNeighbourA);
  kvt::g_airports.push_back(kNeighbourB);
  std::sort(kvt::g_airports.begin(), kvt::g_airports.end(),
            [](const kvt::Airport& a, const kvt::Airport& b) { return a.code < b.code; });
  files.clear();
  for (const kvt::Airport& a : {kNeighbourA, kNeighbourB}) {
    if (archived) files["/" + a.code + ".xml"] = lf_hubFile(a);
    else std::ofstream(program / "airports/my_thirdparty2024" / (a.code + ".xml")) << lf_hubFile(a);
  }
  kvt::gf_resetArchiveAnswers();
  kvt::gf_setArchiveDownloader([](const std::string& url, const std::filesystem::path& target) {
    for (const auto& [name, text] : files) {
      if (!url.ends_with(name)) continue;
      std::ofstream(target, std::ios::binary) << text;
      return kvt::ArchiveFetch::Received;
    }
    return kvt::ArchiveFetch::Absent;
  });
}

void lf_endNeighbours() {
  kvt::gf_endArchiveTransfers();
  kvt::gf_setArchiveDownloader(nullptr);
  kvt::gf_setNeighbourHooks({});
  kvt::gf_endOffLoopWork();
}

// The whole closest-airport search for a user between two airports with large files, as one call:
// what a tick of the main loop paid while the search ran there. state.range(0): 1 when the files are
// fetched from the archive.
void BM_ClosestAirport(benchmark::State& state) {
  lf_prepareNeighbours(state.range(0) != 0);
  std::optional<kvt::Airport> found;
  for (auto _ : state) found = kvt::gf_closestAirport(kUserAtNeighbours);
  if (!found || found->code != kNeighbourA.code) state.SkipWithError("the nearer stand did not decide");
  lf_endNeighbours();
}
BENCHMARK(BM_ClosestAirport)->Arg(0)->Arg(1)->ArgNames({"archived"})->Unit(benchmark::kMillisecond)->Iterations(5);

// The same search as the park-airport step runs it on the ground: the step starts it off the main
// loop and each tick (paced like the main loop) looks for its answer. main_loop_max_ms is the
// longest main-loop step of it, answer_ms the time until the answer was taken.
void BM_ClosestAirportOffLoop(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  lf_prepareNeighbours(state.range(0) != 0);
  kvt::g_userOnGround.store(true);
  kvt::g_userAircraft.latitude = kUserAtNeighbours.lat;
  kvt::g_userAircraft.longitude = kUserAtNeighbours.lon;
  kvt::gf_bindParkingLinkHooks();  // the park-airport step sees the user aircraft as in the program
  double worst = 0, answer = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto timed = [&](auto&& step) {
      const auto t0 = Clock::now();
      step();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    timed([] { kvt::gf_parkAirportTick(false); });
    while (kvt::gf_parkAirportWorkPending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      timed([] { kvt::gf_parkAirportWorkTick(); });
    }
    answer = std::max(answer, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (kvt::g_parkAirport.value() != kNeighbourA.code) state.SkipWithError("the nearer stand did not decide");
    state.PauseTiming();
    kvt::gf_leaveParkAirport();
    kvt::g_loadParkAirportRequest = false;
    kvt::gf_waitOffLoopIdle();
    state.ResumeTiming();
  }
  state.counters["main_loop_max_ms"] = worst;
  state.counters["answer_ms"] = answer;
  kvt::g_userOnGround.store(false);
  kvt::gf_setParkingLinkHooks({});
  lf_endNeighbours();
}
BENCHMARK(BM_ClosestAirportOffLoop)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"archived"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The scan over the whole list for a user anywhere: the program's search (baseline:0) beside the plain
// search that measures the distance to every airport (baseline:1), on the same positions.
void BM_ClosestAirportScan(benchmark::State& state) {
  const bool baseline = state.range(0) != 0;
  lf_fillAirports();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(-55.0, 70.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  std::vector<GeoPoint> queries;
  for (int i = 0; i < kQueries; ++i) queries.push_back({lat(rng), lon(rng)});
  std::size_t next = 0;
  for (auto _ : state) {
    const GeoPoint& q = queries[next++ % queries.size()];
    if (baseline) {
      double best = kvt::kNoStandDistanceNm;
      const kvt::Airport* found = nullptr;
      for (const kvt::Airport& a : kvt::g_airports) {
        const double d = q.distanceNm(a.position());
        if (d <= kvt::kClosestAirportRangeNm && d < best) {
          best = d;
          found = &a;
        }
      }
      benchmark::DoNotOptimize(found);
    } else {
      benchmark::DoNotOptimize(kvt::gf_closestAirport(q));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAirports));
  kvt::gf_setNeighbourHooks({});
}
BENCHMARK(BM_ClosestAirportScan)->Arg(0)->Arg(1)->ArgNames({"baseline"})->Unit(benchmark::kMicrosecond);

void BM_PublisherOf(benchmark::State& state) {
  kvt::g_publishers.clear();
  for (int i = 0; i < 640; ++i) {
    kvt::g_publishers.push_back({fmt::format("Publisher{}", i), fmt::format("pub{}sim", i)});
  }
  const std::string path = "/sim/Community/some-unknown-package-egll/scenery/world/scenery/EGLL.bgl";
  for (auto _ : state) benchmark::DoNotOptimize(kvt::gf_publisherOf(path));
}
BENCHMARK(BM_PublisherOf)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
