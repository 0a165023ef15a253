// The simulated simulator against its own contract: what it answers, when, and which breaches of
// the interface it notices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/simconnect/sim_world.h"
#include "platform/simconnect/sim_world_desktop.h"
#include "platform/simconnect/simconnect.h"

namespace kvt {
namespace {

// Copies of every message the dispatch hands over.
std::vector<std::vector<std::uint64_t>> g_received;

// Keeps its copies in a global because the tests pass no context pointer. The copy is needed since
// a message is not assumed to outlive the callback.
void lf_collect(const ScRecv* data, std::uint32_t size, void*) {
  // Rounds up to whole 8-byte words, so a 20-byte message takes 3 words with zeros at the end.
  // Words instead of bytes give the alignment that the casts in lf_as need.
  std::vector<std::uint64_t> copy((size + 7) / 8);
  std::memcpy(copy.data(), data, size);
  g_received.push_back(std::move(copy));
}

template <class T>
const T& lf_as(const std::vector<std::uint64_t>& m) {
  // The reference points into the vector, so it is good only as long as that copy lives and is not
  // changed.
  return *reinterpret_cast<const T*>(m.data());
}

std::uint32_t lf_id(const std::vector<std::uint64_t>& m) { return lf_as<ScRecv>(m).id; }

// Gives each test its own world, installed as the one behind the global SimConnect functions, and
// an empty g_received.
class SimWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    gf_installSimWorld(&world);
  }
  // Runs before the world member is destroyed, so the global functions are not left pointing at a
  // dead world.
  void TearDown() override { gf_installSimWorld(nullptr); }

  // The world must be started first, as opening fails before that. The dispatch then fetches the
  // Open message and drops it, so tests count only what they cause themselves.
  ScHandle openAndDrain() {
    world.start();
    ScHandle h = nullptr;
    EXPECT_EQ(SimConnect_Open(&h, "Kestrove", nullptr, 0, nullptr, 0), kScOk);
    dispatch(h);
    g_received.clear();
    return h;
  }
  void dispatch(ScHandle h) { SimConnect_CallDispatch(h, lf_collect, nullptr); }
  // Returns copies in order of arrival and removes nothing, so counts grow over several dispatches
  // until a test clears g_received.
  std::vector<std::vector<std::uint64_t>> take(std::uint32_t id) {
    std::vector<std::vector<std::uint64_t>> out;
    for (auto& m : g_received) {
      if (lf_id(m) == id) out.push_back(m);
    }
    return out;
  }
  // Definition 402 becomes two doubles, so a matching write is 16 bytes.
  void definePosition(ScHandle h) {
    for (const char* v : {"Plane Latitude", "Plane Longitude"}) {
      SimConnect_AddToDataDefinition(h, 402, v, "degree", ScDataType::Float64, 0.0f, kScUnusedDatum);
    }
  }

  SimWorld world;
};

TEST(SimWorldOpen, AnnouncesItsGenerationOnlyWhileRunning) {
  struct Case {
    SimGeneration generation;
    const char* name;
  };
  for (const Case& c : {Case{SimGeneration::Msfs2020, "KittyHawk"}, Case{SimGeneration::Msfs2024, "SunRise"}}) {
    SimWorldConfig config;
    config.generation = c.generation;
    // A local world with its own generation, hence no fixture; it is installed and removed by hand
    // for each pass.
    SimWorld world(config);
    gf_installSimWorld(&world);
    ScHandle h = nullptr;
    EXPECT_NE(SimConnect_Open(&h, "Kestrove", nullptr, 0, nullptr, 0), kScOk) << "not started yet";
    world.start();
    ASSERT_EQ(SimConnect_Open(&h, "Kestrove", nullptr, 0, nullptr, 0), kScOk);
    g_received.clear();
    SimConnect_CallDispatch(h, lf_collect, nullptr);
    // Opening by itself queues one message, and it is seen only through the dispatch.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(lf_id(g_received[0]), ScRecvId::Open);
    EXPECT_STREQ(lf_as<ScRecvOpen>(g_received[0]).applicationName, c.name);
    EXPECT_EQ(SimConnect_Close(h), kScOk);
    EXPECT_EQ(world.openConnections(), 0u);
    EXPECT_TRUE(world.violations().empty());
    gf_installSimWorld(nullptr);
  }
}

