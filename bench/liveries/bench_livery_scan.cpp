// The livery scan on a packages tree of realistic size (about 20 000 liveries in about 700
// aircraft.cfg files among about 40 000 other files), side by side with
//   - reading the same tree: the same walk and every aircraft.cfg's bytes, on all cores, nothing else;
//   - the read-back start path: LiveriesScanned.xml into the livery list.
// The tree is generated once per machine into the temp folder and kept (warm file cache).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/run_state.h"
#include "core/workers.h"
#include "liveries/livery_regcodes.h"
#include "liveries/livery_library.h"
#include "liveries/livery_scan.h"
#include "liveries/scan_reports.h"
#include "liveries/scanned_liveries_file.h"
#include "refdata/dbase.h"
#include "refdata/fixes.h"
#include "tools/liverygen/livery_tree.h"

namespace {

namespace fs = std::filesystem;

// The benchmark tree's size: the shape of a large installation of AI-traffic packages.
constexpr std::size_t kBenchLiveries = 20000;
constexpr std::size_t kBenchOtherFilesPerModel = 57;
constexpr unsigned kBenchSeed = 2024;

kvt::liverygen::TreeShape lf_shape() {
  kvt::liverygen::TreeShape shape;
  shape.liveries = kBenchLiveries;
  shape.seed = kBenchSeed;
  shape.otherFilesPerModel = kBenchOtherFilesPerModel;
  return shape;
}

struct BenchTree {
  fs::path root = fs::temp_directory_path() / "kvt_bench_liveries_20000";
  fs::path program = fs::temp_directory_path() / "kvt_bench_liveries_program";
  std::size_t cfgFiles = 0;
  std::size_t files = 0;
};

const BenchTree& lf_tree() {
  static const BenchTree tree = [] {
    BenchTree t;
    const fs::path done = t.root / "complete";
    if (!fs::exists(done)) {
      fs::remove_all(t.root);
      const auto manifest = kvt::liverygen::writeTree(t.root, lf_shape());
      std::ofstream(done) << manifest.cfgFiles << " " << manifest.files << "\n";
    }
    std::ifstream(done) >> t.cfgFiles >> t.files;
    fs::create_directories(t.program / "output" / "info");
    fs::create_directories(t.program / "input" / "my_regcodes");
    kvt::gf_setProgramFolder(t.program);
    const auto r = kvt::liverygen::treeRefdata(lf_shape());
    kvt::g_dbaseTables = kvt::DbaseTables{};
    for (const auto& [type, category] : r.types) {
      kvt::g_validModels.insert(type);
      kvt::TypeSet* sets[] = {nullptr,
                              &kvt::g_buzjetModels,
                              &kvt::g_largeModels,
                              &kvt::g_heavyModels,
                              &kvt::g_highPerformanceModels,
                              &kvt::g_rotorcraftModels};
      if (sets[category]) sets[category]->insert(type);
    }
    kvt::g_icaoAirlines = r.airlines;
    kvt::g_typeFixes = {r.typeFixes.begin(), r.typeFixes.end()};
    kvt::g_pvtFixes = r.pvtFixes;
    kvt::g_govFixes = r.govFixes;
    for (const auto& [reg, info] : r.registrations)
      kvt::g_dbaseRecords[reg] = kvt::RegInfo{info.airline, info.type, info.operatorCode, info.cargo};
    kvt::gf_setAigRegcodesFetch({});
    kvt::gf_initWorkerSlots();
    return t;
  }();
  return tree;
}

double lf_peakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void lf_counters(benchmark::State& state, const BenchTree& tree) {
  state.counters["cfg_files"] = static_cast<double>(tree.cfgFiles);
  state.counters["files"] = static_cast<double>(tree.files);
  state.counters["workers"] = static_cast<double>(kvt::g_maxWorkers.load());
  state.counters["peak_rss_MiB"] = lf_peakRssMiB();
}

// (a) The full scan with all cores: walk, workers, merge, conversions, reports, sort, file.
void BM_FullScan(benchmark::State& state) {
  const BenchTree& tree = lf_tree();
  std::size_t liveries = 0;
  for (auto _ : state) {
    kvt::gf_scanLiveryFolders(false, false, {(tree.root / "Community").string()});
    liveries = kvt::g_liveries.size();
  }
  state.counters["liveries"] = static_cast<double>(liveries);
  state.counters["liveries_per_s"] =
      benchmark::Counter(static_cast<double>(liveries) * state.iterations(), benchmark::Counter::kIsRate);
  lf_counters(state, tree);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The scan's walk and workers with workers that only read their file: what the walk, the threads
// and the start-up thread's steps cost without the parsing.
void BM_ScanWalkOnly(benchmark::State& state) {
  const BenchTree& tree = lf_tree();
  kvt::gf_setLiveryWorkers(
      [](std::int32_t, const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(text.data());
        return std::list<kvt::LiveryData>{};
      },
      {});
  for (auto _ : state) kvt::gf_searchLiveriesInFolder(1, tree.root / "Community");
  kvt::gf_setLiveryWorkers({}, {});
  lf_counters(state, tree);
}
BENCHMARK(BM_ScanWalkOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A stop requested while the full scan runs: the time from the request until the scan has returned
// (every worker ended, nothing written).
void BM_StopDuringScan(benchmark::State& state) {
  const BenchTree& tree = lf_tree();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point returned;
    std::thread scan([&] {
      kvt::gf_scanLiveryFolders(false, false, {(tree.root / "Community").string()});
      returned = std::chrono::steady_clock::now();
      done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto requested = std::chrono::steady_clock::now();
    kvt::g_stopping.store(true);
    scan.join();
    kvt::g_stopping.store(false);
    state.SetIterationTime(std::chrono::duration<double>(returned - requested).count());
  }
  lf_counters(state, tree);
}
BENCHMARK(BM_StopDuringScan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// (b) The same walk and every aircraft.cfg's bytes read on all cores, nothing else.
void BM_ReadSameFiles(benchmark::State& state) {
  const BenchTree& tree = lf_tree();
  const unsigned threads = static_cast<unsigned>(kvt::g_maxWorkers.load());
  std::atomic<std::size_t> bytes{0};
  for (auto _ : state) {
    std::vector<fs::path> cfgs;
    for (const auto& entry :
         fs::recursive_directory_iterator(tree.root / "Community", fs::directory_options::follow_directory_symlink |
                                                                       fs::directory_options::skip_permission_denied)) {
      if (entry.is_regular_file() && entry.path().filename() == "aircraft.cfg") cfgs.push_back(entry.path());
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i = next.fetch_add(1); i < cfgs.size(); i = next.fetch_add(1)) {
          std::ifstream in(cfgs[i], std::ios::binary);
          const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          bytes.fetch_add(text.size());
        }
      });
    }
    for (std::thread& t : pool) t.join();
  }
  state.counters["cfg_MiB"] = static_cast<double>(bytes.load()) / state.iterations() / (1024.0 * 1024.0);
  lf_counters(state, tree);
}
BENCHMARK(BM_ReadSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// (c) The read-back start path: LiveriesScanned.xml of the scan above into the livery list.
void BM_ReadBack(benchmark::State& state) {
  const BenchTree& tree = lf_tree();
  if (!fs::exists(tree.program / kvt::g_scannedLiveriesFile)) {
    kvt::gf_scanLiveryFolders(false, false, {(tree.root / "Community").string()});
  }
  std::size_t liveries = 0;
  kvt::g_liveries.clear();
  for (auto _ : state) {
    // The program reads into an empty list once per run; freeing the list read in the pass
    // before is no part of that path, so it runs outside the timed region.
    kvt::gf_readScannedLiveries(kvt::g_liveries);
    state.PauseTiming();
    liveries = kvt::g_liveries.size();
    kvt::g_liveries.clear();
    state.ResumeTiming();
  }
  state.counters["liveries"] = static_cast<double>(liveries);
  lf_counters(state, tree);
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
