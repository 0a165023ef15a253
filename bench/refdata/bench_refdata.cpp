// Start-up cost of the reference data: reading a data base of realistic size (about 500 000
// registrations) and the memory its tables take; the closest-airport search over a full airport list.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>

#include <filesystem>
#include <random>

#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "tools/dbasegen/dbase_writer.h"

namespace {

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
    kvt::g_dbaseTables = kvt::DbaseTables{};
    const std::size_t before = lf_heapInUse();
    kvt::gf_readDbaseFile(path);
    state.counters["table_MiB"] = static_cast<double>(lf_heapInUse() - before) / (1024.0 * 1024.0);
    state.counters["records"] = static_cast<double>(kvt::g_dbaseRecords.size());
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadDbase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClosestAirport(benchmark::State& state) {
  constexpr std::size_t kAirports = 44000;  // the size of the simulator's list
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> lat(-60.0, 70.0);
  std::uniform_real_distribution<double> lon(-180.0, 180.0);
  kvt::g_airports.clear();
  for (std::size_t i = 0; i < kAirports; ++i) {
    kvt::g_airports.push_back({fmt::format("A{}", i), "", lat(rng), lon(rng), 0.0});
  }
  std::vector<kvt::GeoPoint> queries;
  for (int i = 0; i < 1000; ++i) queries.push_back({lat(rng), lon(rng)});
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvt::gf_closestAirport(queries[next++ % queries.size()]));
  }
}
BENCHMARK(BM_ClosestAirport)->Unit(benchmark::kMicrosecond);

void BM_PublisherOf(benchmark::State& state) {
  kvt::g_publishers.clear();
  for (int i = 0; i < 640; ++i) kvt::g_publishers.push_back({fmt::format("Publisher{}", i), fmt::format("pub{}sim", i)});
  const std::string path = "/sim/Community/some-unknown-package-egll/scenery/world/scenery/EGLL.bgl";
  for (auto _ : state) benchmark::DoNotOptimize(kvt::gf_publisherOf(path));
}
BENCHMARK(BM_PublisherOf)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
