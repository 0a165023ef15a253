// The learned file saved as the park airport is left: written off the main loop, byte for byte what
// a save here and now writes, before the next load of the airport reads it, and told as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "airports/airport_file.h"
#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "model/flight_identity.h"
#include "model/stand_option.h"
#include "tests/airports/park_airport_fixture.h"
#include "tests/support/files.h"
#include "tests/support/held_worker.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;

const std::string kLearnedPath = "airports/learned2024/thirdparty/Some Pub/EGLL.xml";
// Tue Dec 22 10:11:12 2026 (UTC): the time every message of these tests names.
constexpr std::int64_t kNow = 1797934272;

class LeaveSaveTest : public test::ParkAirportTest {
 protected:
  void SetUp() override {
    ParkAirportTest::SetUp();
    gf_setClock([] { return kNow; });
  }
  void TearDown() override {
    ParkAirportTest::TearDown();
    gf_setClock({});
  }
  // EGLL in sight, chosen and loaded through the program's steps.
  void loadEgll() {
    writeAirportFile("EGLL");
    g_parkAirports = {ParkAirportEntry{"EGLL", "", 52, 0, 0}};
    userAt(52.0, 0, false, 1000);
    tick(false);
    tick(false);
    ASSERT_TRUE(g_parkingActive.load());
  }
  // One use of the stand learned as the engine learns it.
  void learn(const std::string& stand, const std::string& airline, DaySlot slot) {
    for (ParkPosition& s : g_parkPositions) {
      if (s.name != stand) continue;
      FlightIdentity flight;
      flight.airline = airline;
      flight.type = "A320";
      gf_addOption(s.options, flight, false, slot, airline + "12", "", &test::gf_fakeRegistrationOwner);
      g_learnedUpdates.fetch_add(1);
    }
  }
  std::string learnedFile() { return test::gf_readFile(program(kLearnedPath)); }
  // The log from the mark on.
  std::string logSince(std::size_t mark) { return m_log.text().substr(mark); }
  std::size_t logMark() { return m_log.text().size(); }
};

// The leave hands the writing to the worker: the loop ticks on while it waits there, and the file
// that lands is the one a save on the loop writes for the same stands and settings (MAX_LIVE as at
// the leave, not as changed right after), with the same message.
TEST_F(LeaveSaveTest, TheLeaveWritesOffTheLoopWhatASaveHereWrites) {
  loadEgll();
  learn("S2", "DLH", gf_makeDaySlot(2, 20));
  learn("S3", "EZY", gf_makeDaySlot(5, 41));
  g_maxLive.assign(12);
  const std::string message = "10:11:12 \"" + kLearnedPath + "\" saved with 2 updates ";
  std::size_t mark = logMark();
  gf_saveAirportFile();
  const std::string reference = learnedFile();
  ASSERT_NE(reference.find("<parameter name=\"MAX_LIVE\" value=\"12\""), std::string::npos) << reference;
  ASSERT_EQ(test::gf_occurrences(logSince(mark), message), 1);
  const std::string saveHere = logSince(mark);
  fs::remove(program(kLearnedPath));
  g_learnedUpdates.store(2);

  mark = logMark();
  {
    const test::HeldWorker held;
    gf_leaveParkAirport();
    g_maxLive.assign(30);  // as the engine does right after the leave
    EXPECT_EQ(g_learnedUpdates.load(), 0);
    for (int i = 0; i < 20; ++i) gf_parkAirportWorkTick();
    EXPECT_TRUE(gf_parkAirportWorkPending());
    EXPECT_FALSE(fs::exists(program(kLearnedPath)));
    EXPECT_EQ(logSince(mark), "") << "the save tells nothing before it is done";
  }
  settle();
  EXPECT_EQ(learnedFile(), reference);
  EXPECT_EQ(logSince(mark), saveHere);
  EXPECT_FALSE(gf_parkAirportWorkPending());
}

