// The airport scan, each figure beside its baseline in the same run:
//   - a package tree of realistic shape (1x: 3,000 folders with 6,000 scenery files, 400 of them
//     with airports, a few with 5,000 stands, 50 large sparse files of 20 to 100 MB without
//     airports; 4x: four times each) against a walk that reads just the bytes the scan must read
//     (whole airport files, only the headers of the others) with as many threads;
//   - one airport file of 200 MB (a large airport with its aprons, taxiways and lights) against
//     its plain read into one buffer, in time and in the memory it takes beyond the file;
//   - the offline-learning downloads after a scan, against a local download server that answers
//     each request a round trip later: as they run now, and one at a time;
//   - the decode rate of one large airport held in memory.
// The trees and the large file are generated once per machine into the temp folder and kept
// (warm file cache). A closing note prints every ratio.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "airports/airport_scan.h"
#include "airports/archive_links.h"
#include "airports/bgl_reader.h"
#include "airports/offline_learning.h"
#include "airports/scan_files.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/workers.h"
#include "refdata/download.h"
#include "tools/bglgen/airport_layout.h"
#include "tools/httppeer/http_peer.h"

namespace {

namespace fs = std::filesystem;

// The tree at 1x.
constexpr int kFolders = 3000;
constexpr int kFiles = 6000;
constexpr int kAirportFiles = 400;
constexpr int kLargeAirports = 4;     // of the airport files, with 5,000 stands each
constexpr int kLargeOtherFiles = 50;  // 20 to 100 MB without airports

// The large airport file: its stands, and the sub-records (aprons, taxiway paths, lights) that
// make up the rest of its size, each between these sizes.
constexpr std::uint64_t kLargeFileBytes = 200ULL * 1000 * 1000;
constexpr int kLargeFileStands = 2000;
constexpr std::uint32_t kMinSubRecordBytes = 16;
constexpr std::uint32_t kMaxSubRecordBytes = 256 * 1024;

// The offline-learning downloads: generated files of unknown add-on airports, and how far away
// the download server is (a round trip across the internet).
constexpr int kUnknownAirports = 32;
constexpr int kServerDelayMs = 25;

fs::path lf_benchRoot() { return fs::temp_directory_path() / "kvt_bench_airport_scan"; }

std::string lf_icao(int n) {
  std::string code = "K";
  for (int i = 0; i < 3; ++i) {
    code += static_cast<char>('A' + n % 26);
    n /= 26;
  }
  return code;
}

// The program folder of the tree at the scale, with its packages below it.
fs::path lf_tree(int scale) {
  const fs::path root = lf_benchRoot() / fmt::format("tree{}x", scale);
  const fs::path done = root / "tree.done";
  if (fs::exists(done)) return root;
  fs::remove_all(root);
  std::mt19937 random(17);
  const fs::path community = root / "packages" / "Community";
  fs::create_directories(root / "packages" / "Official");
  const std::vector<std::uint8_t> plain =
      kvt::bglgen::BglBuilder().otherSection(0x65, std::vector<std::uint8_t>(2048, 0x21)).build();
  const int files = kFiles * scale;
  const int airportFiles = kAirportFiles * scale;
  const int largeAirports = kLargeAirports * scale;
  const int largeOthers = kLargeOtherFiles * scale;
  for (int f = 0; f < files; ++f) {
    const fs::path folder =
        community / fmt::format("pkg{:05}", f % (kFolders * scale)) / "scenery" / fmt::format("d{}", f % 3);
    fs::create_directories(folder);
    const fs::path file = folder / fmt::format("f{:05}.bgl", f);
    if (f < airportFiles) {
      kvt::bglgen::AirportSpec spec;
      spec.icao = lf_icao(f);
      spec.lat = -50.0 + 0.05 * f;
      spec.lon = -120.0 + 0.12 * f;
      spec.stands = f < largeAirports ? 5000 : 20 + static_cast<int>(random() % 120);
      spec.lists = f < largeAirports ? 4 : 1;
      kvt::bglgen::gf_writeBytes(file, kvt::bglgen::gf_sceneryFile({spec}, static_cast<std::uint32_t>(f)));
    } else if (f < airportFiles + largeOthers) {
      kvt::bglgen::gf_writeBytes(file, plain);
      fs::resize_file(file, (20 + random() % 81) * 1024 * 1024);  // sparse
    } else {
      kvt::bglgen::gf_writeBytes(file, plain);
    }
  }
  std::ofstream(done) << "ok";
  return root;
}

// The program folder whose packages hold the one large airport file.
fs::path lf_largeFileRoot() {
  const fs::path root = lf_benchRoot() / "large";
  const fs::path done = root / "file.done";
  if (fs::exists(done)) return root;
  fs::remove_all(root);
  fs::create_directories(root / "packages" / "Official");
  kvt::bglgen::AirportSpec spec;
  spec.icao = "KBIG";
  spec.lat = 40.0;
  spec.lon = -100.0;
  spec.stands = kLargeFileStands;
  spec.lists = 4;
  spec.helipads = 4;
  kvt::bglgen::BglAirportBuilder airport = kvt::bglgen::gf_layoutAirport(spec, 11);
  std::mt19937 random(23);
  std::uniform_real_distribution<double> logSize(std::log(kMinSubRecordBytes), std::log(kMaxSubRecordBytes));
  const std::uint16_t kinds[] = {0x00D3, 0x00D4, 0x00D5, 0x00DA, 0x001A, 0x0033};
  for (std::uint64_t total = 0; total < kLargeFileBytes;) {
    const auto size = static_cast<std::uint32_t>(std::exp(logSize(random))) / 4 * 4;
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint16_t id = kinds[random() % std::size(kinds)];
    bytes[0] = static_cast<std::uint8_t>(id);
    bytes[1] = static_cast<std::uint8_t>(id >> 8);
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    airport.raw(std::move(bytes));
    total += size;
  }
  const auto file = kvt::bglgen::BglBuilder()
                        .otherSection(0x65, std::vector<std::uint8_t>(4096, 0x11))
                        .airportSection({airport})
                        .build();
  kvt::bglgen::gf_writeBytes(root / "packages" / "Community" / "big-airport" / "scenery" / "kbig.bgl", file);
  std::ofstream(done) << "ok";
  return root;
}

fs::path lf_largeFile() {
  return lf_largeFileRoot() / "packages" / "Community" / "big-airport" / "scenery" / "kbig.bgl";
}

void lf_prepare(const fs::path& root) {
  kvt::gf_setProgramFolder(root);
  kvt::gf_initWorkerSlots();
  kvt::g_msfsInstallPath.set((root / "packages").string());
  for (const char* f : {"airports/my_thirdparty", "airports/my_simaddon", "output/info"})
    fs::create_directories(root / f);
  // The scan rows time the scan; the copy step's downloads have rows of their own, and here the
  // server answers at once that it has no stock file.
  kvt::gf_setStockDownload([](const std::string&, const fs::path&) { return false; });
}

// A scan as the run start makes it, the files of the previous round gone first.
void lf_scan(const fs::path& root) {
  fs::remove_all(root / "airports" / "my_thirdparty");
  benchmark::DoNotOptimize(kvt::gf_scanAddonAirports({}));
  kvt::gf_waitForOfflineLearningCopies();
}

// The bytes the scan must read, with as many threads: the walk, the headers of every scenery
// file, and the whole of each file with an airport section.
std::uint64_t lf_readScanBytes(const fs::path& root) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root / "packages")) {
    if (e.is_regular_file() && e.path().extension() == ".bgl") files.push_back(e.path());
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<char> buffer;
      for (std::size_t i = next++; i < files.size(); i = next++) {
        std::ifstream in(files[i], std::ios::binary);
        char header[56 + 20 * 2];
        in.read(header, sizeof header);
        std::uint64_t read = static_cast<std::uint64_t>(in.gcount());
        if (header[56] == 3 || header[76] == 3) {  // an airport section: the whole file
          in.seekg(0, std::ios::end);
          buffer.resize(static_cast<std::size_t>(in.tellg()));
          in.seekg(0);
          in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          read = buffer.size();
        }
        bytes += read;
      }
    });
  }
  for (auto& t : pool) t.join();
  return bytes.load();
}

