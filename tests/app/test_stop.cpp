// The stop sequence, exit and in-process restart, on a clock 200 times faster than real time.
#include <fmt/format.h>

#include <barrier>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/main_loop.h"
#include "core/errors.h"
#include "core/log_repeats.h"
#include "core/message_line.h"
#include "app/status_services.h"
#include "app/status_window.h"
#include "links/rt_state.h"
#include "links/sim_connection.h"
#include "links/sim_link_state.h"
#include "links/sim_user_aircraft.h"
#include "run_fixture.h"
#include "tests/support/held_worker.h"
#include "traffic/ai_engine.h"

namespace kvt::test {
namespace {

// Runs the stop sequence with its services replaced by recorders, then compares the recorded
// steps, the global flags and the log with what an exit or a restart must leave. gf_stop returns
// before the sequence has finished, so the tests wait for the message posted to the window, the
// last step recorded, before they read the journal. A restart posts the start message and stays
// marked as restarting until gf_startUpBegun, while an exit posts the exit message and leaves
// g_stopping set. Tests that stop several times in one process therefore reopen or finish the
// previous stop first. LingeringThread supplies run threads that outlast a stop, and the last test
// feeds exceptions straight to the reporter.
class StopTest : public RunFixture {
 protected:
  // The base set-up runs first, so the recorders below are the services a stop finds. The recorded
  // steps have no effect of their own; a test that needs a real reset or a failure puts its own
  // function in place afterwards.
  void SetUp() override {
    RunFixture::SetUp();
    RunServices& s = gf_programServices();
    s.stopReaders = [this] { journal.add("stopReaders"); };
    s.queueRemove = [this](ObjectId id) { journal.add(fmt::format("queueRemove:{}", gf_idValue(id))); };
    s.closeServer = [this] { journal.add("closeServer"); };
    s.requestSimThreadStop = [this] { journal.add("requestSimThreadStop"); };
    s.removeFlightPlanFolder = [this] { journal.add("removeFlightPlanFolder"); };
    s.resetSimLink = [this] { journal.add("resetSimLink"); };
    s.logNoMatchList = [this] { journal.add("logNoMatchList"); };
    // The entry is added before the count goes up, so a test that sees the count also finds the
    // entry in the journal. A message other than start or exit shows up as "post:?" and fails the
    // comparison.
    s.postToWindow = [this](unsigned m) {
      journal.add(m == kWmStart ? "post:start" : m == kWmExit ? "post:exit" : "post:?");
      ++posts;
    };
  }
  // These lists are globals and outlive the fixture: an aircraft left here would add its own
  // queueRemove entry to the next test's stop.
  void TearDown() override {
    RunFixture::TearDown();
    liveAircraft.clear();
    staticAircraft.clear();
    removeQueue.clear();
  }
  // Waits for at least n posts, so a surplus post does not make the wait fail; tests that demand
  // exactly one compare the count themselves.
  bool waitForPosts(int n) {
    return gf_eventually([&] { return posts.load() >= n; });
  }
  // A live aircraft whose object is in the simulator.
  static void addLiveInSimulator(ObjectId objectId) {
    // Both the id and the state matter: a default aircraft gets no removal from a stop, as the
    // next test shows.
    LiveAircraft live;
    live.objectId = objectId;
    live.objectState = AiObjectState::InSimulator;
    liveAircraft.push_back(live);
  }