TEST_F(SimWorldTest, RegistrationsAreCheckedAgainstTheSimulatorsVariables) {
  ScHandle h = openAndDrain();
  SimConnect_AddToDataDefinition(h, 402, "Plane Latitude", "degree", ScDataType::Float64, 0.0f, kScUnusedDatum);
  SimConnect_AddToDataDefinition(h, 404, "ATC ID", nullptr, ScDataType::String32, 0.0f, kScUnusedDatum);
  EXPECT_TRUE(world.violations().empty());
  struct Case {
    const char* name;
    const char* unit;
    ScDataType type;
  };
  // Each case breaks one thing: the unit, the spelling of the name, the data type, and an empty
  // unit where the string variable was accepted above with a null one.
  for (const Case& c :
       {Case{"Plane Latitude", "radians", ScDataType::Float64}, Case{"Plane Lattitude", "degree", ScDataType::Float64},
        Case{"SIM ON GROUND", "Bool", ScDataType::Float64}, Case{"ATC ID", "", ScDataType::String32}}) {
    // The breach is recorded during the call itself, while the matching exception message waits
    // for the dispatch below.
    auto before = world.violations().size();
    SimConnect_AddToDataDefinition(h, 403, c.name, c.unit, c.type, 0.0f, kScUnusedDatum);
    EXPECT_EQ(world.violations().size(), before + 1) << c.name << " / " << c.unit;
  }
  dispatch(h);
  auto exceptions = take(ScRecvId::Exception);
  ASSERT_EQ(exceptions.size(), 4u);
  EXPECT_EQ(lf_as<ScRecvException>(exceptions[0]).exception, ScException::NameUnrecognized);
  SimConnect_Close(h);
}

TEST_F(SimWorldTest, CreationIsAnnouncedFoundByAtcIdAndRefusedForUnknownTitles) {
  ScHandle h = openAndDrain();
  SimConnect_SubscribeToSystemEvent(h, 202, "ObjectAdded");
  // The order fixes the reply's layout: three 8-byte values, then the 32-byte string at offset 24,
  // 56 bytes in all.
  for (auto [v, u, t] : {std::tuple{"Plane Alt Above Ground", "feet", ScDataType::Float64},
                         std::tuple{"Ground Altitude", "feet", ScDataType::Float64},
                         std::tuple{"SIM ON GROUND", "Bool", ScDataType::Int64},
                         std::tuple{"ATC ID", static_cast<const char*>(nullptr), ScDataType::String32}}) {
    SimConnect_AddToDataDefinition(h, 404, v, u, t, 0.0f, kScUnusedDatum);
  }
  // 7.5 is the static CG height in feet that the new aircraft is expected to stand at, although
  // its start position gives altitude 0.
  world.addInstalledTitle("Known Livery", 7.5, -0.02);
  ScInitPosition at{0.01, 0.01, 0.0, 0.0, 0.0, 90.0, 1, 0};
  const std::string longTail(40, 'C');
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Known Livery", longTail.c_str(), at, 104), kScOk);
  // The call itself succeeds even for an unknown title; the refusal arrives later as an exception
  // message.
  ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Unknown Livery", "XYZ1", at, 104), kScOk);
  // Must be read right after the second creation, since it gives the last packet sent. It is the
  // only link between the later exception and the call that caused it.
  std::uint32_t refusedPacket = 0;
  ASSERT_EQ(SimConnect_GetLastSentPacketID(h, &refusedPacket), kScOk);
  world.advanceFrames(2);
  dispatch(h);

  auto added = take(ScRecvId::EventObjectAddRemove);
  // Only the known title may produce an object.
  ASSERT_EQ(added.size(), 1u);
  std::uint32_t id = lf_as<ScRecvEventObjectAddRemove>(added[0]).event.data;
  EXPECT_EQ(lf_as<ScRecvEventObjectAddRemove>(added[0]).objectType, kScObjectTypeAircraft);
  auto refused = take(ScRecvId::Exception);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(lf_as<ScRecvException>(refused[0]).exception, ScException::CreateObjectFailed);
  EXPECT_EQ(lf_as<ScRecvException>(refused[0]).sendId, refusedPacket);

  auto object = world.object(id);
  ASSERT_TRUE(object.has_value());
  EXPECT_TRUE(object->aiControlled);
  EXPECT_DOUBLE_EQ(object->altitudeFt, 7.5) << "on the ground at its static CG";

  g_received.clear();
  SimConnect_RequestDataOnSimObjectType(h, 101, 404, 10000, kScObjectTypeAircraft);
  dispatch(h);
  auto found = take(ScRecvId::SimObjectDataByType);
  // The user aircraft comes first, so the new one is at index 1.
  ASSERT_EQ(found.size(), 2u) << "the user aircraft and the new one";
  const auto& reply = lf_as<ScRecvSimObjectData>(found[1]);
  EXPECT_EQ(reply.objectId, id);
  // The size passed in is rounded up to whole words; the message's own size field keeps the result
  // exact.
  ASSERT_EQ(gf_scDataSize(&reply, found[1].size() * sizeof(std::uint64_t)), 56u);
  const char* atcId = reinterpret_cast<const char*>(gf_scDataBlock(&reply)) + 24;
  // The 40-character tail number is cut to 31, leaving the last of the 32 bytes for the zero.
  EXPECT_EQ(std::string(atcId), std::string(31, 'C')) << "cut to the field with its terminating zero";
  EXPECT_TRUE(world.violations().empty());
  SimConnect_Close(h);
}