// Left and chosen again at once: the load, given to the worker after the save, reads what the leave
// saved; the save's lines come before the load's.
TEST_F(LeaveSaveTest, TheAirportChosenAgainAtOnceLoadsWhatTheLeaveSaved) {
  loadEgll();
  learn("S2", "DLH", gf_makeDaySlot(2, 20));
  {
    const test::HeldWorker held;
    gf_leaveParkAirport();
    gf_parkAirportTick(false);  // in sight again: chosen
    ASSERT_EQ(g_parkAirport.value(), "EGLL");
    gf_parkAirportTick(false);  // its load starts behind the save
  }
  settle();
  ASSERT_TRUE(g_parkingActive.load());
  int learned = 0;
  for (const ParkPosition& s : g_parkPositions)
    for (const StandOption& o : s.options)
      if (o.learned) {
        ++learned;
        EXPECT_EQ(s.name + ":" + o.airline, "S2:DLH");
      }
  EXPECT_EQ(learned, 1);
  const std::string log = m_log.text();
  const std::size_t saved = log.find("saved with 1 update ");
  ASSERT_NE(saved, std::string::npos);
  EXPECT_LT(saved, log.find("Read from learned airport file: \"" + kLearnedPath + "\""));
}

// A save that fails off the loop is told with the same lines as one that fails here, the file there
// stays as it was, and the worker goes on: the next visit's save writes it.
TEST_F(LeaveSaveTest, AFailedSaveIsToldAsEverAndLosesNothing) {
  struct Case {
    const char* what;
    bool blockFolder;  // a file where the learned folder belongs
    bool breakOff;     // the write breaks off halfway
  };
  const Case cases[] = {{"the folder cannot be made", true, false}, {"the write breaks off", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(program("airports/learned2024"));
    if (c.blockFolder) writeProgramFile("airports/learned2024/thirdparty/Some Pub", "in the way");
    if (c.breakOff) writeProgramFile(kLearnedPath, test::apfHead({{"airport_name", "EGLL Field"}}));
    const std::string before = c.blockFolder ? "" : learnedFile();
    loadEgll();
    learn("S1", "KLM", gf_makeDaySlot(1, 1));
    if (c.breakOff) gf_setApfWriteFault([] { return true; });
    std::size_t mark = logMark();
    gf_saveAirportFile();
    const std::string failedHere = logSince(mark);
    EXPECT_NE(failedHere.find("10:11:12 saving \"" + kLearnedPath + "\" did not succeed"), std::string::npos);
    EXPECT_NE(failedHere.find("===> what was learned at EGLL is not saved"), std::string::npos);

    g_learnedUpdates.store(1);
    mark = logMark();
    gf_leaveParkAirport();
    settle();
    EXPECT_EQ(logSince(mark), failedHere);
    if (c.breakOff) EXPECT_EQ(learnedFile(), before) << "the old file stays whole";
    else EXPECT_EQ(test::gf_readFile(program("airports/learned2024/thirdparty/Some Pub")), "in the way");
    gf_setApfWriteFault(nullptr);

    // The next visit: the way is clear, and its save lands.
    fs::remove_all(program("airports/learned2024/thirdparty/Some Pub"));
    loadEgll();
    learn("S3", "EZY", gf_makeDaySlot(3, 3));
    gf_leaveParkAirport();
    settle();
    EXPECT_NE(learnedFile().find("EZY12"), std::string::npos);
  }
}

// A learned file that was not merged whole is kept as a backup before the save off the loop replaces
// it; the backup's line, written on the worker, comes on the loop before the save's message.
TEST_F(LeaveSaveTest, TheBackupOfAnUnmergedFileIsToldInItsOrder) {
  const std::string refused = "<parameters/><parkpositions/>";  // no meta block: not merged
  writeProgramFile(kLearnedPath, refused);
  loadEgll();
  ASSERT_EQ(g_learnedFile.state, LearnedState::NotMerged);
  learn("S1", "KLM", gf_makeDaySlot(1, 1));
  const std::size_t mark = logMark();
  {
    const test::HeldWorker held;
    gf_leaveParkAirport();
    gf_parkAirportWorkTick();
    EXPECT_EQ(learnedFile(), refused) << "the file stays in place until the new one replaces it";
    EXPECT_EQ(logSince(mark), "");
  }
  settle();
  const std::string log = logSince(mark);
  const std::size_t kept = log.find("===> learned file ");
  ASSERT_NE(kept, std::string::npos) << log;
  EXPECT_NE(log.find("was not merged, kept as", kept), std::string::npos);
  EXPECT_LT(kept, log.find("saved with 1 update "));
  EXPECT_EQ(test::gf_readFile(program("airports/learned2024/thirdparty/Some Pub/EGLL0.xml")), refused);
  EXPECT_NE(learnedFile().find("KLM12"), std::string::npos);
}

}  // namespace
}  // namespace kvt