  // Atomic because the stop thread counts up while the test thread polls.
  std::atomic<int> posts{0};
};

// Covers an exit from end to end. One live and one parked aircraft are in the simulator and one
// live aircraft is not, so exactly two removals are expected.
TEST_F(StopTest, StopStepsInOrderAndEveryAiObjectRemoved) {
  addLiveInSimulator(ObjectId{11});
  liveAircraft.push_back(LiveAircraft{});  // never created: nothing to remove
  AiAircraft parked;
  parked.objectId = ObjectId{12};
  parked.objectState = AiObjectState::InSimulator;
  staticAircraft.push_back(parked);
  // An exit empties both texts, while a restart keeps them; they are filled here so that the
  // difference can be seen.
  g_destination.set("EHAM");
  g_blockCallsign.set("KLM123");

  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(waitForPosts(1));
  // Removals are queued before the simulator thread is asked to stop, live aircraft (11) ahead of
  // parked ones (12). There is no resetSimLink, which belongs to a restart, and the exit message
  // comes last, after the no-match summary.
  const std::vector<std::string> expected = {
      "stopReaders",          "queueRemove:11",         "queueRemove:12", "closeServer",
      "requestSimThreadStop", "removeFlightPlanFolder", "logNoMatchList", "post:exit"};
  EXPECT_EQ(journal.entries(), expected);
  EXPECT_TRUE(removeQueue.empty());
  EXPECT_EQ(liveAircraft.front().objectState, AiObjectState::RemovalRequested);
  EXPECT_TRUE(g_destination.empty());
  EXPECT_TRUE(g_blockCallsign.empty());
  EXPECT_TRUE(g_userClosed.load());
  EXPECT_TRUE(g_stopping.load()) << "an exit accepts no further stop";
  EXPECT_FALSE(g_restarting.load());
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Exiting: USER CLOSED SIM"), 1);
  EXPECT_EQ(occurrences(log, "User closed Kestrove"), 1);
  // The saved settings carry the emptied texts.
  std::ifstream in(gf_parametersPath());
  // The file is read once the exit has been posted, so the emptied texts must have been saved
  // before that post.
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str().find("EHAM"), std::string::npos);
}

// One restart reason and the value both scan settings, set to true beforehand, must have
// afterwards: Restart turns them off, RestartIpp leaves them on.
struct RestartCase {
  ExitReason reason;
  bool scansKept;
};

// Runs both restart reasons one after the other in one process, so the second round also shows
// that the first left a state from which another stop is accepted.
TEST_F(StopTest, RestartReasonsRestartInTheSameProcess) {
  for (const RestartCase& c : {RestartCase{ExitReason::Restart, false}, RestartCase{ExitReason::RestartIpp, true}}) {
    SCOPED_TRACE(std::string(gf_exitReasonName(c.reason)));
    journal.clear();
    ui->journal.clear();
    posts = 0;
    g_scanLiveries.assign(true);
    g_scanAirports.assign(true);
    g_destination.set("EHAM");
    // Flags of the last run that the next one must not inherit.
    g_newSimData = true;
    // The three flags are set to true because the restart must bring them back to false; starting
    // from false would prove nothing.
    g_flightPaused = true;
    g_userClosed = true;
    // With a delay of 2 the countdown shows two lines, "after 2 seconds" and "after 1 second",
    // before the start message is posted.
    gf_stop(c.reason, 2);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(journal.entries().back(), "post:start");
    EXPECT_EQ(journal.count("resetSimLink"), 1);
    EXPECT_EQ(journal.count("logNoMatchList"), 0) << "summaries only when the program ends";
    EXPECT_EQ(g_scanLiveries.value(), c.scansKept);
    EXPECT_EQ(g_scanAirports.value(), c.scansKept);
    EXPECT_EQ(g_destination.value(), "EHAM") << "a restart keeps the destination";
    EXPECT_TRUE(g_restarting.load());
    EXPECT_FALSE(g_stopping.load());
    EXPECT_FALSE(g_newSimData.load());
    EXPECT_FALSE(g_flightPaused.load());
    EXPECT_FALSE(g_userClosed.load());
    EXPECT_EQ(g_exitReason.load(), ExitReason::NotYetSet);
    const auto messages = ui->journal.entries();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "message:Restarting after 2 seconds"), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "message:Restarting after 1 second"), messages.end());
    // Comparing two truth values checks both directions: the message must appear for Restart and
    // must be absent for RestartIpp.
    EXPECT_EQ(c.reason == ExitReason::Restart,
              std::find(messages.begin(), messages.end(), "message:Prepare for a restart ...") != messages.end());
    // The post can be seen while the stop thread is still finishing. Joining it here keeps it away
    // from the journals and flags that the next round resets.
    gf_joinStopThread();
    gf_startUpBegun();  // the start-up the start message announced
  }
  // The log is not cleared between rounds, so two occurrences mean one for each reason.
  EXPECT_EQ(occurrences(logText(), "Restarting after 2 seconds\n\n\n\n\n"), 2);
}

