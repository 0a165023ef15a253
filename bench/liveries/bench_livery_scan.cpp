// The livery scan on packages trees of realistic shape (5 000, 20 000 and 100 000 liveries, about
// 26 per aircraft.cfg, each livery with its texture folder, about 60 other files per model) against
// reading the same tree in the same run:
//   - the plain read: the same walk and every aircraft.cfg's bytes on as many threads as the scan's
//     workers, nothing else, the baseline of every ratio;
//   - the walk and worker machinery alone: the scan's walk with workers that only read their file;
//   - the full scan: walk, workers, merge, conversions, reports, sort, file;
//   - a stop during the scan and the read-back start path (LiveriesScanned.xml into the list).
// Each iteration of the ratio benchmark runs the three side by side, so that the ratios compare
// figures of the same moment on a machine whose load changes. The trees are generated once per
// machine into the temp folder and kept (warm file cache).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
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

// The trees' shape: a large installation of AI-traffic packages.
constexpr std::size_t kBenchOtherFilesPerModel = 57;
constexpr unsigned kBenchSeed = 2024;
// The tree of the stop and read-back benchmarks.
constexpr std::size_t kBenchLiveries = 20000;
// The generator's layout of the kept trees: a tree of an older layout is not reused.
constexpr int kTreeLayout = 2;

kvt::liverygen::TreeShape lf_shape(std::size_t liveries) {
  kvt::liverygen::TreeShape shape;
  shape.liveries = liveries;
  shape.seed = kBenchSeed;
  shape.otherFilesPerModel = kBenchOtherFilesPerModel;
  return shape;
}

// A name of this process's own below the temp folder: benchmarks of several checkouts may run at once.
fs::path lf_ownTempFolder(const std::string& stem) {
  static const unsigned tag = std::random_device{}();
  return fs::temp_directory_path() / (stem + "_" + std::to_string(tag));
}

// The program folder of this run, removed at the end.
struct BenchProgram {
  BenchProgram() : folder(lf_ownTempFolder("kvt_bench_liveries_program")) {
    fs::create_directories(folder / "output" / "info");
    fs::create_directories(folder / "input" / "my_regcodes");
    kvt::gf_setProgramFolder(folder);
    const auto r = kvt::liverygen::treeRefdata(lf_shape(kBenchLiveries));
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
  }
  ~BenchProgram() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;
  fs::path folder;
};

struct BenchTree {
  fs::path root;
  fs::path program;
  std::size_t cfgFiles = 0;
  std::size_t files = 0;
};

// The kept tree of that many liveries, generated when it is missing (into a folder of this process,
// renamed into place: two runs that generate it at once both end with a whole tree).
const BenchTree& lf_treeOf(std::size_t liveries) {
  static const BenchProgram program;
  static std::map<std::size_t, BenchTree> trees;
  if (const auto it = trees.find(liveries); it != trees.end()) return it->second;
  BenchTree t;
  t.root = fs::temp_directory_path() / fmt::format("kvt_bench_liveries_{}_layout{}", liveries, kTreeLayout);
  t.program = program.folder;
  const fs::path done = t.root / "complete";
  if (!fs::exists(done)) {
    const fs::path part = lf_ownTempFolder(t.root.filename().string() + "_part");
    fs::remove_all(part);
    const auto manifest = kvt::liverygen::writeTree(part, lf_shape(liveries));
    std::ofstream(part / "complete") << manifest.cfgFiles << " " << manifest.files << "\n";
    std::error_code ec;
    fs::rename(part, t.root, ec);
    if (ec) fs::remove_all(part);
  }
  std::ifstream(done) >> t.cfgFiles >> t.files;
  return trees.emplace(liveries, t).first->second;
}

const BenchTree& lf_tree() { return lf_treeOf(kBenchLiveries); }

double lf_peakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident-set figures of /proc/self/status ("VmRSS", "VmHWM") in MiB; 0 where there are none.
double lf_statusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  double kib = 0;
  while (status >> name) {
    if (name == key + ":") {
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(256, '\n');
  }
  return 0;
}

