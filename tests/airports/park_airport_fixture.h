#pragma once
// Park-airport tests: a small airport list, recording engine hooks and the user aircraft's state.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/engine_hooks.h"
#include "airports/link_hooks.h"
#include "airports/learned_save.h"
#include "airports/off_loop_work.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/run_services.h"
#include "links/sim_user_aircraft.h"
#include "refdata/airport_list.h"
#include "tests/airports/airport_fixture.h"
#include "tests/support/waiting.h"

namespace kvt::test {

// Degrees of latitude for nautical miles (one minute of arc is one nautical mile).
inline double gf_nmNorth(double nm) { return nm / 60.0; }

class ParkAirportTest : public AirportTest {
 protected:
  void SetUp() override {
    AirportTest::SetUp();
    g_msfs2020.assign(false);
    gf_resetAirportsForTest();
    // Sorted by code, as the airport list is.
    g_airports = {Airport{"EGKK", "LGW", 51.0, 0.0, 200}, Airport{"EGLL", "LHR", 52.0, 0.0, 83},
                  Airport{"EHAM", "AMS", 53.0, 0.0, -11}, Airport{"EHRD", "RTM", 52.0 + gf_nmNorth(10), 0.0, 0}};
    {
      std::lock_guard lock(g_parkAirportsMutex);
      g_parkAirports.clear();
    }
    g_parkAirport.assign("");
    g_loadParkAirportRequest = false;
    g_lastSortPosition = GeoPoint{};
    g_userOnGround.store(false);
    g_userPositionKnown.store(false);
    g_userAircraft = UserAircraftState{};
    ParkingHooks hooks;
    hooks.clearParkAirport = [this] {
      ++clears;
      gf_leaveParkAirport();
    };
    hooks.disableControls = [this] { ++preparations; };
    hooks.calculateStaticParking = [this] { ++plans; };
    hooks.standNameAtPosition = [this](double, double) { return userStand; };
    hooks.freeReservedStand = [this] { ++freed; };
    gf_setParkingHooks(hooks);
    gf_bindParkingLinkHooks();  // the user aircraft and the traffic reader as the program wires them
  }
  void TearDown() override {
    g_parkingActive.store(false);
    gf_leaveParkAirport();
    gf_finishLearnedSaves();  // a save's lines belong to this test's log
    gf_endOffLoopWork();      // nothing of this test's work runs on into the next
    gf_setParkingHooks({});
    gf_setParkingLinkHooks({});
    gf_resetAirportsForTest();
    AirportTest::TearDown();
  }
  // The main loop's part of the park-airport work, tick after tick, until the search or load under
  // way has been taken and the planner after it has run.
  void settle() {
    EXPECT_TRUE(gf_eventually([] {
      gf_parkAirportWorkTick();
      return !gf_parkAirportWorkPending();
    }));
  }
  // One call of the park-airport step, and the ticks that take what it started.
  void tick(bool first) {
    gf_parkAirportTick(first);
    settle();
  }
  void userAt(double lat, double lon, bool onGround, double heightAboveGround = 0) {
    g_userAircraft.latitude = lat;
    g_userAircraft.longitude = lon;
    g_userAircraft.heightAboveGround = heightAboveGround;
    g_userOnGround.store(onGround);
  }
  void writeAirportFile(const std::string& icao, int stands = 3) {
    std::string text =
        apfHead({{"airport_name", icao + " Field"}, {"publisher", "Some Pub"}, {"altitude", "10"}}) + "<parkpositions>";
    const Airport a = *gf_findAirport(icao);
    for (int i = 0; i < stands; ++i)
      text += "<parkpos id=\"S" + std::to_string(i + 1) + "\" latitude=\"" + std::to_string(a.lat + 0.001 * i) +
              "\" longitude=\"" + std::to_string(a.lon) + "\" heading=\"0.0\" radius=\"20.0\"/>";
    writeProgramFile("airports/my_thirdparty2024/" + icao + ".xml", text + "</parkpositions>");
  }
  std::vector<std::string> listCodes() {
    std::vector<std::string> codes;
    for (const ParkAirportEntry& e : g_parkAirports) codes.push_back(e.icao + (e.stand.empty() ? "" : "," + e.stand));
    return codes;
  }
  std::string listFile() { return gf_readFile(program("airports/my_park_airports.txt")); }

  int clears = 0, preparations = 0, plans = 0, freed = 0;
  std::string userStand;
};

}  // namespace kvt::test