// Reads the file into one buffer of its size, as any reader of the whole file must.
std::uint64_t lf_plainRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  std::unique_ptr<char[]> buffer(new char[size]);
  in.read(buffer.get(), static_cast<std::streamsize>(size));
  benchmark::DoNotOptimize(buffer.get());
  return static_cast<std::uint64_t>(in.gcount());
}

// Wall and processor time (all threads) of one step.
struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
};

double lf_processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <typename Step>
Cost lf_cost(Step&& step) {
  const double cpu = lf_processCpuMs();
  const auto start = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  return {wall.count(), lf_processCpuMs() - cpu};
}

// The measured step and its baseline taken in turns, each round both: the machine's other load
// falls on both alike, and the least of each is the figure. The benchmark's time is the measured
// step's; the counters give both and their ratio.
template <typename Baseline, typename Measured>
void lf_inTurns(benchmark::State& state, Baseline&& baseline, Measured&& measured) {
  Cost best{1e300, 1e300};
  Cost base{1e300, 1e300};
  for (auto _ : state) {
    const Cost b = lf_cost(baseline);
    const Cost m = lf_cost(measured);
    state.SetIterationTime(m.wallMs / 1e3);
    base = {std::min(base.wallMs, b.wallMs), std::min(base.cpuMs, b.cpuMs)};
    best = {std::min(best.wallMs, m.wallMs), std::min(best.cpuMs, m.cpuMs)};
  }
  state.counters["base_ms"] = base.wallMs;
  state.counters["ms"] = best.wallMs;
  state.counters["ratio"] = best.wallMs / base.wallMs;
  state.counters["cpu_ratio"] = best.cpuMs / base.cpuMs;
}