TEST_F(SimWorldTest, StandingRequestAnswersOncePerSimulatorSecond) {
  ScHandle h = openAndDrain();
  SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", ScDataType::Int64, 0.0f, kScUnusedDatum);
  SimConnect_RequestDataOnSimObject(h, 108, 409, kScObjectIdUser, ScPeriod::Second, 0, 0, 0, 0);
  // One frame short of the third answer: 89 frames give two, and the 90th brings the third. The
  // counts are running totals, as g_received is not cleared in between.
  world.advanceFrames(89);
  dispatch(h);
  EXPECT_EQ(take(ScRecvId::SimObjectData).size(), 2u);
  world.advanceFrames(1);
  dispatch(h);
  EXPECT_EQ(take(ScRecvId::SimObjectData).size(), 3u);
  // The request itself is never cancelled; removing its definition must be enough to end it.
  SimConnect_ClearDataDefinition(h, 409);
  world.advanceFrames(60);
  // Drops the three earlier answers, so that only new ones could be found.
  g_received.clear();
  dispatch(h);
  EXPECT_TRUE(take(ScRecvId::SimObjectData).empty()) << "cleared with its definition";
  SimConnect_Close(h);
}

TEST_F(SimWorldTest, WritesOfWrongSizeOrNotANumberAreBreaches) {
  ScHandle h = openAndDrain();
  definePosition(h);
  double block[2] = {52.0, 4.0};
  EXPECT_EQ(SimConnect_SetDataOnSimObject(h, 402, 0, 0, 0, sizeof block, block), kScOk);
  EXPECT_TRUE(world.violations().empty());
  // 8 bytes for a definition of 16: the breach is counted at once, and the exception message
  // follows with the dispatch.
  SimConnect_SetDataOnSimObject(h, 402, 0, 0, 0, 8, block);
  ASSERT_EQ(world.violations().size(), 1u);
  dispatch(h);
  auto exceptions = take(ScRecvId::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(lf_as<ScRecvException>(exceptions[0]).exception, ScException::InvalidDataSize);
  block[0] = std::numeric_limits<double>::quiet_NaN();
  // The size is right this time, so only the NaN can be the reason for the second breach.
  SimConnect_SetDataOnSimObject(h, 402, 0, 0, 0, sizeof block, block);
  EXPECT_EQ(world.violations().size(), 2u);
  // 52.0 is left from the first write, so the bad block was dropped whole and not applied in part.
  EXPECT_DOUBLE_EQ(world.object(SimWorld::kUserObjectId)->latitude, 52.0) << "the NaN is not applied";
  SimConnect_Close(h);
}

TEST_F(SimWorldTest, NoticesASecondThreadInsideACallAndCallsOnAClosedHandle) {
  ScHandle h = openAndDrain();
  // Raising the counter by hand imitates the second thread, which makes the overlap certain
  // instead of a matter of timing.
  h->callsInside.store(1);  // another thread is inside a call on this handle
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  // Must be back at 0 before the close, or that call would be reported as overlapping too.
  h->callsInside.store(0);
  ASSERT_EQ(world.violations().size(), 1u);
  EXPECT_NE(world.violations()[0].find("two threads"), std::string::npos);
  SimConnect_Close(h);
  // The closed handle has to be refused and also counted as a breach, so the world must still
  // recognise it.
  EXPECT_NE(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), kScOk);
  EXPECT_EQ(world.violations().size(), 2u);
}

