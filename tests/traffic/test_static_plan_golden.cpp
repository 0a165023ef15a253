// The static parking planner and the parking renewal on a seeded airport of 300 stands (rows with
// overlapping neighbours, helipads, registrations at several stands, turn-arounds, soft uses, live
// and ghost callsigns, statics in the simulator and on their way there, parked live aircraft): the
// plan, the stayers, the removals, the log lines and the random draws must stay exactly those the
// planner has always given for this fixture. Each outcome is written out as text and compared by
// its digest; a mismatch prints the whole text.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "airports/park_airports.h"
#include "core/day_slot.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "refdata/dbase.h"
#include "tests/support/captured_log.h"
#include "tests/support/engine_reset.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt {
namespace {

constexpr int kStands = 300;
constexpr int kStandsPerRow = 20;
constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kBaseLat = 47.0;
constexpr double kBaseLon = 8.0;
const char* const kTypes[] = {"A320", "B738", "B77W", "E190", "C172"};
const char* const kAirlines[] = {"SWR", "EZY", "DLH"};

// FNV-1a over the outcome text.
std::uint64_t lf_digest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string lf_slotText(DaySlot s) { return fmt::format("{}/{}", gf_weekdayOf(s), gf_slotOf(s)); }

class StaticPlanGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    g_validModels.insert("A320");
    g_validModels.insert("B738");
    g_validModels.insert("E190");
    g_largeModels.insert("A320");
    g_largeModels.insert("B738");
    g_largeModels.insert("E190");
    g_validModels.insert("B77W");
    g_heavyModels.insert("B77W");
    g_halfWingspans["A320"] = 17.9 / 1852.0;
    g_halfWingspans["B738"] = 17.9 / 1852.0;
    g_halfWingspans["E190"] = 14.3 / 1852.0;
    g_halfWingspans["B77W"] = 32.2 / 1852.0;
    clearEngine();
    buildAirport();
  }
  void TearDown() override {
    clearEngine();
    test::gf_clearStands();
    gf_setUiSink(nullptr);
    g_dbaseTables = DbaseTables{};
    g_reservedStand.assign("");
  }
  static void clearEngine() { test::gf_clearEngineLists(); }

  // Rows of stands 40 m apart (every fourth gap 90 m), 0 to 11 learned uses each.
  static void buildAirport() {
    std::mt19937 random(2718);
    std::vector<ParkPosition> stands(kStands);
    int n = 0;
    for (int i = 0; i < kStands; ++i) {
      ParkPosition& p = stands[static_cast<std::size_t>(i)];
      p.name = fmt::format("P{}", i);
      const int column = i % kStandsPerRow;
      const double east = column * 40.0 + (column / 4) * 50.0;
      p.lat = kBaseLat + (i / kStandsPerRow) * 110 * kLatPerMetre;
      p.lon = kBaseLon + east * kLatPerMetre / 0.682;
      p.heading = 1.0;
      p.radius = 25.0 * kNmPerMetre;
      p.heli = i % 37 == 5;
      const int options = static_cast<int>(random() % 12);
      for (int k = 0; k < options; ++k, ++n) {
        StandOption o;
        o.airline = kAirlines[random() % 3];
        o.type = p.heli ? "EC35" : kTypes[random() % 5];
        o.soft = random() % 3 == 0;
        // Soft uses often come without registration; a tenth of the registrations recur elsewhere.
        if (!(o.soft && random() % 2 == 0))
          o.registration = random() % 10 == 0 ? fmt::format("HB{}", random() % 40) : fmt::format("R{}", n);
        if (!(o.soft && random() % 3 == 0)) o.callsign = fmt::format("{}{}", o.airline, n);
        if (!o.callsign.empty() && random() % 4 == 0) o.callsign2 = fmt::format("{}{}D", o.airline, n);
        o.day = static_cast<std::int32_t>(random() % 7) + 1;
        const int start = static_cast<int>(random() % 48);
        const int length = 1 + static_cast<int>(random() % 6);
        for (int s = start; s < start + length && s < kSlotsPerDay; ++s) o.slots |= HalfHourSet{1} << s;
        o.learned = true;
        o.ordinal = k + 1;
        p.options.push_back(std::move(o));
      }
    }
    test::gf_standsAsLoaded(std::move(stands));
  }

  // Every 23rd option's callsign live, every 29th as a ghost, every 31st second callsign live.
  static void setLiveCallsigns() {
    g_liveCallsigns.clear();
    int n = 0;
    for (const ParkPosition& p : g_parkPositions) {
      for (const StandOption& o : p.options) {
        if (n % 23 == 0 && !o.callsign.empty()) g_liveCallsigns.insert(o.callsign);
        if (n % 29 == 0 && !o.callsign.empty()) g_liveCallsigns.insert(o.callsign + "_");
        if (n % 31 == 0 && !o.callsign2.empty()) g_liveCallsigns.insert(o.callsign2);
        ++n;
      }
    }
    g_liveCallsigns.insert("XLR1");
  }

  // The plan turned into statics in the simulator as the placement would make them; every ninth
  // one still waits for its creation, every seventh plan entry was never placed.
  static void placePlan(DaySlot planned) {
    std::uint32_t hex = 1;
    for (std::size_t i = 0; i < plannedStatics.size(); ++i) {
      if (i % 7 == 3) continue;
      const PlannedStatic& p = plannedStatics[i];
      const ParkPosition* stand = gf_standById(p.standId);
      AiAircraft a;
      a.identity.airline = p.airline;
      a.identity.type = p.type;
      a.identity.callsign = gf_staticName(p, static_cast<std::int32_t>(hex));
      a.identity.callsign2 = p.callsign;
      a.identity.callsign3 = p.callsign2;
      a.identity.registration = p.registration;
      a.standId = p.standId;
      a.standLatitude = stand->lat;
      a.standLongitude = stand->lon;
      a.parkedSince = gf_slotBack(planned, p.offset);
      a.objectState = i % 9 == 4 ? AiObjectState::CreationQueued : AiObjectState::InSimulator;
      a.hexId = HexId{hex};
      a.objectId = ObjectId{500 + hex};
      ++hex;
      staticAircraft.push_back(std::move(a));
    }
    // A static that no option names, at a stand of its own, and one whose stand has gone.
    AiAircraft stray;
    stray.identity.airline = "SWR";
    stray.identity.type = "B77W";
    stray.identity.callsign = "SWR9999*";
    stray.standId = g_parkPositions[41].id;
    stray.standLatitude = g_parkPositions[41].lat;
    stray.standLongitude = g_parkPositions[41].lon;
    stray.parkedSince = gf_slotBack(planned, 2);
    stray.objectState = AiObjectState::InSimulator;
    stray.hexId = HexId{hex};
    stray.objectId = ObjectId{500 + hex++};
    staticAircraft.push_back(stray);
    stray.identity.callsign = "SWR9998*";
    stray.standId = kStands + 5;
    stray.hexId = HexId{hex};
    stray.objectId = ObjectId{500 + hex++};
    staticAircraft.push_back(stray);
  }

  // Parked live aircraft that stay (seen at their stands), at every 17th stand.
  static void parkLive() {
    for (int i = 3; i < kStands; i += 17) {
      LiveAircraft a;
      a.identity.callsign = fmt::format("LIVE{}", i);
      a.identity.airline = "EZY";
      a.identity.type = "A320";
      a.liveState = LiveState::Parked;
      a.reportAtStand = true;
      a.standId = g_parkPositions[static_cast<std::size_t>(i)].id;
      a.objectState = AiObjectState::InSimulator;
      a.hexId = HexId{static_cast<std::uint32_t>(20000 + i)};
      a.objectId = ObjectId{static_cast<std::uint32_t>(20000 + i)};
      liveAircraft.push_back(std::move(a));
    }
    gf_liveListChanged();
  }

  static std::string outcome(const std::vector<std::string>& log) {
    std::string out;
    for (const PlannedStatic& p : plannedStatics)
      out += fmt::format("plan {} {} {} {} {} {} {} {}\n", p.offset, p.airline, p.type, p.standId, p.callsign,
                         p.callsign2, p.registration, p.stays);
    for (const StaticStayer& s : g_staticStayers)
      out += fmt::format("stay {} {} {} {} {} {} {} {} {}\n", s.name, s.callsign, s.callsign2, s.registration,
                         s.airline, s.type, lf_slotText(s.parkedSince), s.standId, s.departing);
    for (const StaticRemoval& r : g_staticRemovals) out += fmt::format("remove {} {}\n", r.name, r.standId);
    for (const LiveStayer& s : g_liveStayers) out += fmt::format("live {} {}\n", s.callsign, s.standId);
    for (const ObjectId id : removeQueue) out += fmt::format("object {}\n", gf_idValue(id));
    for (const std::string& line : log) out += "log " + line + "\n";
    out += fmt::format("fit {} {} taken {} wanted {}\n", g_realFit, g_softFit, gf_takenStandCount(), g_maxPark);
    // The number of draws shows in the engine's next output.
    out += fmt::format("next draw {}\n", gf_threadRandom()());
    return out;
  }

  std::shared_ptr<test::RecordingUi> ui = std::make_shared<test::RecordingUi>();
};

