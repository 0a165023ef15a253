// The park airport's costs on the main-loop thread: a change of park airport between two large
// airports (2,000 stands of 100 options each, with a learned file of 1,000 stands of 50 options,
// against a data base of 200,000 registrations) through the program's own steps, with the worst
// main-loop tick of it; the whole load as a read on the main loop would cost (freeing the old stands,
// reading and merging, the planner); saving the learned file; and reading a 3,000-entry
// park-airport list against the simulator's 44,000 airports.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "airports/engine_hooks.h"
#include "airports/learned_save.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/run_services.h"
#include "core/day_slot.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "links/sim_user_aircraft.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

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

// The engine's side of the park airport as the program's wiring installs it: the planner, the
// clearing of the airport and the stand lookup.
void lf_installEngineHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const char* t : kTypes) {
    kvt::g_validModels.insert(t);
    kvt::g_largeModels.insert(t);
    kvt::g_halfWingspans[t] = 17.0 / 1852.0;
  }
  kvt::g_nowSlot.store(kvt::gf_makeDaySlot(3, 20));
  kvt::ParkingHooks hooks;
  hooks.disableControls = [] { kvt::gf_disableControls(); };
  hooks.enableControls = [] { kvt::gf_enableControls(); };
  hooks.plannerBusy = [] { return kvt::g_parkingBusy.load(); };
  hooks.planEmpty = [] { return kvt::gf_planEmpty(); };
  hooks.calculateStaticParking = [] { kvt::gf_calculateStaticParking(); };
  hooks.clearParkAirport = [] { kvt::gf_clearParkAirport(); };
  hooks.leaveEngineParking = [] { kvt::gf_leaveEngineParking(); };
  hooks.standNameAtPosition = [](double lat, double lon) { return kvt::gf_standNameAtPosition(lat, lon); };
  kvt::gf_setParkingHooks(std::move(hooks));
  kvt::gf_bindParkingLinkHooks();  // the park-airport step sees the user aircraft as in the program
}