TEST_F(SimWorldTest, HandlerExceptionLeavesTheDispatchAndKeepsTheRest) {
  ScHandle h = openAndDrain();
  SimConnect_SubscribeToSystemEvent(h, 204, "Frame");
  world.advanceFrames(3);
  // A lambda passed as a plain function pointer can't capture locals, so the counter is static. It
  // is set to 0 separately because a static keeps its value when the test is repeated in one
  // process.
  static int calls = 0;
  calls = 0;
  auto throwing = [](const ScRecv*, std::uint32_t, void*) {
    if (++calls == 1) throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(SimConnect_CallDispatch(h, throwing, nullptr), std::runtime_error);
  dispatch(h);
  // Of three frame messages the first was used up by the handler that threw. It is not delivered
  // again, and the other two are not lost.
  EXPECT_EQ(take(ScRecvId::EventFrame).size(), 2u);
  SimConnect_Close(h);
}

TEST_F(SimWorldTest, QuitIsToldAndEndsTheConnection) {
  ScHandle h = openAndDrain();
  world.quit();
  // After the quit, calls fail but are not breaches, since a program can't know of it before it
  // has read the message; the last check confirms this.
  EXPECT_NE(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), kScOk);
  // Dispatch still works on the ended connection, as it is the only way to learn of the quit.
  dispatch(h);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(lf_id(g_received[0]), ScRecvId::Quit);
  ScHandle again = nullptr;
  EXPECT_NE(SimConnect_Open(&again, "Kestrove", nullptr, 0, nullptr, 0), kScOk);
  SimConnect_Close(h);
  EXPECT_TRUE(world.violations().empty());
}

TEST_F(SimWorldTest, EventsAndRemovalActOnTheObject) {
  ScHandle h = openAndDrain();
  SimConnect_SubscribeToSystemEvent(h, 203, "ObjectRemoved");
  SimConnect_MapClientEventToSimEvent(h, 214, "FREEZE_LATITUDE_LONGITUDE_SET");
  SimConnect_MapClientEventToSimEvent(h, 210, "LANDING_LIGHTS_SET");
  SimConnect_AddClientEventToNotificationGroup(h, 301, 214, true);
  SimConnect_AddClientEventToNotificationGroup(h, 301, 210, true);
  std::uint32_t id = world.addForeignAircraft("OTHER1", 0.0, 0.0, 1000.0, false);
  // The event numbers act through the mappings made above. Their effect is checked before any
  // frame passes, so it must be immediate.
  SimConnect_TransmitClientEvent(h, id, 214, 1, 301, 0);
  SimConnect_TransmitClientEvent(h, id, 210, 1, 301, 0);
  EXPECT_TRUE(world.object(id)->frozenLatLon);
  EXPECT_NE(world.object(id)->lightStates, 0);
  SimConnect_AIRemoveObject(h, id, 105);
  // The user aircraft can't be removed. That is answered with an exception message and not counted
  // as a breach of the interface.
  SimConnect_AIRemoveObject(h, SimWorld::kUserObjectId, 105);
  // The checks on the removal follow one frame later, unlike those on the events.
  world.advanceFrames(1);
  dispatch(h);
  EXPECT_FALSE(world.object(id).has_value());
  auto removed = take(ScRecvId::EventObjectAddRemove);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(lf_as<ScRecvEventObjectAddRemove>(removed[0]).event.data, id);
  auto refused = take(ScRecvId::Exception);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(lf_as<ScRecvException>(refused[0]).exception, ScException::OperationInvalidForObjectType);
  EXPECT_TRUE(world.violations().empty());
  SimConnect_Close(h);
}

TEST(SimUserPlace, ParsesThePlaceText) {
  struct Case {
    const char* text;
    bool valid;
    double latitude;
    bool onGround;
  };
  // Latitude and longitude are required, the rest is optional, and a place is on the ground unless
  // the fifth word says "air". Refused are a latitude above 90, a missing or non-numeric value,
  // 400 as the fourth value, an unknown fifth word, and "nan", which number parsers commonly
  // accept.
  for (const Case& c :
       {Case{"52.3,4.76", true, 52.3, true}, Case{"-33.9, 151.17, 21, 90, air", true, -33.9, false},
        Case{"91,0", false, 0, true}, Case{"52.3", false, 0, true}, Case{"a,b", false, 0, true},
        Case{"52,4,100,400", false, 0, true}, Case{"52,4,0,0,water", false, 0, true}, Case{"nan,4", false, 0, true}}) {
    auto place = gf_parseSimUserPlace(c.text);
    // ASSERT and not EXPECT, because the lines below dereference the result.
    ASSERT_EQ(place.has_value(), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_DOUBLE_EQ(place->latitude, c.latitude) << c.text;
    EXPECT_EQ(place->onGround, c.onGround) << c.text;
  }
}

}  // namespace
}  // namespace kvt