// Starts a new peak of the resident set (VmHWM), where the system offers it.
void lf_resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void lf_counters(benchmark::State& state, const BenchTree& tree) {
  state.counters["cfg_files"] = static_cast<double>(tree.cfgFiles);
  state.counters["files"] = static_cast<double>(tree.files);
  state.counters["workers"] = static_cast<double>(kvt::g_maxWorkers.load());
  state.counters["peak_rss_MiB"] = lf_peakRssMiB();
}

fs::path lf_community(const BenchTree& tree) { return tree.root / "Community"; }

// The baseline: the same walk and every aircraft.cfg's bytes read on as many threads as the scan has
// workers, nothing else. Returns the bytes read.
std::size_t lf_plainRead(const BenchTree& tree) {
  const unsigned threads = static_cast<unsigned>(std::max(1, kvt::g_maxWorkers.load()));
  std::vector<fs::path> cfgs;
  for (const auto& entry :
       fs::recursive_directory_iterator(lf_community(tree), fs::directory_options::follow_directory_symlink |
                                                                fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().filename() == "aircraft.cfg") cfgs.push_back(entry.path());
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> bytes{0};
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
  return bytes.load();
}

// The scan's walk and workers with workers that only read their file: the walk, the threads and the
// start-up thread's steps without the parsing.
void lf_walkOnly(const BenchTree& tree) {
  kvt::gf_setLiveryWorkers(
      [](std::int32_t, const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(text.data());
        return std::list<kvt::LiveryData>{};
      },
      {});
  kvt::gf_searchLiveriesInFolder(1, lf_community(tree));
  kvt::gf_setLiveryWorkers({}, {});
}

template <class Step>
double lf_seconds(Step step) {
  const auto begin = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double lf_median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The full scan with all cores (walk, workers, merge, conversions, reports, sort, file) against its
// baseline, the plain read, and the walk and worker machinery alone, all three in every iteration.
// The time is the full scan's; the ratios are the medians of the iterations' own ratios.
void BM_ScanAgainstRead(benchmark::State& state) {
  const BenchTree& tree = lf_treeOf(static_cast<std::size_t>(state.range(0)));
  const std::size_t bytes = lf_plainRead(tree);  // the file cache as warm as for every later read
  const double rssBefore = lf_statusMiB("VmRSS");
  lf_resetPeakRss();
  std::vector<double> read, walk, scan, walkRatio, scanRatio;
  std::size_t liveries = 0;
  for (auto _ : state) {
    read.push_back(lf_seconds([&] { lf_plainRead(tree); }));
    kvt::g_liveries.clear();  // the last scan's list: its freeing is no part of either step
    walk.push_back(lf_seconds([&] { lf_walkOnly(tree); }));
    scan.push_back(lf_seconds([&] { kvt::gf_scanLiveryFolders(false, false, {lf_community(tree).string()}); }));
    liveries = kvt::g_liveries.size();
    walkRatio.push_back(walk.back() / read.back());
    scanRatio.push_back(scan.back() / read.back());
    state.SetIterationTime(scan.back());
  }
  const double scanMs = lf_median(scan) * 1e3;
  state.counters["liveries"] = static_cast<double>(liveries);
  state.counters["read_ms"] = lf_median(read) * 1e3;
  state.counters["walk_ms"] = lf_median(walk) * 1e3;
  state.counters["scan_ms"] = scanMs;
  state.counters["walk_per_read"] = lf_median(walkRatio);
  state.counters["scan_per_read"] = lf_median(scanRatio);
  state.counters["scan_ms_per_1k"] = liveries == 0 ? 0 : scanMs * 1000.0 / static_cast<double>(liveries);
  state.counters["cfg_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["rss_before_MiB"] = rssBefore;
  state.counters["rss_peak_MiB"] = lf_statusMiB("VmHWM");
  state.counters["cfg_files"] = static_cast<double>(tree.cfgFiles);
  state.counters["files"] = static_cast<double>(tree.files);
  state.counters["workers"] = static_cast<double>(kvt::g_maxWorkers.load());
}
// The scaling rows; a few iterations each keep the run short (the 100 000 tree takes seconds a pass).
BENCHMARK(BM_ScanAgainstRead)
    ->ArgName("liveries")
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_ScanAgainstRead)
    ->ArgName("liveries")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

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