// The tree's scan against the read of its bytes.
void BM_TreeScan(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const fs::path root = lf_tree(scale);
  lf_prepare(root);
  std::uint64_t bytes = 0;
  lf_inTurns(
      state, [&] { bytes = lf_readScanBytes(root); }, [&] { lf_scan(root); });
  state.counters["files"] = kFiles * scale;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["workers"] = kvt::g_maxWorkers.load();
}
BENCHMARK(BM_TreeScan)
    ->Name("tree_scan")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// The resident memory a step takes beyond what the process held before it (its peak), from the
// kernel's high-water mark, which writing "5" to clear_refs resets.
template <typename Step>
double lf_peakBytesOf(Step&& step) {
  const auto field = [](const char* name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(std::string(name).size())) * 1024.0;
    return 0.0;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = field("VmRSS:");
  step();
  return std::max(0.0, field("VmHWM:") - before);
}

// The scan of a tree that holds only the large airport file, against the file's plain read; and
// what each takes in memory beyond the process, as a share of the file's size.
void BM_LargeFileScan(benchmark::State& state) {
  const fs::path root = lf_largeFileRoot();
  const fs::path file = lf_largeFile();
  const double size = static_cast<double>(fs::file_size(file));
  lf_prepare(root);
  if (lf_plainRead(file) != fs::file_size(file)) state.SkipWithError("the plain read fell short");
  lf_inTurns(
      state, [&] { lf_plainRead(file); }, [&] { lf_scan(root); });
  state.counters["MB"] = size / 1e6;
  state.counters["read_memory"] = lf_peakBytesOf([&] { lf_plainRead(file); }) / size;
  state.counters["memory"] = lf_peakBytesOf([&] { lf_scan(root); }) / size;
}
BENCHMARK(BM_LargeFileScan)->Name("large_file_scan")->Unit(benchmark::kMillisecond)->Iterations(11)->UseManualTime();