// A delay of 0 skips the countdown altogether, so the log holds no "Restarting after" line.
TEST_F(StopTest, RestartWithoutDelayPostsAtOnce) {
  gf_stop(ExitReason::RestartIpp, 0);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.entries().back(), "post:start");
  EXPECT_EQ(logText().find("Restarting after"), std::string::npos);
  gf_startUpBegun();
}

// Two threads ask for a stop at the same moment with different reasons. Either may win, so the
// test counts stops and does not look at which reason was taken; 20 rounds give the race several
// chances to go either way.
TEST_F(StopTest, ConcurrentStopsGiveOneExit) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    posts = 0;
    journal.clear();
    // The previous round's exit left this flag set, and with it set neither request would be
    // accepted.
    g_stopping = false;
    g_userClosed = false;
    // Holds both threads until the second has arrived, so that the two calls of gf_stop overlap as
    // closely as possible.
    std::barrier start(2);
    auto request = [&](ExitReason r) {
      start.arrive_and_wait();
      gf_stop(r, 0);
    };
    std::thread a(request, ExitReason::UserClosedSim);
    std::thread b(request, ExitReason::SimWasClosed);
    a.join();
    b.join();
    ASSERT_TRUE(waitForPosts(1));
    // Joining before the exact counts are checked gives a wrongly accepted second stop time to
    // show itself.
    gf_joinStopThread();
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(journal.count("stopReaders"), 1);
  }
  // The log runs through the 20 rounds, so 20 lines mean one accepted stop per round.
  EXPECT_EQ(occurrences(logText(), "Exiting: "), 20);
}

// A restart counting down must give way to an exit requested meanwhile, with one post in total.
TEST_F(StopTest, StopDuringRestartCountdownGivesOneOutcome) {
  gf_stop(ExitReason::Restart, 45);
  // The countdown runs once the reset has opened the door for the next stop.
  ASSERT_TRUE(gf_eventually([&] { return ui->journal.count("message:Restarting after 40 seconds") == 1; }));
  // On the fast clock the 30-second message is due 10 s, or 50 ms of real time, after the
  // 40-second one. This request has to land in that gap for the last check to hold.
  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(waitForPosts(1));
  gf_joinStopThread();
  // 100 ms is 20 s on the stop's clock, enough for the 30-second message to appear if the
  // countdown were still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing else may follow
  EXPECT_EQ(journal.entries().back(), "post:exit");
  EXPECT_EQ(journal.count("post:start"), 0);
  EXPECT_EQ(posts.load(), 1);
  EXPECT_EQ(ui->journal.count("message:Restarting after 30 seconds"), 0);
}

