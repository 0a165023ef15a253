// The live-aircraft list file and the callsign lookup: the file's exact bytes for a mixed fleet,
// the empty file, a silent failure, the file deleted at the start and before a restart, the lookup
// found and not found, and the lookup undone when its aircraft is removed or changes its livery.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "airports/park_airports.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "tests/support/files.h"
#include "tests/support/program_folder_test.h"
#include "traffic/ai_engine.h"
#include "links/traffic_report.h"
#include "traffic/engine_state.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

// Starts each test with no live aircraft, no earlier lookup and two stands; a test adds its own
// aircraft with add or addFleet. The lookup state is global, so it is reset both before and after
// a test.
class CallsignLookup : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    gf_clearAi();
    g_lookupObjectId.store(kNoObject);
    g_lookupText.assign("");
    // The stands are added after gf_clearAi, which empties the stand list, and under the mutex
    // that guards it.
    std::lock_guard lock(g_parkPositionsMutex);
    for (const char* name : {"G1", "G2"}) {
      ParkPosition p;
      p.name = name;
      // Ids count from 1 in list order: G1 gets 1 and G2 gets 2. Stand id 0, the default in add,
      // therefore matches neither.
      p.id = static_cast<std::int32_t>(g_parkPositions.size() + 1);
      g_parkPositions.push_back(std::move(p));
    }
  }
  void TearDown() override {
    gf_clearAi();
    g_lookupObjectId.store(kNoObject);
    g_lookupText.assign("");
    ProgramFolderTest::TearDown();
  }
  // A live aircraft as the list sees it.
  static LiveAircraft& add(const std::string& callsign, const std::string& airline, const std::string& type,
                           std::uint32_t objectId, AiObjectState objectState, LiveState liveState,
                           std::int32_t standId = 0) {
    LiveAircraft a;
    a.identity.callsign = callsign;
    a.identity.airline = airline;
    a.identity.type = type;
    a.objectId = ObjectId{objectId};
    // Derived from the object id, so aircraft with different object ids also differ here: 101
    // gives 0x400065.
    a.hexId = HexId{0x400000 + objectId};
    a.objectState = objectState;
    a.liveState = liveState;
    a.onGround = liveState != LiveState::Airborne;
    a.standId = standId;
    liveAircraft.push_back(std::move(a));
    gf_liveListChanged();
    return liveAircraft.back();
  }
  // Covers the cases the list and the lookup must tell apart: an aircraft without an airline, one
  // still queued for creation (SAS1), one being removed (SAS2), and parked ones with stand id 2
  // (G2), 0 and 99, the last two matching no stand. The order matters: tests reach KLM1001 as
  // liveAircraft[1] and DLH4 as liveAircraft[2], and the golden file is compared with the output
  // for exactly this fleet.
  static void addFleet() {
    add("EZY12", "EZY", "A320", 103, AiObjectState::InSimulator, LiveState::Parked, 2);
    add("KLM1001", "KLM", "B738", 101, AiObjectState::InSimulator, LiveState::Airborne);
    add("DLH4", "DLH", "A320", 102, AiObjectState::InSimulator, LiveState::Taxi);
    add("BAW9", "BAW", "A388", 104, AiObjectState::InSimulator, LiveState::Parked, 0);
    add("SAS1", "SAS", "A320", 0, AiObjectState::CreationQueued, LiveState::Taxi);
    add("N123AB", "", "C172", 105, AiObjectState::InSimulator, LiveState::Airborne);
    add("SAS2", "SAS", "A320", 107, AiObjectState::RemovalRequested, LiveState::Airborne);
    add("AFR7", "AFR", "A320", 106, AiObjectState::InSimulator, LiveState::Parked, 99);
  }
  std::filesystem::path listFile() const { return at(kCallsign2ObjectIdFile); }
};

TEST_F(CallsignLookup, ListFileMatchesTheGoldenFileByteForByte) {
  addFleet();
  gf_writeCallsign2ObjectId();
  const std::string golden =
      test::gf_readFile(std::filesystem::path(KVT_TEST_DATA_DIR) / "traffic" / "Callsign2ObjectId.txt");
  // Without this check an empty golden file would let an empty list file pass.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(test::gf_readFile(listFile()), golden);
}

TEST_F(CallsignLookup, ListFileIsEmptyWithoutAircraftAndAFailureIsSilent) {
  add("SAS1", "SAS", "A320", 0, AiObjectState::CreationQueued, LiveState::Taxi);
  // Old content makes the later check meaningful: an empty file then proves a rewrite, not just a
  // file that was already empty. The temporary stream closes at the end of the statement, so the
  // text is on disk before the next call.
  std::ofstream(listFile()) << "stale\r\n";
  gf_writeCallsign2ObjectId();
  ASSERT_TRUE(std::filesystem::exists(listFile()));
  EXPECT_EQ(test::gf_readFile(listFile()), "") << "nothing in the simulator: an empty file replaces the old one";

  // A folder in the file's place: nothing is written and nothing is shown or logged.
  std::filesystem::remove(listFile());
  std::filesystem::create_directory(listFile());
  // This aircraft is in the simulator, so there is now a line to write and the attempt cannot pass
  // merely for lack of content.
  add("KLM1", "KLM", "B738", 5, AiObjectState::InSimulator, LiveState::Airborne);
  const std::size_t logBefore = logLines().size();
  gf_writeCallsign2ObjectId();
  EXPECT_TRUE(std::filesystem::is_directory(listFile()));
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(logLines().size(), logBefore);
}