double lf_ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The whole load as one step on the main loop would take it: the old airport's stands and plan
// freed, the new files read and merged, the planner run. state.range(0): 1 when every option names
// another aircraft (the worst case for the data base).
void BM_LoadParkAirport(benchmark::State& state) {
  lf_prepareAirport();
  lf_installEngineHooks();
  const std::string icao = state.range(0) ? "BNCU" : "BNCH";
  lf_load(icao);
  kvt::gf_calculateStaticParking();
  std::size_t options = 0;
  double planMs = 0;
  for (auto _ : state) {
    kvt::gf_leaveParkAirport();
    kvt::gf_waitOffLoopIdle();  // the freeing that the leave hands off counts here
    const std::string result = lf_load(icao);
    if (!result.empty()) state.SkipWithError(result.c_str());
    const auto planStart = std::chrono::steady_clock::now();
    kvt::gf_calculateStaticParking();
    planMs = lf_ms(std::chrono::steady_clock::now() - planStart);
    state.PauseTiming();
    options = 0;
    for (const kvt::ParkPosition& s : kvt::g_parkPositions) options += s.options.size();
    state.ResumeTiming();
  }
  state.counters["options"] = static_cast<double>(options);
  state.counters["planner_ms"] = planMs;
  state.counters["planned"] = static_cast<double>(kvt::plannedStatics.size());
  kvt::gf_leaveParkAirport();
  kvt::gf_waitOffLoopIdle();
}
BENCHMARK(BM_LoadParkAirport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A change of park airport through the program's own steps, paced like the main loop (a tick every
// 10 ms): the old airport is given up for a nearer listed one, which is chosen, loaded off the main
// loop, installed and planned. Every main-loop step of it is timed: the park-airport calls and every
// tick's taking of the work. worst_tick_ms is the longest of them all, the planner's own tick
// (planner_tick_ms) and the leave's included; load_ms the time from the load's start until its
// stands were installed. state.range(0): 1 when something was learned at the airport left, whose
// learned file is then saved as it is left: the leave's tick (leave_tick_ms) takes what the save
// writes and hands the writing off, and the load of the next airport waits behind it on the worker.
void BM_ParkAirportChange(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kTick = std::chrono::milliseconds(10);
  lf_prepareAirport();
  lf_installEngineHooks();
  const double nm = 1.0 / 60.0;
  kvt::g_airports = {kvt::Airport{"BNCH", "", 52.0, 4.0, 10}, kvt::Airport{"BNCU", "", 52.0 + 6 * nm, 4.0, 10}};
  kvt::g_destination.assign("BNCH");  // the list keeps its order: its first entry is the one in view
  kvt::g_learnSoft.assign(false);     // the quality rule changes no setting: only learning is saved
  kvt::g_userOnGround.store(false);
  kvt::g_userAircraft.heightAboveGround = 1000;
  kvt::g_parkAirports = {kvt::ParkAirportEntry{"BNCH", "", 52.0, 4.0, 0}};
  kvt::g_userAircraft.latitude = 52.0;
  kvt::g_userAircraft.longitude = 4.0;
  kvt::gf_parkAirportTick(false);  // BNCH chosen
  kvt::gf_parkAirportTick(false);  // and loaded
  while (kvt::gf_parkAirportWorkPending()) {
    kvt::gf_parkAirportWorkTick();
    std::this_thread::sleep_for(kTick);
  }
  const fs::path learnedFile = kvt::gf_programPath("airports/learned2024/thirdparty/Bench/BNCH.xml");
  const fs::file_time_type learnedBefore = fs::last_write_time(learnedFile);
  std::vector<double> steps;
  double worst = 0, planner = 0, apply = 0, leave = 0, load = 0;
  int ticks = 0;
  for (auto _ : state) {
    const auto timed = [&](auto&& step) {
      const auto t0 = Clock::now();
      step();
      const double ms = lf_ms(Clock::now() - t0);
      steps.push_back(ms);
      return ms;
    };
    // The other airport comes first in the list, and the user aircraft flies to it.
    const std::string next = kvt::g_parkAirport.value() == "BNCH" ? "BNCU" : "BNCH";
    const kvt::Airport a = *kvt::gf_findAirport(next);
    kvt::g_parkAirports.insert(kvt::g_parkAirports.begin(), kvt::ParkAirportEntry{next, "", a.lat, a.lon, 0});
    kvt::g_parkAirports.resize(2);
    kvt::g_userAircraft.latitude = a.lat;
    kvt::g_userAircraft.longitude = a.lon;
    kvt::g_learnedUpdates.store(static_cast<int>(state.range(0)));
    leave = std::max(leave, timed([] { kvt::gf_parkAirportTick(false); }));  // the old airport is given up
    worst = std::max(worst, leave);
    worst = std::max(worst, timed([] { kvt::gf_parkAirportTick(false); }));  // the next one is chosen
    const auto loadStart = Clock::now();
    worst = std::max(worst, timed([] { kvt::gf_parkAirportTick(false); }));  // its load starts
    bool installed = false;
    while (kvt::gf_parkAirportWorkPending()) {
      std::this_thread::sleep_for(kTick);
      const bool planNext = installed;
      const double ms = timed([] { kvt::gf_parkAirportWorkTick(); });
      ++ticks;
      worst = std::max(worst, ms);
      if (planNext) {
        planner = std::max(planner, ms);
      } else {
        if (kvt::g_parkingActive.load() && !installed) {
          installed = true;
          apply = std::max(apply, ms);
          load = std::max(load, lf_ms(Clock::now() - loadStart));
        }
      }
    }
    if (kvt::g_parkAirport.value() != next || kvt::g_parkPositions.size() != kStands)
      state.SkipWithError("the change did not load the other airport");
  }
  if ((fs::last_write_time(learnedFile) != learnedBefore) != (state.range(0) == 1))
    state.SkipWithError("the leave saved the learned file or left it, against what was learned");
  std::sort(steps.begin(), steps.end());
  state.counters["worst_tick_ms"] = worst;
  state.counters["leave_tick_ms"] = leave;
  state.counters["apply_tick_ms"] = apply;
  state.counters["planner_tick_ms"] = planner;
  state.counters["load_ms"] = load;
  state.counters["p50_step_ms"] = steps[steps.size() / 2];
  state.counters["ticks"] = static_cast<double>(ticks);
  kvt::g_destination.assign("");
  kvt::gf_clearParkAirport();
  kvt::gf_waitOffLoopIdle();
}
BENCHMARK(BM_ParkAirportChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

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
  kvt::g_parkingActive.store(false);
  kvt::gf_leaveParkAirport();
  kvt::gf_waitOffLoopIdle();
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kvt::gf_endOffLoopWork();
  return 0;
}
