#pragma once
// Shared fixture of the livery index, registration-code and matching tests: a temporary program
// folder with the log captured, a small reference data base, the check boxes' state read back, and
// livery lists made in code. Every test starts and ends with empty livery indexes.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/parameter.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "model/sim_not_created.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_matching.h"
#include "liveries/livery_regcodes.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"
#include "tests/support/program_folder_test.h"
#include "tests/support/recording_controls.h"

namespace kvt::test {

inline const std::vector<std::string>& lf_categoryModelsHook(int list) {
  return g_categoryModels.at(static_cast<std::size_t>(list));
}

// The reference data asks the livery library through these, as the program's wiring installs them.
inline void gf_installLiveryHooks() {
  NeighbourHooks hooks;
  hooks.modelHasLivery = gf_modelHasLivery;
  hooks.airlineHasModel = gf_airlineHasModel;
  hooks.airlinePrefixes = gf_airlinePrefixes;
  hooks.categoryModels = lf_categoryModelsHook;
  gf_setNeighbourHooks(hooks);
}

inline LiveryData gf_livery(std::string airline, std::string type, std::string title, std::string regcode = {},
                            bool cargo = false) {
  LiveryData livery;
  livery.airline = std::move(airline);
  livery.type = std::move(type);
  livery.title = std::move(title);
  livery.regcode = std::move(regcode);
  livery.cargo = cargo;
  return livery;
}

// A flight as the matcher is asked for it: its airline, type, callsign and registration, the category
// its type gives, and whether it flies cargo.
inline AircraftPerfData gf_flight(std::string airline, std::string type, std::string callsign,
                                  std::string registration = {}, bool cargo = false) {
  AircraftPerfData record;
  record.identity.airline = std::move(airline);
  record.identity.type = std::move(type);
  record.identity.registration = std::move(registration);
  record.identity.callsign = std::move(callsign);
  record.category = gf_modelCategory(record.identity.type);
  record.cargoFlight = cargo ? 1 : 0;
  return record;
}

class LiveryTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    m_controls.clear();
    gf_setAigRegcodesFetch({});
    gf_installLiveryHooks();
    lf_resetLiveryState();
    g_dbaseTables = DbaseTables{};
    g_largeModels = {"A20N", "A321", "B738", "B744"};
    g_heavyModels = {"B77W"};
    g_buzjetModels = {"C25A"};
    g_rotorcraftModels = {"EC35"};
    g_highPerformanceModels = {"F16"};
    g_validModels = {"A20N", "A321", "B738", "B744", "B77W", "C25A", "EC35", "F16", "C172", "C152"};
    g_similarGroups = {{"A20N", "A321"}};
    gf_seedThreadRandom(1234);
  }
  void TearDown() override {
    lf_resetLiveryState();
    g_dbaseTables = DbaseTables{};
    gf_setNeighbourHooks(NeighbourHooks{});
    ProgramFolderTest::TearDown();
  }

  // Builds the indexes from the liveries given, as the start-up does.
  void build(std::vector<LiveryData> liveries) {
    std::list<LiveryData> list;
    for (auto& livery : liveries) list.push_back(std::move(livery));
    gf_buildLiveryIndexes(list);
  }
  void rebuild(std::vector<LiveryData> liveries) {
    gf_resetLiveryIndexes();
    build(std::move(liveries));
  }

  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<std::string> texts(const TitleViews& views) { return {views.begin(), views.end()}; }
  std::string marked(const std::string& text) const { return std::string(g_logMarker) + text; }
  const RecordingControls& controls() const { return m_controls; }

 private:
  static void lf_resetLiveryState() {
    gf_resetLiveryIndexes();
    for (auto& models : g_categoryModels) models.clear();
    gf_clearDontUseTitles();
    g_offlineRegcodeLines.clear();
    g_notCreatedTitles.clear();
    g_notCreatedTypes.clear();
    for (auto& count : g_matchStepCounts) count.store(0);
    g_similarModels.clear();
    g_airlineSimilarModels.clear();
    g_liveryCount.store(-1);
  }

  RecordingControls m_controls;  // what the check boxes are to show
};

}  // namespace kvt::test
