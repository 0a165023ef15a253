// The airport scan over a package tree of realistic shape: 3,000 folders with 6,000 scenery
// files, 400 of them with airports (a few with 5,000 stands), 50 large files of 20 to 100 MB
// without airports (sparse). Side by side in one run: the whole scan with all cores, and a
// walk that reads just the bytes the scan must read (whole airport files, only the headers of
// the others) with as many threads; and the decode rate of one large airport file.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "airports/airport_scan.h"
#include "airports/archive_links.h"
#include "airports/bgl_reader.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/workers.h"
#include "tools/bglgen/airport_layout.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 3000;
constexpr int kFiles = 6000;
constexpr int kAirportFiles = 400;
constexpr int kLargeAirports = 4;     // of the airport files, with 5,000 stands each
constexpr int kLargeOtherFiles = 50;  // 20 to 100 MB without airports

std::string lf_icao(int n) {
  std::string code = "K";
  for (int i = 0; i < 3; ++i) {
    code += static_cast<char>('A' + n % 26);
    n /= 26;
  }
  return code;
}

const fs::path& lf_programFolder() {
  static const fs::path folder = [] {
    const fs::path root = fs::temp_directory_path() / "kvt_bench_airport_scan";
    const fs::path done = root / "tree.done";
    if (fs::exists(done)) return root;
    fs::remove_all(root);
    std::mt19937 random(17);
    const fs::path community = root / "packages" / "Community";
    fs::create_directories(root / "packages" / "Official");
    const std::vector<std::uint8_t> plain =
        kvt::bglgen::BglBuilder().otherSection(0x65, std::vector<std::uint8_t>(2048, 0x21)).build();
    for (int f = 0; f < kFiles; ++f) {
      const fs::path folder = community / fmt::format("pkg{:04}", f % kFolders) / "scenery" / fmt::format("d{}", f % 3);
      fs::create_directories(folder);
      const fs::path file = folder / fmt::format("f{:05}.bgl", f);
      if (f < kAirportFiles) {
        kvt::bglgen::AirportSpec spec;
        spec.icao = lf_icao(f);
        spec.lat = -50.0 + 0.2 * f;
        spec.lon = -120.0 + 0.5 * f;
        spec.stands = f < kLargeAirports ? 5000 : 20 + static_cast<int>(random() % 120);
        spec.lists = f < kLargeAirports ? 4 : 1;
        kvt::bglgen::gf_writeBytes(file, kvt::bglgen::gf_sceneryFile({spec}, static_cast<std::uint32_t>(f)));
      } else if (f < kAirportFiles + kLargeOtherFiles) {
        kvt::bglgen::gf_writeBytes(file, plain);
        fs::resize_file(file, (20 + random() % 81) * 1024 * 1024);  // sparse
      } else {
        kvt::bglgen::gf_writeBytes(file, plain);
      }
    }
    std::ofstream(done) << "ok";
    return root;
  }();
  return folder;
}

void lf_prepare() {
  const fs::path& root = lf_programFolder();
  kvt::gf_setProgramFolder(root);
  kvt::gf_initWorkerSlots();
  kvt::g_msfsInstallPath.set((root / "packages").string());
  for (const char* f : {"airports/my_thirdparty", "airports/my_simaddon", "output/info"})
    fs::create_directories(root / f);
  // The copy step asks the download server about each generated file; here it answers at once.
  kvt::gf_setStockDownload([](const std::string&, const fs::path&) { return false; });
}

void BM_AirportScan(benchmark::State& state) {
  lf_prepare();
  for (auto _ : state) {
    // The files of the previous round go first, as the run start clears them before a scan.
    state.PauseTiming();
    fs::remove_all(lf_programFolder() / "airports" / "my_thirdparty");
    state.ResumeTiming();
    benchmark::DoNotOptimize(kvt::gf_scanAddonAirports({}));
  }
  state.counters["files"] = kFiles;
  state.counters["workers"] = kvt::g_maxWorkers.load();
}
BENCHMARK(BM_AirportScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The bytes the scan must read, with as many threads: the walk, the headers of every scenery
// file, and the whole of each file with an airport section.
void BM_ReadScanBytes(benchmark::State& state) {
  lf_prepare();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(lf_programFolder() / "packages")) {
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
    state.counters["MB"] = static_cast<double>(bytes.load()) / 1e6;
  }
}
BENCHMARK(BM_ReadScanBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
BENCHMARK(BM_DecodeLargeAirport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