// A thread of the run that keeps running, its stop requested or not, until released; the run
// joins it.
class LingeringThread {
 public:
  // The stop token is ignored on purpose, so a requested stop does not end the thread. It looks at
  // the flag every millisecond and ends soon after release.
  explicit LingeringThread(RunThread which = RunThread::Sim) {
    gf_startRunThread(which, [this](std::stop_token) {
      while (!m_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  // The thread reads a member of this object, so it must have ended before the object goes. A test
  // may have released it already; the second call must then do no harm.
  ~LingeringThread() { release(); }
  void release() {
    // The flag has to be set before the run is ended: joining first would wait for a thread that
    // nobody has told to finish.
    m_release = true;
    gf_endRun();
  }

 private:
  std::atomic<bool> m_release{false};
};

TEST_F(StopTest, RestartWaitsForThreadsOfTheLastRun) {
  // A thread of the last run that ends 20 (virtual) seconds into the stop: the restart waits.
  LingeringThread lingering;
  gf_stop(ExitReason::Restart, 0);
  // The stop has no delay of its own, so the lingering thread is what holds the restart back here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 20 s on the stop's clock
  EXPECT_EQ(posts.load(), 0) << "no restart beside a running thread";
  lingering.release();
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.entries().back(), "post:start");
  gf_startUpBegun();
}

// The thread is released after the checks, so the stop runs out of patience. The restart then
// turns into an exit, because a new run beside a thread of the old one would share its data.
TEST_F(StopTest, RestartGivenUpForAThreadThatNeverEnds) {
  LingeringThread stuck;
  gf_stop(ExitReason::Restart, 0);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.entries().back(), "post:exit");
  EXPECT_EQ(journal.count("resetSimLink"), 0) << "no reset under a running thread";
  EXPECT_NE(logText().find("restart given up"), std::string::npos);
  stuck.release();
}

// A step that throws does so on the stop thread. The exception has to be caught and shown there,
// and the exit message still posted, or the window would stay open with no further stop accepted.
TEST_F(StopTest, FailedStopStillLetsTheWindowClose) {
  gf_programServices().closeServer = [] { throw std::runtime_error("socket gone"); };
  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.entries().back(), "post:exit");
  EXPECT_EQ(ui->journal.count("error:FinalExit: socket gone"), 1);
  EXPECT_TRUE(g_stopping.load());
}

// When the main loop's thread outlasts the wait, the exit goes ahead but leaves the AI lists
// alone, since the loop may still be working on them. The aircraft keeps its state and no removal
// is queued.
TEST_F(StopTest, MainLoopDataUntouchedWhileTheLoopStillWorks) {
  addLiveInSimulator(ObjectId{21});
  LingeringThread runThread(RunThread::Main);
  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(waitForPosts(1));
  runThread.release();
  EXPECT_EQ(journal.count("queueRemove:21"), 0);
  EXPECT_EQ(liveAircraft.front().objectState, AiObjectState::InSimulator);
  EXPECT_NE(logText().find("the main loop did not stop"), std::string::npos);
}

TEST_F(StopTest, ParkAirportLeftOnceALateMainLoopHasEnded) {
  // The run thread holds its work past the stop's claim, then ends before the wait for the threads
  // runs out: the stop leaves the park airport (saving what it learned) before the restart's reset.
  g_parkAirport.assign("EHAM");
  LingeringThread runThread(RunThread::Main);
  gf_stop(ExitReason::RestartIpp, 0);
  // This log line shows that the stop has given up waiting for the loop's data. Releasing the
  // thread earlier would take the ordinary path; releasing it much later would turn the restart
  // into an exit.
  ASSERT_TRUE(gf_eventually([&] { return logText().find("the main loop did not stop") != std::string::npos; }));
  runThread.release();
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.entries().back(), "post:start");
  EXPECT_TRUE(g_parkAirport.empty()) << "the last run's park airport is still set";
  // The check above goes on after a failure, so the global is emptied here in either case.
  g_parkAirport.assign("");
  gf_startUpBegun();
}

