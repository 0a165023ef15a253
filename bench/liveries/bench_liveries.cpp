// The livery library's start-up and per-flight costs: building the indexes for 20,000 and 100,000
// liveries with an AIG registration file of 50,000 entries, and the matcher's latency per call over
// 100,000 generated flights that hit every match step and miss, with the random pick on and off, at
// 5,000, 20,000 and 100,000 liveries. The reference data base holds 200,000 registrations, and the
// flights carry them (as live flights do), so that the matcher's look-ups of the registration's
// airline and operator really find them. The baseline of the latency, timed the same way in the same
// run: one look-up of the flight's registration in the data base.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "model/aircraft_perf.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_matching.h"
#include "liveries/livery_regcodes.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"
#include "tools/dbasegen/dbase_writer.h"

namespace {

namespace fs = std::filesystem;
using kvt::LiveryData;

constexpr std::size_t kAigEntries = 50000;
constexpr std::size_t kFlights = 100000;
constexpr std::size_t kLiveriesPerAirline = 40;
constexpr std::size_t kDbaseRegistrations = 200000;

std::string lf_code(std::size_t n, std::size_t length, const char* alphabet, std::size_t base) {
  std::string out(length, alphabet[0]);
  for (std::size_t i = length; i-- > 0; n /= base) out[i] = alphabet[n % base];
  return out;
}
std::string lf_airline(std::size_t i) { return lf_code(i, 3, "ABCDEFGHIJKLMNOPQRSTUVWXY", 25); }
std::string lf_registration(std::size_t i) { return "D-" + lf_code(i, 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26); }
// The data base's registrations, apart from the liveries' codes.
std::string lf_dbaseRegistration(std::size_t i) { return "F-" + lf_code(i, 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26); }

// Types by category: large, heavy, business jets, rotorcraft, and light (in no set: category 0).
struct TypePools {
  std::vector<std::string> large, heavy, buzjet, rotor, light;
};

const TypePools& lf_types() {
  static const TypePools pools = [] {
    TypePools p;
    for (int i = 0; i < 60; ++i) p.large.push_back(fmt::format("L{:03}", i));
    for (int i = 0; i < 20; ++i) p.heavy.push_back(fmt::format("H{:02}", i));
    for (int i = 0; i < 10; ++i) p.buzjet.push_back(fmt::format("B{:02}", i));
    for (int i = 0; i < 10; ++i) p.rotor.push_back(fmt::format("R{:02}", i));
    for (int i = 0; i < 20; ++i) p.light.push_back(fmt::format("P{:02}", i));
    return p;
  }();
  return pools;
}

const std::vector<std::string>& lf_categoryModels(int list) {
  return kvt::g_categoryModels.at(static_cast<std::size_t>(list));
}

void lf_fillReferenceData() {
  kvt::NeighbourHooks hooks;
  hooks.modelHasLivery = kvt::gf_modelHasLivery;
  hooks.airlineHasModel = kvt::gf_airlineHasModel;
  hooks.airlinePrefixes = kvt::gf_airlinePrefixes;
  hooks.categoryModels = lf_categoryModels;
  kvt::gf_setNeighbourHooks(hooks);
  const TypePools& t = lf_types();
  kvt::g_dbaseTables = kvt::DbaseTables{};
  kvt::g_largeModels.insert(t.large.begin(), t.large.end());
  kvt::g_heavyModels.insert(t.heavy.begin(), t.heavy.end());
  kvt::g_buzjetModels.insert(t.buzjet.begin(), t.buzjet.end());
  kvt::g_rotorcraftModels.insert(t.rotor.begin(), t.rotor.end());
  for (const auto* pool : {&t.large, &t.heavy, &t.buzjet, &t.rotor, &t.light})
    kvt::g_validModels.insert(pool->begin(), pool->end());
  // Groups of three neighbouring types; the last light types have no liveries at all.
  for (const auto* pool : {&t.large, &t.heavy, &t.light})
    for (std::size_t i = 0; i + 2 < pool->size(); i += 3)
      kvt::g_similarGroups.push_back({(*pool)[i], (*pool)[i + 1], (*pool)[i + 2]});
  // The registrations: airlines of the liveries and others, a third with an operator of its own.
  std::mt19937 rng(19);
  kvt::g_dbaseRecords.reserve(kDbaseRegistrations);
  for (std::size_t i = 0; i < kDbaseRegistrations; ++i) {
    const auto& pool = i % 4 == 0 ? t.heavy : t.large;
    kvt::g_dbaseRecords[lf_dbaseRegistration(i)] =
        kvt::RegInfo{lf_airline(rng() % 3000), pool[rng() % pool.size()], i % 3 == 0 ? lf_airline(rng() % 3000) : "",
                     rng() % 10 == 0};
  }
}

// A sorted livery list as a scan leaves it: airlines with their share of types, generic and private
// liveries, registration codes on about 60 % and cargo liveries on about 10 %.
std::list<LiveryData> lf_liveries(std::size_t count) {
  const TypePools& t = lf_types();
  std::mt19937 rng(11);
  std::vector<LiveryData> out;
  out.reserve(count);
  const std::size_t airlines = std::max<std::size_t>(1, count / kLiveriesPerAirline);
  const auto add = [&](std::string airline, const std::string& type, bool withCode) {
    LiveryData l;
    l.title = fmt::format("Pkg{} {} {} {}", out.size() % 40, type, airline, out.size());
    l.airline = std::move(airline);
    l.type = type;
    if (withCode) l.regcode = lf_registration(out.size());
    l.cargo = rng() % 10 == 0;
    out.push_back(std::move(l));
  };
  // The generic airline has the large types and the first half of the light, jet and rotorcraft types.
  for (const auto& type : t.large) add("ZZZ", type, false);
  for (const auto* pool : {&t.light, &t.buzjet, &t.rotor})
    for (std::size_t i = 0; i < pool->size() / 2; ++i) add("ZZZ", (*pool)[i], false);
  for (std::size_t i = 0; i < t.light.size() - 3; ++i) add("PVT", t.light[i], true);
  while (out.size() < count) {
    const std::string airline = lf_airline(rng() % airlines);
    const std::uint32_t kind = static_cast<std::uint32_t>(rng() % 20);
    const auto& pool = kind < 15 ? t.large : kind < 18 ? t.heavy : kind < 19 ? t.rotor : t.buzjet;
    add(airline, pool[rng() % pool.size()], rng() % 10 < 6);
  }
  std::sort(out.begin(), out.end(), [](const LiveryData& a, const LiveryData& b) {
    return a.airline != b.airline ? a.airline < b.airline : a.type < b.type;
  });
  return {std::make_move_iterator(out.begin()), std::make_move_iterator(out.end())};
}

// The AIG registration data: half of the entries name installed liveries, the rest liveries of packages
// that are not installed; a few are special, a few are titles never to be used.
fs::path lf_aigFile(const std::list<LiveryData>& liveries) {
  const fs::path path = fs::temp_directory_path() / fmt::format("kvt_bench_aig_{}.xml", liveries.size());
  std::vector<const LiveryData*> all;
  for (const auto& l : liveries) all.push_back(&l);
  std::mt19937 rng(13);
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<AIG-regcodes>\n";
  for (std::size_t i = 0; i < kAigEntries; ++i) {
    const std::string title = i % 2 == 0 ? all[rng() % all.size()]->title : fmt::format("Not installed {}", i);
    if (i % 100 == 1) {
      out << fmt::format("  <livery title=\"{}\"/>\n", title);
      continue;
    }
    std::string codes = kvt::dbasegen::scrambleRegCode(lf_registration(1000000 + i));
    if (i % 3 == 0) codes += ", " + kvt::dbasegen::scrambleRegCode(lf_registration(2000000 + i));
    out << fmt::format("  <livery title=\"{}\" reg=\"{}\"{}/>\n", title, codes, i % 50 == 0 ? " special=\"true\"" : "");
  }
  out << "</AIG-regcodes>\n";
  return path;
}

// A program folder of its own, the log in it, the AIG data handed out by copying the prepared file.
struct BenchProgram {
  explicit BenchProgram(const fs::path& aig) {
    folder = fs::temp_directory_path() / "kvt_bench_liveries";
    fs::remove_all(folder);
    for (const char* sub : {"input/my_regcodes", "output/info", "output/errors"}) fs::create_directories(folder / sub);
    kvt::gf_setProgramFolder(folder);
    kvt::gf_openLogFileAt(folder / "Log.txt");
    kvt::gf_setAigRegcodesFetch([aig](const fs::path& target) {
      std::error_code ec;
      fs::copy_file(aig, target, fs::copy_options::overwrite_existing, ec);
      return !ec;
    });
    kvt::g_logKey.assign(false);
  }
  ~BenchProgram() {
    kvt::gf_setAigRegcodesFetch({});
    kvt::gf_closeLogFile();
    kvt::gf_setProgramFolder({});
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path folder;
};

void BM_BuildLiveryIndexes(benchmark::State& state) {
  lf_fillReferenceData();
  const std::list<LiveryData> liveries = lf_liveries(static_cast<std::size_t>(state.range(0)));
  const BenchProgram program(lf_aigFile(liveries));
  for (auto _ : state) {
    state.PauseTiming();
    std::list<LiveryData> list = liveries;
    kvt::gf_resetLiveryIndexes();
    state.ResumeTiming();
    kvt::gf_buildLiveryIndexes(list);
  }
  state.counters["liveries"] = static_cast<double>(liveries.size());
  state.counters["regcodes"] = static_cast<double>(kvt::g_regcodeMap.size());
  state.counters["airlines"] = static_cast<double>(kvt::g_airlineIndex.size());
  kvt::gf_resetLiveryIndexes();
}
BENCHMARK(BM_BuildLiveryIndexes)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Flights that land on every step: registrations (also without hyphen), airline and type, airline and
// a type it lacks but has a similar one of, the generic airline, a light type any airline has, a light
// type with no livery (substitute), and a heavy type nobody has (no match).
std::vector<kvt::AircraftPerfData> lf_flights(const std::list<LiveryData>& liveries) {
  const TypePools& t = lf_types();
  std::vector<const LiveryData*> coded, airlineLiveries;
  for (const auto& l : liveries) {
    if (!l.regcode.empty()) coded.push_back(&l);
    if (l.airline != "ZZZ" && l.airline != "PVT") airlineLiveries.push_back(&l);
  }
  std::vector<std::pair<std::string, std::string>> similar;  // airline, type it lacks
  for (const auto& [airline, byType] : kvt::g_airlineSimilarModels)
    for (const auto& [type, list] : byType) similar.emplace_back(airline, type);
  std::sort(similar.begin(), similar.end());
  std::mt19937 rng(17);
  std::vector<kvt::AircraftPerfData> flights(kFlights);
  for (std::size_t i = 0; i < kFlights; ++i) {
    kvt::FlightIdentity& id = flights[i].identity;
    id.callsign = fmt::format("BEN{}", i);
    // Beyond the first case the registration is one the data base knows; liveries have other codes.
    id.registration = lf_dbaseRegistration(rng() % kDbaseRegistrations);
    switch (i % 8) {
      case 0: {
        const LiveryData& l = *coded[rng() % coded.size()];
        id.airline = "XXX";
        id.type = "H19";
        id.registration = rng() % 2 ? l.regcode : l.regcode.substr(0, 1) + l.regcode.substr(2);
        break;
      }
      case 1:
      case 2: {
        const LiveryData& l = *airlineLiveries[rng() % airlineLiveries.size()];
        id.airline = l.airline;
        id.type = l.type;
        break;
      }
      case 3: {
        const auto& [airline, type] = similar[rng() % similar.size()];
        id.airline = airline;
        id.type = type;
        break;
      }
      case 4: id.airline = "XXX", id.type = t.large[rng() % t.large.size()]; break;
      case 5: id.airline = "XXX", id.type = t.rotor[t.rotor.size() / 2 + rng() % (t.rotor.size() / 2)]; break;
      case 6: id.airline = "XXX", id.type = t.light[t.light.size() - 1 - rng() % 2]; break;
      default: id.airline = "XXX", id.type = "H19"; break;
    }
    flights[i].category = kvt::gf_modelCategory(id.type);
    flights[i].cargoFlight = rng() % 10 == 0 ? 1 : 0;
  }
  return flights;
}

void BM_MatchLivery(benchmark::State& state) {
  lf_fillReferenceData();
  std::list<LiveryData> liveries = lf_liveries(static_cast<std::size_t>(state.range(0)));
  const BenchProgram program(lf_aigFile(liveries));
  kvt::gf_resetLiveryIndexes();
  kvt::gf_buildLiveryIndexes(liveries);
  kvt::g_randomKey.assign(state.range(1) != 0);
  kvt::gf_seedThreadRandom(23);
  const std::vector<kvt::AircraftPerfData> flights = lf_flights(liveries);
  std::vector<double> nanos(flights.size());
  std::array<std::int64_t, kvt::kMatchSteps> before{};
  for (int s = 0; s < kvt::kMatchSteps; ++s)
    before[static_cast<std::size_t>(s)] = kvt::g_matchStepCounts[static_cast<std::size_t>(s)].load();
  std::size_t matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (std::size_t i = 0; i < flights.size(); ++i) {
      kvt::AircraftPerfData record = flights[i];
      const auto start = std::chrono::steady_clock::now();
      kvt::matchLivery(record);
      const auto end = std::chrono::steady_clock::now();
      nanos[i] = std::chrono::duration<double, std::nano>(end - start).count();
      matched += record.liveryTitle.empty() ? 0 : 1;
    }
  }
  // The baseline: one data-base look-up of each flight's registration, timed the same way.
  std::vector<double> baseline(flights.size());
  std::size_t known = 0;
  for (std::size_t i = 0; i < flights.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool hit = kvt::g_dbaseRecords.contains(flights[i].identity.registration);
    const auto end = std::chrono::steady_clock::now();
    baseline[i] = std::chrono::duration<double, std::nano>(end - start).count();
    known += hit ? 1 : 0;
  }
  std::sort(nanos.begin(), nanos.end());
  std::sort(baseline.begin(), baseline.end());
  const auto at = [](const std::vector<double>& v, double q) {
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
  };
  state.counters["p50_us"] = at(nanos, 0.50) / 1000.0;
  state.counters["p99_us"] = at(nanos, 0.99) / 1000.0;
  state.counters["max_us"] = nanos.back() / 1000.0;
  state.counters["lookup_p99_us"] = at(baseline, 0.99) / 1000.0;
  state.counters["p99_per_lookup"] = at(nanos, 0.99) / at(baseline, 0.99);
  state.counters["regs_known"] = static_cast<double>(known);
  state.counters["matched"] = static_cast<double>(matched);
  for (int s = 0; s < kvt::kMatchSteps; ++s)
    state.counters[fmt::format("step{}", s + 1)] = static_cast<double>(
        kvt::g_matchStepCounts[static_cast<std::size_t>(s)].load() - before[static_cast<std::size_t>(s)]);
  kvt::g_randomKey.assign(true);
  kvt::gf_resetLiveryIndexes();
}
BENCHMARK(BM_MatchLivery)
    ->ArgsProduct({{5000, 20000, 100000}, {0, 1}})
    ->ArgNames({"liveries", "random"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