struct GoldenCase {
  const char* what;
  bool random, week, soft;
  std::int32_t percentage;
  std::int32_t maxFit;
  const char* reserved;
  DaySlot planned;  // the plan of the park airport's arrival
  DaySlot renewed;  // the renewal's now
  std::uint64_t planDigest;
  std::size_t planSize;
  std::uint64_t renewalDigest;
  std::size_t renewalPlanSize;
};

TEST_F(StaticPlanGolden, PlanAndRenewalAreThoseOfTheFixture) {
  const GoldenCase cases[] = {
      {"all wanted, RANDOM, WEEK and soft uses", true, true, true, 100, 47, "", gf_makeDaySlot(3, 20),
       gf_makeDaySlot(3, 23), 0x4ce171983165668fu, 144, 0x87573fbbc9e73009u, 62},
      {"all wanted on one weekday, across midnight", true, false, true, 100, 47, "", gf_makeDaySlot(1, 2),
       gf_makeDaySlot(1, 4), 0x163245c957e2c1u, 108, 0xcc3f774a54537f52u, 26},
      {"40 % without RANDOM or soft uses, a reserved stand", false, true, false, 40, 47, "P7", gf_makeDaySlot(5, 47),
       gf_makeDaySlot(6, 1), 0x4168ba0b08357995u, 120, 0x7df6afa053a115f5u, 52},
      {"the default share, RANDOM, one weekday", true, false, true, 30, 47, "", gf_makeDaySlot(7, 30),
       gf_makeDaySlot(7, 31), 0xde195aa19d62bd40u, 90, 0x2ec4a624ab0030a2u, 11},
      {"all wanted, RANDOM, WEEK, three hours back", true, true, true, 100, 5, "P120", gf_makeDaySlot(2, 40),
       gf_makeDaySlot(2, 43), 0xa4b51f5bb631c743u, 104, 0xb2d42fdb61da8463u, 48},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.what);
    clearEngine();
    for (ParkPosition& p : g_parkPositions) p.taken = p.reserved = p.blocked = false;
    g_randomKey.assign(c.random);
    g_week.assign(c.week);
    g_parkSoft.assign(c.soft);
    g_maxFit.assign(c.maxFit);
    g_reservedStand.assign(c.reserved);
    g_helicopters.assign(false);
    g_parkingPercentage.assign(c.percentage);
    gf_seedThreadRandom(4242);
    setLiveCallsigns();
    std::string planText;
    {
      test::CapturedLog log;
      g_nowSlot.store(c.planned);
      lf_calculatePlan(c.planned);
      planText = outcome(log.lines());
    }
    const std::size_t planSize = plannedStatics.size();
    EXPECT_EQ(lf_digest(planText), c.planDigest) << planText;
    EXPECT_EQ(planSize, c.planSize);

    placePlan(c.planned);
    parkLive();
    plannedStatics.clear();
    setLiveCallsigns();
    if (staticAircraft.size() > 5) g_liveCallsigns.insert(staticAircraft[5].identity.callsign2);  // now live
    std::string renewalText;
    {
      test::CapturedLog log;
      g_nowSlot.store(c.renewed);
      lf_adjustParking(c.renewed);
      renewalText = outcome(log.lines());
    }
    EXPECT_EQ(lf_digest(renewalText), c.renewalDigest) << renewalText;
    EXPECT_EQ(plannedStatics.size(), c.renewalPlanSize);
  }
}

}  // namespace
}  // namespace kvt