// The main loop leaves the park airport just before a stop, and the stop leaves it again after a
// second visit: both saves of its learned file land, in their order, before the restart or the exit
// goes on, however long the worker holds them. The stop's save carries MAX_LIVE as it was before
// the stop's leave changed it.
TEST_F(StopTest, TheLearnedFileSavesOfTheRunLandBeforeTheStopGoesOn) {
  const std::string learned = "airports/learned2024/thirdparty/Some Pub/EHAM.xml";
  // Sets up the globals of a visit to the park airport, with one stand option and one pending
  // update per airline. {"DLH"} gives 1 update and {"DLH", "EZY"} gives 2, which is how the two
  // saves are told apart in the log.
  const auto visit = [&](const std::vector<std::string>& airlines) {
    g_parkAirport.assign("EHAM");
    g_parkAirportInfo = ParkAirportInfo{};
    g_parkAirportInfo.airportName = "Schiphol";
    g_parkAirportInfo.publisher = "Some Pub";
    g_learnedFile = LearnedFile{learned, LearnedState::Merged, false, {}};
    ParkPosition stand;
    stand.name = "A1";
    std::int32_t ordinal = 0;
    for (const std::string& airline : airlines)
      stand.options.push_back(StandOption{airline, "A320", "", airline + "1", "", 1, ++ordinal, 1, true, false});
    g_parkPositions = {stand};
    g_parkingActive.store(true);
    g_learnedUpdates.store(static_cast<int>(airlines.size()));
  };
  // The exit comes second because it leaves g_stopping set, after which a further round would have
  // its stop ignored.
  for (const ExitReason reason : {ExitReason::RestartIpp, ExitReason::UserClosedSim}) {
    SCOPED_TRACE(std::string(gf_exitReasonName(reason)));
    posts = 0;
    // Removes the file of the previous round; otherwise the check that nothing has been written
    // yet would fail at once.
    std::filesystem::remove_all(gf_programPath("airports"));
    {
      // Holds the worker until the end of this block, so both saves queue up and the stop has to
      // wait for them.
      const HeldWorker held;
      visit({"DLH"});
      gf_leaveParkAirport();  // the main loop's leave: its save waits behind the held worker
      visit({"DLH", "EZY"});
      // Leaving the airport puts MAX_LIVE back to the user's 30. The file must still say 12, so
      // the save has to take its value before the leave changes it.
      g_maxLive.assign(12);
      g_userMaxLive.store(30);
      gf_stop(reason, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 20 s on the stop's clock
      EXPECT_EQ(posts.load(), 0) << "the stop goes on before the saves have landed";
      EXPECT_FALSE(std::filesystem::exists(gf_programPath(learned)));
    }
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(journal.entries().back(), reason == ExitReason::RestartIpp ? "post:start" : "post:exit");
    const std::string file = gf_readFile(gf_programPath(learned));
    // EZY1 belongs to the second visit alone, so finding it means the older save did not overwrite
    // the newer one.
    EXPECT_NE(file.find("EZY1"), std::string::npos) << "the stop's save is the last" << file;
    EXPECT_NE(file.find("<parameter name=\"MAX_LIVE\" value=\"12\""), std::string::npos) << file;
    EXPECT_EQ(g_maxLive.value(), 30);
    const std::string log = logText();
    // The search runs from the end because the log still holds the first round's lines. The space
    // after "update" keeps the text from matching "updates".
    const std::size_t first = log.rfind("saved with 1 update ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(first, log.rfind("saved with 2 updates ")) << log;
    if (reason == ExitReason::RestartIpp) {
      gf_joinStopThread();
      gf_startUpBegun();
    }
  }
}

TEST_F(StopTest, MainLoopDataTakenOnceTheLoopStops) {
  addLiveInSimulator(ObjectId{22});
  LingeringThread runThread(RunThread::Main);
  gf_stop(ExitReason::UserClosedSim, 0);
  // 2 s is still inside the time the stop allows the main loop, so it waits and takes nothing yet.
  // After the release it queues the removal, unlike the test above where the loop was released too
  // late.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // 2 s on the stop's clock
  EXPECT_EQ(journal.count("queueRemove:22"), 0);
  runThread.release();
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_EQ(journal.count("queueRemove:22"), 1);
}

TEST_F(StopTest, TheStopTakesTheMainLoopsDataOnlyOnceTheRunThreadHasEnded) {
  // A run thread that works on the AI lists in passes and ends at the stop flag, as the main loop
  // does: whatever moment the stop comes, it touches the lists only after the thread's end.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    posts = 0;
    liveAircraft.clear();
    // The previous round ended in an exit, whose flags would make the new run thread finish at
    // once and the new stop be ignored.
    gf_resetRunFlags();
    std::atomic<bool> inPass{false};
    std::atomic<bool> touchedWhileRunning{false};
    // Called on the stop's side when it takes an aircraft. It reports a fault if the worker is
    // inside a pass or if the run no longer says that its main thread has ended. It refers to this
    // round's locals, so the stop thread is joined before they go.
    gf_programServices().queueRemove = [&](ObjectId) {
      const std::shared_ptr<kvt::Run> run = gf_currentRun();
      if (inPass.load() || !run || !run->ended(RunThread::Main)) touchedWhileRunning = true;
    };
    addLiveInSimulator(ObjectId{23});
    gf_startRunThread(RunThread::Main, [&](std::stop_token) {
      while (!gf_stopRequested()) {
        inPass = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inPass = false;
      }
    });
    // Shifts the stop by 0 to 900 microseconds over the ten rounds, so that it falls at different
    // points of the 200-microsecond passes.
    std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
    gf_stop(ExitReason::UserClosedSim, 0);
    ASSERT_TRUE(waitForPosts(1));
    gf_joinStopThread();
    EXPECT_FALSE(touchedWhileRunning.load());
    EXPECT_EQ(liveAircraft.front().objectState, AiObjectState::RemovalRequested);
    EXPECT_EQ(gf_runThreadsRunning(), 0) << "the stop joined the run thread";
    // Ended after the checks, because queueRemove asks the current run about its thread while the
    // stop is working.
    gf_endRun();
  }
}

TEST_F(StopTest, StopAcceptedDuringTheRestartResetKeepsItsReason) {
  g_destination.set("EHAM");
  g_blockCallsign.set("KLM123");
  // A new flight loaded while the restart resets the simulator link: its restart must follow.
  std::atomic<int> resets{0};
  // Asks for the second stop from inside the first reset. Without the counter the second restart's
  // reset would ask again and the restarts would not end.
  gf_programServices().resetSimLink = [&] {
    journal.add("resetSimLink");
    if (++resets == 1) gf_stop(ExitReason::Restart, 0);
  };
  gf_stop(ExitReason::RestartIpp, 0);
  ASSERT_TRUE(gf_eventually([&] { return journal.count("post:start") == 1; }));
  gf_joinStopThread();
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Exiting: RESTART_IPP"), 1);
  // The line end keeps this search from depending on how RESTART_IPP begins, so each reason is
  // counted on its own.
  EXPECT_EQ(occurrences(log, "Exiting: RESTART\n"), 1) << log;
  EXPECT_EQ(occurrences(log, "Exiting: NOT_YET_SET"), 0);
  EXPECT_EQ(journal.count("post:exit"), 0);
  // Both stops reset the link but a single start message is posted: the first restart gives way to
  // the one accepted during its reset.
  EXPECT_EQ(journal.count("resetSimLink"), 2);
  EXPECT_EQ(g_destination.value(), "EHAM");
  EXPECT_EQ(g_blockCallsign.value(), "KLM123");
  EXPECT_FALSE(gf_stopRequested()) << "the restart lets the next run work again";
  gf_startUpBegun();
}

TEST_F(StopTest, RestartResetsWhatTheWindowShows) {
  RunServices& s = gf_programServices();
  // The real resets take the place of the recorders here, since the test looks at what they
  // change.
  s.resetWindowState = [] { gf_resetWindowState(); };
  s.resetSimLink = [] { gf_resetSimLink(); };
  // What the last run left on show.
  g_rtIndicatorOff = false;
  g_rtLinkUp = true;
  g_simLinkUp = true;
  g_simRunningShown = true;
  g_trafficState = kReaderReceiving;
  g_weatherState = kReaderReceiving;
  g_qnhShown = 1020;
  g_userModelKnown = false;
  g_messageClock = 77;
  gf_setRtEditionText("RT prof edition: 9.0");
  gf_setSimulatorText("MSFS 2020 connected ");
  gf_userTitleReply("Airbus A320 Neo");
  UserAircraftServices standAt;
  // Answers E7 for whatever position is asked, so the reply below gives the window a stand to show
  // without airport data.
  standAt.standNameAtPosition = [](double, double) { return std::string("E7"); };
  gf_setUserAircraftServices(standAt);
  UserAircraftState at;
  at.latitude = 52.3;
  at.longitude = 4.76;
  gf_userDataSetReply(ObjectId{2}, at);
  gf_setUserAircraftServices(UserAircraftServices{});
  // Makes sure that both texts are filled beforehand; if they were empty already, the checks after
  // the restart would pass without a reset.
  ASSERT_FALSE(gf_userAircraftText().empty());
  ASSERT_EQ(gf_userStandText(), "E7");

  gf_stop(ExitReason::RestartIpp, 0);
  ASSERT_TRUE(waitForPosts(1));
  EXPECT_TRUE(g_rtIndicatorOff.load());
  EXPECT_FALSE(g_rtLinkUp.load());
  EXPECT_FALSE(g_simLinkUp.load());
  EXPECT_FALSE(g_simRunningShown.load());
  EXPECT_EQ(g_trafficState.load(), kReaderNotRunning);
  EXPECT_EQ(g_weatherState.load(), kReaderNotRunning);
  EXPECT_EQ(g_qnhShown.load(), 0);
  EXPECT_TRUE(g_userModelKnown.load());
  EXPECT_EQ(g_messageClock.load(), 0);
  EXPECT_EQ(gf_rtEditionText(), "");
  EXPECT_EQ(gf_simulatorText(), "");
  EXPECT_EQ(gf_userAircraftText(), "");
  EXPECT_EQ(gf_userStandText(), "");
  gf_startUpBegun();
}

// Of three equal lines the first is written and two are held back, so the restart reports "2
// more". The line after it is written in full, because the repetition count does not carry over
// into the new run.
TEST_F(StopTest, RestartTellsWhatRepeatedLinesLeftOutAndWritesTheirFirstLineAgain) {
  RepeatedLine line("strange datagram");
  line.write("strange datagram from the last run");
  line.write("strange datagram from the last run");
  line.write("strange datagram from the last run");
  gf_stop(ExitReason::RestartIpp, 0);
  ASSERT_TRUE(waitForPosts(1));
  line.write("strange datagram of the new run");
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "2 more \"strange datagram\" lines left out"), 1) << log;
  EXPECT_EQ(occurrences(log, "strange datagram of the new run"), 1) << log;
  gf_startUpBegun();
}