TEST_F(CallsignLookup, LookupFindsOnlyAircraftInTheSimulatorAndKeepsAnEarlierFind) {
  addFleet();
  // gf_findCallsign takes no argument: it reads the typed text from g_callsign2ObjectId and leaves
  // its answer in g_lookupObjectId and g_lookupText. DLH4 has object id 102, hence "= 102".
  g_callsign2ObjectId.assign("DLH4");
  gf_findCallsign();
  EXPECT_EQ(g_lookupObjectId.load(), ObjectId{102});
  EXPECT_EQ(g_lookupText.value(), "= 102");
  EXPECT_TRUE(messages().empty());

  struct Case {
    const char* typed;
    const char* why;
  };
  // SAS1 and SAS2 are in the live list under exactly these callsigns, so only their object state
  // keeps them from being found. DLH is the start of DLH4 and would be found by a prefix match.
  const Case unknown[] = {{"SAS1", "creation still queued"},
                          {"SAS2", "being removed"},
                          {"DLH", "not exactly the callsign"},
                          {"XYZ99", "not there at all"}};
  for (const Case& c : unknown) {
    SCOPED_TRACE(c.why);
    const std::size_t shownBefore = messages().size();
    // The case before has emptied the text; putting it back shows that this very call clears it.
    // The object id is not reset, because it must survive all four failures.
    g_lookupText.assign("= 102");
    g_callsign2ObjectId.assign(c.typed);
    gf_findCallsign();
    EXPECT_EQ(g_lookupText.value(), "");
    EXPECT_EQ(g_lookupObjectId.load(), ObjectId{102}) << "the earlier find stays";
    // Exactly one message per failed lookup; the assertion also guards the call of back() below.
    ASSERT_EQ(messages().size(), shownBefore + 1);
    EXPECT_EQ(messages().back(), fmt::format("callsign \"{}\" is unknown", c.typed));
  }
  EXPECT_TRUE(logHas("callsign \"XYZ99\" is unknown"));
}

TEST_F(CallsignLookup, RemovalOfTheFoundAircraftUndoesTheLookup) {
  addFleet();
  g_callsign2ObjectId.assign("KLM1001");
  gf_findCallsign();
  ASSERT_EQ(g_lookupObjectId.load(), ObjectId{101});

  // Index 2 is DLH4. It goes before index 1, so KLM1001 keeps its index whatever happens to the
  // entry behind it.
  gf_removeAiAircraft(liveAircraft[2]);  // another aircraft: the lookup stays
  EXPECT_EQ(g_lookupObjectId.load(), ObjectId{101});
  EXPECT_EQ(g_lookupText.value(), "= 101");

  gf_removeAiAircraft(liveAircraft[1]);
  EXPECT_EQ(g_lookupObjectId.load(), kNoObject);
  EXPECT_EQ(g_lookupText.value(), "");
  EXPECT_EQ(g_callsign2ObjectId.value(), "") << "the edit is emptied";
}

// Differs from a removal in what happens to the edit: both clear the object id and the text, but
// here the edit goes from KLM1001 to KLM1002 instead of being emptied.
TEST_F(CallsignLookup, ALiveryChangeOfTheFoundAircraftUndoesTheLookupAndKeepsItsNewCallsign) {
  addFleet();
  g_guidChanges.assign(true);
  g_callsign2ObjectId.assign("KLM1001");
  gf_findCallsign();
  ASSERT_EQ(g_lookupObjectId.load(), ObjectId{101});

  // Only the callsign is filled in; the other fields keep their defaults. mergeReport returns
  // false for this change, and the lookup is already undone when it returns.
  TrafficReport report;
  report.identity.callsign = "KLM1002";
  EXPECT_FALSE(liveAircraft[1].mergeReport(report)) << "a callsign change re-creates the aircraft";
  EXPECT_EQ(g_lookupObjectId.load(), kNoObject);
  EXPECT_EQ(g_lookupText.value(), "");
  EXPECT_EQ(g_callsign2ObjectId.value(), "KLM1002") << "the edit shows the callsign to look up again";
}

TEST_F(CallsignLookup, ListFileIsDeletedAtTheStartAndBeforeARestart) {
  // Both functions have the same signature and must delete the file by themselves, so one loop
  // body serves them. The file is written anew in each round, since the round before, like
  // gf_clearAi in SetUp, has left none.
  for (const auto& [what, step] : {std::pair<const char*, void (*)()>{"start of the run", &gf_initAiContainers},
                                   std::pair<const char*, void (*)()>{"restart", &gf_clearAi}}) {
    SCOPED_TRACE(what);
    std::ofstream(listFile()) << "Air KLM1001   KLM B738: 101 \r\n";
    ASSERT_TRUE(std::filesystem::exists(listFile()));
    step();
    EXPECT_FALSE(std::filesystem::exists(listFile()));
    step();  // no file: nothing to delete, no error
  }
}

}  // namespace
}  // namespace kvt
