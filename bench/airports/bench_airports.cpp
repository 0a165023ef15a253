// The park airport's costs on the main-loop thread: loading a large airport (2,000 stands of 100
// options) with a large learned file (1,000 stands of 50 options) against a data base of 200,000
// registrations, saving its learned file, and reading a 3,000-entry park-airport list against the
// simulator's 44,000 airports.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStands = 2000;
constexpr int kOptionsPerStand = 100;
constexpr int kLearnedStands = 1000;
constexpr int kLearnedOptions = 50;
constexpr int kRegistrations = 200000;
constexpr int kAirports = 44000;
constexpr int kListedAirports = 3000;

const char* const kAirlines[] = {"KLM", "DLH", "BAW", "AFR", "EZY", "RYR", "UAE", "DAL"};
const char* const kTypes[] = {"A320", "B738", "A321", "E190", "B77W", "A388"};

std::string lf_registration(int i) { return fmt::format("PH-{:06}", i); }

const std::string& lf_head(const std::string& parameters) {
  static std::string head;
  head =
      "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" "
      "value=\"1.0.0\"/><info name=\"date\" value=\"Dec 21, 2025\"/></meta>\n<parameters>" +
      parameters + "</parameters>\n";
  return head;
}

// Distinct aircraft of one airport's files: the aircraft seen there over the weeks; half of them
// are in the data base.
constexpr int kAircraftSeen = 10000;

// Options: a known registration in half of them, an airline and type in the others. Drawn from
// the aircraft seen at the airport, or (unique) from twice the data base's size.
std::string lf_opt(std::mt19937& rng, int n, bool unique) {
  std::uniform_int_distribution<int> reg(0, kRegistrations * 2);
  std::uniform_int_distribution<int> seen(0, kAircraftSeen - 1);
  std::uniform_int_distribution<int> day(1, 7);
  std::uniform_int_distribution<int> slot(0, 45);
  const int r = unique ? reg(rng) : (seen(rng) * (kRegistrations * 2 / kAircraftSeen));
  const int s = slot(rng);
  const std::string hh = fmt::format("{},{},{}", s, s + 1, s + 2);
  if (r < kRegistrations)
    return fmt::format("<opt reg=\"{}\" day=\"{}\" hh=\"{}\" cs=\"C{}\"/>", lf_registration(r), day(rng), hh, n);
  return fmt::format("<opt reg=\"N{}\" airl=\"{}\" type=\"{}\" day=\"{}\" hh=\"{}\" cs=\"C{}:D{}\"/>", r,
                     kAirlines[r % 8], kTypes[r % 6], day(rng), hh, n, n);
}

void lf_writeAirport(const std::string& icao, bool unique) {
  std::mt19937 rng(7);
  std::string airport = lf_head(
      "<parameter name=\"airport_name\" value=\"Bench Field\"/><parameter name=\"publisher\" "
      "value=\"Bench\"/><parameter name=\"altitude\" value=\"10\"/>");
  airport += "<parkpositions>\n";
  for (int i = 0; i < kStands; ++i) {
    airport += fmt::format(
        "<parkpos id=\"S{}\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" heading=\"90.0\" radius=\"25.0\" "
        "cargo=\"false\" ramp=\"false\">",
        i, 52.0 + (i / 50) * 0.0005, 4.0 + (i % 50) * 0.0008);
    for (int k = 0; k < kOptionsPerStand; ++k) airport += lf_opt(rng, k, unique);
    airport += "</parkpos>\n";
  }
  std::ofstream(kvt::gf_programPath("airports/my_thirdparty2024/" + icao + ".xml")) << airport << "</parkpositions>\n";
  std::string learned = lf_head(
      "<parameter name=\"airport_name\" value=\"Bench Field\"/><parameter name=\"publisher\" "
      "value=\"Bench\"/><parameter name=\"MAX_FIT\" value=\"40\"/>");
  learned += "<parkpositions>\n";
  for (int i = 0; i < kLearnedStands; ++i) {
    learned += fmt::format("<parkpos id=\"S{}\">", i * 2);
    for (int k = 0; k < kLearnedOptions; ++k) learned += lf_opt(rng, k, unique);
    learned += "</parkpos>\n";
  }
  std::ofstream(kvt::gf_programPath("airports/learned2024/thirdparty/Bench/" + icao + ".xml"))
      << learned << "</parkpositions>\n";
}

void lf_prepareAirport() {
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path program = fs::temp_directory_path() / "kvt_bench_airports";
  fs::remove_all(program);
  fs::create_directories(program / "airports/my_thirdparty2024");
  fs::create_directories(program / "airports/learned2024/thirdparty/Bench");
  kvt::gf_setProgramFolder(program);
  kvt::g_msfs2020.assign(false);
  for (int i = 0; i < kRegistrations; ++i)
    kvt::g_dbaseRecords.emplace(lf_registration(i),
                                kvt::RegInfo{kAirlines[i % 8], kTypes[i % 6], i % 3 ? "" : "OPR", false});
  lf_writeAirport("BNCH", false);
  lf_writeAirport("BNCU", true);
}

std::string lf_load(const std::string& icao = "BNCH") {
  kvt::g_parkAirport.assign(icao);
  kvt::g_parkAirportInfo = kvt::ParkAirportInfo{};
  return kvt::gf_readApf("airports/my_thirdparty2024/" + icao + ".xml", kvt::g_parkAirportInfo,
                         kvt::g_parkAirportQuality);
}

// state.range(0): 1 when every option names another aircraft (the worst case for the data base).
void BM_LoadParkAirport(benchmark::State& state) {
  lf_prepareAirport();
  std::size_t options = 0;
  for (auto _ : state) {
    const std::string result = lf_load(state.range(0) ? "BNCU" : "BNCH");
    if (!result.empty()) state.SkipWithError(result.c_str());
    state.PauseTiming();
    options = 0;
    for (const kvt::ParkPosition& s : kvt::g_parkPositions) options += s.options.size();
    kvt::g_parkPositions.clear();
    state.ResumeTiming();
  }
  state.counters["options"] = static_cast<double>(options);
}
BENCHMARK(BM_LoadParkAirport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveLearnedFile(benchmark::State& state) {
  lf_prepareAirport();
  const std::string result = lf_load();
  if (!result.empty()) state.SkipWithError(result.c_str());
  for (auto _ : state) {
    kvt::g_learnedUpdates.store(1);
    kvt::gf_saveAirportFile();
  }
  state.counters["bytes"] =
      static_cast<double>(fs::file_size(kvt::gf_programPath("airports/learned2024/thirdparty/Bench/BNCH.xml")));
  kvt::g_parkPositions.clear();
}
BENCHMARK(BM_SaveLearnedFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadParkAirportList(benchmark::State& state) {
  lf_prepareAirport();
  kvt::g_airports.clear();
  for (int i = 0; i < kAirports; ++i)
    kvt::g_airports.push_back(kvt::Airport{fmt::format("A{:05}", i), "", -60.0 + i * 0.003, (i % 360) - 180.0, 0});
  std::string list;
  for (int i = 0; i < kListedAirports; ++i) list += fmt::format("A{:05},G{}\n", (i * 14) % kAirports, i);
  std::ofstream(kvt::gf_programPath("airports/my_park_airports.txt")) << list;
  for (auto _ : state) kvt::gf_readParkAirports();
  state.counters["entries"] = static_cast<double>(kvt::g_parkAirports.size());
}
BENCHMARK(BM_ReadParkAirportList)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
BENCHMARK_MAIN();
