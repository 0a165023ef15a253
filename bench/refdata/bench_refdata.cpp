// Start-up cost of the reference data: reading a data base of realistic size (about 500 000
// registrations) and the memory its tables take; the program's closest-airport search over a list of
// the simulator's size, beside the plain every-distance scan, and with the stand comparison of two
// airports in range.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <unordered_map>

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
// Where the user is when the search runs: parked at an airport, up to this far from its reference point.
constexpr double kParkedOffsetDeg = 0.01;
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

// Positions of a user parked at an airport of the list.
std::vector<GeoPoint> lf_parkedQueries() {
  std::mt19937 rng(9);
  std::uniform_int_distribution<std::size_t> pick(0, kAirports - 1);
  std::uniform_real_distribution<double> offset(-kParkedOffsetDeg, kParkedOffsetDeg);
  std::vector<GeoPoint> queries;
  for (int i = 0; i < kQueries; ++i) {
    const kvt::Airport& a = kvt::g_airports[pick(rng)];
    queries.push_back({a.lat + offset(rng), a.lon + offset(rng)});
  }
  return queries;
}

// The whole closest-airport step for a parked user, stand comparison included when a second airport is
// in range; stand_step_share says how many queries reached it.
void BM_ClosestAirport(benchmark::State& state) {
  lf_fillAirports();
  const std::vector<GeoPoint> queries = lf_parkedQueries();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvt::gf_closestAirport(queries[next++ % queries.size()]));
  }
  // Each comparison asks for the stands of both airports.
  state.counters["stand_step_share"] =
      static_cast<double>(g_standQuestions) / 2.0 / static_cast<double>(state.iterations());
  kvt::gf_setNeighbourHooks({});
}
BENCHMARK(BM_ClosestAirport)->Unit(benchmark::kMicrosecond);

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
