// Hot paths of the core services: geodesy as the per-tick motion uses it, the splitting of the
// reference data's lists, version texts, and the cost of a durable save. (The closest-airport search is measured in
// bench_refdata, the traffic reader's field split in bench_rtlinks.)
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/geo.h"
#include "core/text.h"
#include "core/text_files.h"
#include "core/version.h"

namespace {

using kvt::GeoPoint;

// The live-aircraft limit: one tick's geodesy runs once per live aircraft.
constexpr int kLiveAircraft = 300;

std::vector<GeoPoint> lf_randomPoints(int count, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0);
  std::vector<GeoPoint> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points.push_back({lat(engine), lon(engine)});
  return points;
}

void BM_TickGeodesy(benchmark::State& state) {
  const std::vector<GeoPoint> from = lf_randomPoints(kLiveAircraft, 2);
  const std::vector<GeoPoint> to = lf_randomPoints(kLiveAircraft, 3);
  kvt::GroundCurve curve{.controlEast = 40.0,
                         .controlNorth = 60.0,
                         .originLat = 51.47,
                         .originLon = -0.45,
                         .startTime = 0.0,
                         .endNorth = 120.0,
                         .endEast = 80.0,
                         .endTime = 100.0};
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kLiveAircraft; ++i) {
      const GeoPoint& a = from[static_cast<std::size_t>(i)];
      const GeoPoint& b = to[static_cast<std::size_t>(i)];
      double bearing = a.initialBearing(b);
      GeoPoint next = kvt::gf_destinationPoint(a, bearing, 250.0);
      sum += a.distanceNm(next) + kvt::gf_angleDiff(bearing, b.initialBearing(a));
      GeoPoint onCurve;
      double heading = 0.0;
      if (curve.pointAt(static_cast<double>(i % 100), onCurve, heading)) sum += heading;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLiveAircraft);
}
BENCHMARK(BM_TickGeodesy)->Unit(benchmark::kMicrosecond);

// A data base list of 50 000 codes, as gf_splitCsv meets it in the type sections.
void BM_SplitLongList(benchmark::State& state) {
  std::string list;
  for (int i = 0; i < 50000; ++i) list += "B73" + std::to_string(i % 10) + " , ";
  for (auto _ : state) {
    auto parts = kvt::gf_splitCsv(list);
    benchmark::DoNotOptimize(parts.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_SplitLongList)->Unit(benchmark::kMicrosecond);

void BM_VersionLongLine(benchmark::State& state) {
  const std::string line(static_cast<std::size_t>(state.range(0)), '7');
  for (auto _ : state) {
    kvt::Version v(line);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VersionLongLine)->Arg(10)->Arg(10000)->Arg(100000);

// A save of a settings-sized file (4 KB) the way every writer saves (baseline:0: temporary file flushed
// to disk, renamed, folder flushed) beside a plain temporary-and-rename without flushing (baseline:1),
// in a folder of TMPDIR (point it at the disk the program runs from).
void BM_DurableSave(benchmark::State& state) {
  const bool baseline = state.range(0) != 0;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvt_bench_saves";
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "parameters.xml";
  const std::string text(4096, 'x');
  for (auto _ : state) {
    if (baseline) {
      const std::filesystem::path temporary = folder / "parameters.xml.plain";
      std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
      std::filesystem::rename(temporary, target);
    } else {
      benchmark::DoNotOptimize(kvt::gf_writeFile(text, target, false));
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DurableSave)->Arg(0)->Arg(1)->ArgNames({"baseline"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
