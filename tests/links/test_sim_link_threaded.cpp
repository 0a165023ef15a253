// The SimConnect thread with other threads around it: the frame flush meeting a held lock, and a
// whole run against the simulated simulator in real time.
#include <future>
#include <thread>

#include <cstdlib>

#include "tests/support/typed_ids.h"
#include "platform/simconnect/sim_world_desktop.h"
#include "sim_link_harness.h"

namespace kvt::test {
namespace {

// Runs the SimConnect client against a simulated world while other threads hold its lock or run
// beside it. The first test is stepped: a script queues requests and inspects the world at chosen
// step numbers. The other two start SimClient on its own thread and poll until a condition holds,
// since nothing there runs in fixed steps. Both then request a stop and join the client before
// checking that no connection is left open.
class SimLinkTest : public SimLinkHarness {
 protected:
  void SetUp() override {
    SimLinkHarness::SetUp();
    SimUserAircraft user;
    // The latitude must not be zero: the real-time test reads 0.0 as "no position has arrived
    // yet".
    user.latitude = 52.3086;
    user.longitude = 4.7639;
    world.setUser(user);
  }
};

TEST_F(SimLinkTest, BusyLockKeepsEverythingForTheNextFrameInOrder) {
  std::uint32_t other = world.addForeignAircraft("KLM3", 52.31, 4.77, 0.0, true);
  world.start();
  // The two promises form a handshake: locked tells the script that the holder owns the mutex, and
  // release tells the holder to let it go.
  std::promise<void> locked;
  std::promise<void> release;
  std::future<void> lockedFuture = locked.get_future();
  std::shared_future<void> releaseFuture = release.get_future().share();
  std::thread holder;
  script = [&](int step) {
    if (step == 2) gf_requestUserPosition();
    if (step == 4) {
      gf_queueClientEvent(ObjectId{other}, SimClientEvent::GearSet, 0);
      gf_queueClientEvent(ObjectId{other}, SimClientEvent::SpoilersSet, 16383);
      // The main loop holds the lock over this frame.
      holder = std::thread([&] {
        std::lock_guard lock(g_simQueueMutex);
        locked.set_value();
        releaseFuture.wait();
      });
      // Without this wait the step could end before the other thread has the mutex, and the frame
      // might send the events after all.
      lockedFuture.wait();
    }
    if (step == 5) {
      // Nothing may have gone out while the lock was held. The join makes sure the mutex is free
      // before this step ends, which leaves step 6 to send the events before the stop at step 7.
      EXPECT_TRUE(world.eventsSent().empty());
      release.set_value();
      holder.join();
    }
    if (step == 7) stop();
  };
  run();
  auto events = world.eventsSent();
  // The assertion guards the indexing below, and the exact count also shows that keeping the
  // events did not send them twice.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "GEAR_SET");
  EXPECT_EQ(events[1].name, "SPOILERS_SET");
}

// Waits for a condition for at most a few seconds (the simulator runs in real time here).
template <class Condition>
bool lf_waitFor(Condition condition) {
  constexpr auto kLongestWait = std::chrono::seconds(10);
  auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  // The condition is tested before the deadline, so one that already holds returns without
  // sleeping.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(SimLinkTest, RealTimeRunCreatesMovesAndRemovesAnAircraftThenStops) {
  gf_setSimPause({});  // real sleeping
  world.addInstalledTitle("Livery KLM");
  world.start();
  world.startRealTime();
  // If an assertion below returns early, the jthread destructor still requests a stop and joins.
  std::jthread client(SimClient);
  ASSERT_TRUE(lf_waitFor([] { return g_simLinkUp.load() && g_flightRunning.load(); }));
  ASSERT_TRUE(lf_waitFor([] { return gf_requestUserPosition().latitude != 0.0; }));

  AiCreateRequest request;
  request.position = CreatePosition{52.31, 4.77, 0.0, 0.0, 0.0, 90.0, 1, 0};
  request.callsign = "KLM123";
  request.liveryTitle = "Livery KLM";
  request.hexId = HexId{4840384};
  gf_queueCreate(request);
  ObjectId objectId = kNoObject;
  ASSERT_TRUE(lf_waitFor([&] {
    // Each poll asks again and drains the results, so the condition itself moves the test forward.
    requestAircraftInRange();
    takeResults();
    auto created = resultsOf<LiveCreated>();
    if (!created.empty()) objectId = created[0].object;
    return objectId != kNoObject;
  }));
  // The engine's ticks: a block each time, handed over while the frames go on.
  ASSERT_TRUE(lf_waitFor([&] {
    g_positionBuffers[0].push_back(PositionUpdate{{52.311, 4.771, 0.0, 0.0, 1.5, 0.0, 0.0, 10.0}, objectId});
    gf_handOverPositions();
    return world.object(gf_idValue(objectId))->positionWrites >= 5;
  }));
  gf_queueRemove(objectId);
  ASSERT_TRUE(lf_waitFor([&] {
    takeResults();
    return !resultsOf<ObjectRemoved>().empty();
  }));
  client.request_stop();
  client.join();
  world.stopRealTime();
  EXPECT_FALSE(world.object(gf_idValue(objectId)).has_value());
  EXPECT_EQ(world.openConnections(), 0u);
  EXPECT_TRUE(stops.empty());
}

TEST_F(SimLinkTest, DesktopSimulatorPutsTheUserWhereTheEnvironmentSays) {
  gf_setSimPause({});
  g_msfs2020.assign(false);
  ::setenv("KESTROVE_SIM_USER", "51.4706,-0.4619,83,270,ground", 1);
  // The variable is unset straight after this call, so the position has to be read during it.
  std::unique_ptr<SimWorld> desktop = gf_startDesktopSimWorld(SimGeneration::Msfs2024);
  ::unsetenv("KESTROVE_SIM_USER");
  std::jthread client(SimClient);
  ASSERT_TRUE(lf_waitFor([] { return g_simLinkUp.load(); }));
  UserAircraftState user;
  ASSERT_TRUE(lf_waitFor([&] {
    user = gf_requestUserPosition();
    return user.latitude != 0.0;
  }));
  EXPECT_DOUBLE_EQ(user.latitude, 51.4706);
  EXPECT_DOUBLE_EQ(user.longitude, -0.4619);
  EXPECT_DOUBLE_EQ(user.altitude, 83.0);
  EXPECT_EQ(gf_simulatorText(), "MSFS 2024 connected ");
  client.request_stop();
  client.join();
  EXPECT_TRUE(desktop->violations().empty());
  EXPECT_EQ(desktop->openConnections(), 0u);
  desktop.reset();
  gf_installSimWorld(&world);
}

}  // namespace
}  // namespace kvt::test