// The copy step after a scan that generated the files of unknown add-on airports: each one's
// stock file is fetched from the local server, which answers a round trip later; the range is
// how many transfers run at once (0: as the program runs them).
void BM_OfflineLearningDownloads(benchmark::State& state) {
  const fs::path root = lf_benchRoot() / "offline";
  fs::remove_all(root);
  lf_prepare(root);
  kvt::httppeer::HttpPeer server(kServerDelayMs);
  kvt::gf_setDownloadBase(server.base());
  kvt::gf_setStockDownload(nullptr);
  const std::string apf =
      "<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" value=\"1.0.0\"/><info name=\"date\" "
      "value=\"Dec 26, 2026\"/></meta><parameters>{}</parameters><parkpositions/>";
  const std::string generated = fmt::format(fmt::runtime(apf),
                                            "<parameter name=\"publisher\" value=\"unknown\"/><parameter "
                                            "name=\"manufacturer\" value=\"Good Maker\"/>");
  const std::string stock = fmt::format(
      fmt::runtime(apf), "<parameter name=\"Qf_real\" value=\"40\"/><parameter name=\"WEEK\" value=\"12\"/>");
  for (int i = 0; i < kUnknownAirports; ++i) {
    const std::string icao = lf_icao(i);
    const fs::path file = root / "airports" / "my_thirdparty" / (icao + ".xml");
    kvt::gf_writeScanFile(file, [&] { return static_cast<bool>(std::ofstream(file) << generated); });
    server.serveFile("MSFS/archive/stock/" + icao + ".xml", stock);
  }
  kvt::gf_setOfflineLearningDownloads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kvt::g_offlineLearningCopies.store(0);
    kvt::lf_copyForOfflineLearning();
    if (kvt::g_offlineLearningCopies.load() != kUnknownAirports) state.SkipWithError("not every airport was copied");
  }
  kvt::gf_setOfflineLearningDownloads(0);
  state.counters["airports"] = kUnknownAirports;
  state.counters["at_once"] = server.mostAtOnce();
  kvt::gf_setDownloadBase(kvt::kDefaultDownloadBase);
}
BENCHMARK(BM_OfflineLearningDownloads)
    ->Name("offline_downloads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Decoding one large airport (5,000 stands) held in memory.
void BM_DecodeLargeAirport(benchmark::State& state) {
  kvt::bglgen::AirportSpec spec;
  spec.icao = "KLRG";
  spec.lat = 40;
  spec.lon = -100;
  spec.stands = 5000;
  spec.lists = 4;
  const auto bytes = kvt::bglgen::gf_sceneryFile({spec}, 3);
  const kvt::BglWords words(bytes);
  std::size_t stands = 0;
  for (auto _ : state) {
    kvt::lf_forEachAirportRecord(words, [&](std::uint64_t position, std::int64_t length, const std::string& icao) {
      kvt::AirportScanJob job;
      job.data.icao = icao;
      kvt::lf_readAirportRecord(job, words, position, length);
      stands = job.data.stands.size();
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["stands"] = static_cast<double>(stands);
}
BENCHMARK(BM_DecodeLargeAirport)->Name("decode_large_airport")->Unit(benchmark::kMicrosecond);

// Keeps every run's time and counters for the closing note.
class NoteReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double ms = 0;
    std::map<std::string, double> counters;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figure& figure =
          m_figures[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)];
      figure.ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e-3 : 1.0);
      for (const auto& [name, counter] : run.counters) figure.counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const Figure* find(const std::string& name) const {
    const auto it = m_figures.find(name);
    return it == m_figures.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Figure> m_figures;
};

std::string lf_ratioText(const NoteReporter::Figure& f, const char* measured = "ms", const char* base = "base_ms") {
  const double a = f.counters.count(measured) ? f.counters.at(measured) : f.ms;
  const double b = f.counters.count(base) ? f.counters.at(base) : 0;
  if (b <= 0) return "-";
  return fmt::format("{:5.2f}x  ({:.0f} / {:.0f} ms)", a / b, a, b);
}

void lf_closingNote(const NoteReporter& figures) {
  fmt::print("\nClosing note: each figure as a ratio to its baseline in this run (the least of each in turns)\n");
  const auto row = [](const char* what, const std::string& figure, const char* target) {
    fmt::print("  {:62} {:28} {}\n", what, figure, target);
  };
  if (const auto* f = figures.find("large_file_scan")) {
    row("airport file of 200 MB: scan / its plain read", lf_ratioText(*f), "target <= 1.2x");
    row("  the same in processor time", fmt::format("{:5.2f}x", f->counters.at("cpu_ratio")), "");
    row("  memory beyond the process / file size: scan (plain read)",
        fmt::format("{:5.2f}x  ({:.2f}x)", f->counters.at("memory"), f->counters.at("read_memory")), "target <= 1x");
  }
  const auto* one = figures.find("tree_scan/1");
  const auto* four = figures.find("tree_scan/4");
  if (one != nullptr) row("scenery 1x (6,000 files): scan / read of its bytes", lf_ratioText(*one), "");
  if (four != nullptr) row("scenery 4x (24,000 files): scan / read of its bytes", lf_ratioText(*four), "");
  if (one != nullptr && four != nullptr)
    row("scenery 4x / 1x: scan (read of its bytes)",
        fmt::format("{:5.2f}x  ({:.2f}x)", four->counters.at("ms") / one->counters.at("ms"),
                    four->counters.at("base_ms") / one->counters.at("base_ms")),
        "linear: 4x");
  const auto* asRun = figures.find("offline_downloads/0");
  const auto* single = figures.find("offline_downloads/1");
  if (asRun != nullptr && single != nullptr && single->ms > 0)
    row(fmt::format("offline-learning downloads, {} airports: as run / one at a time", kUnknownAirports).c_str(),
        fmt::format("{:5.2f}x  ({:.0f} / {:.0f} ms, {:.0f} at once)", asRun->ms / single->ms, asRun->ms, single->ms,
                    asRun->counters.at("at_once")),
        "");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  NoteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  lf_closingNote(reporter);
  benchmark::Shutdown();
  return 0;
}