// A function that throws, the exact text the window must be given, and whether the exception also
// asks for a stop.
struct ReportCase {
  std::function<void()> raise;
  std::string shown;
  bool stops;
};

TEST_F(StopTest, ExceptionReporterByType) {
  std::vector<ExitReason> stops;
  // Takes the requests in place of the real stop, so no stop sequence runs during this test.
  gf_setStopHandler([&](ExitReason r, int) { stops.push_back(r); });
  const std::vector<ReportCase> cases = {
      {[] { throw UserErrorException(150, "No install path"); }, "error:150: No install path", false},
      {[] { throw fmt::format_error("bad spec"); }, "error:std::format error: bad spec", false},
      {[] { throw std::runtime_error("boom"); }, "error:mainLoop: boom", true},
      {[] { throw SysErrorException(7, "no delay"); }, "error:mainLoop: sys error 7: no delay", true},
      {[] { throw std::bad_alloc(); }, "error:mainLoop: std::bad_alloc", true},
      {[] { throw 42; }, "error:Unknown exception", false},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.shown);
    ui->journal.clear();
    stops.clear();
    try {
      c.raise();
    } catch (...) {
      // The reporter gets just the name of the place and takes the exception from the active
      // handler, so it has to be called inside a catch block.
      lf_handleException("mainLoop");
    }
    // Comparing the whole journal also rules out a second message for the same exception.
    // fmt::format_error derives from std::runtime_error, so it must be recognised before the
    // general case to go without a stop.
    EXPECT_EQ(ui->journal.entries(), std::vector<std::string>{c.shown});
    EXPECT_EQ(stops.size(), c.stops ? 1u : 0u);
    if (c.stops) {
      EXPECT_EQ(stops.front(), ExitReason::SystemError);
    }
  }
  // A file-system error is a standard exception: it stops.
  stops.clear();
  try {
    // Only the stop is checked for this one, because the wording of its message differs between
    // standard libraries.
    throw std::filesystem::filesystem_error("remove", std::filesystem::path("x"),
                                            std::make_error_code(std::errc::directory_not_empty));
  } catch (...) {
    lf_handleException("lf_startUpKSTV");
  }
  EXPECT_EQ(stops.size(), 1u);
}

}  // namespace
}  // namespace kvt::test
