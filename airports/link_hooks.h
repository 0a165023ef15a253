#pragma once
// What the park-airport choice and loading ask of the links, which stand beside the airport data:
// the user aircraft as the simulator reports it and the traffic reader's filters. The program's
// wiring installs the real functions before any thread starts; until then (and in tests that install
// none) each hook does nothing and answers the neutral value.
//
// Threads: installed once before the threads start, then only read; every hook is called on the
// main-loop thread (or the stop thread once the main loop has stopped).
#include <functional>
#include <string>

#include "core/geo.h"

namespace kvt {

// The user aircraft's place as the main loop's copy of its data set holds it.
struct ParkingUserAircraft {
  double latitude = 0.0;           // degrees
  double longitude = 0.0;          // degrees
  double heightAboveGround = 0.0;  // feet
};

// The park airport as the traffic reader's filters take it.
struct ParkAirportFilter {
  bool chosen = false;  // a park airport is chosen
  GeoPoint position{};  // its position; 0, 0 when none is chosen
  double altitude = 0;  // feet
  bool loaded = false;  // its stands are loaded
};

struct ParkingLinkHooks {
  std::function<bool()> userOnGround;
  std::function<bool()> userPositionKnown;
  std::function<ParkingUserAircraft()> userAircraft;
  std::function<std::string()> userStandText;  // the stand the user aircraft stands at; "" for none
  std::function<void(const ParkAirportFilter& filter)> publishParkAirport;
  std::function<void()> startCollectingCallsigns;  // the reader starts noting the callsigns it sees
};

// Installs the hooks; a hook left empty keeps doing nothing.
void gf_setParkingLinkHooks(ParkingLinkHooks hooks);

// The calls the airport data makes (each a no-op while its hook is empty).
namespace parking {
bool userOnGround();
bool userPositionKnown();
ParkingUserAircraft userAircraft();
std::string userStandText();
void publishParkAirport(const ParkAirportFilter& filter);
void startCollectingCallsigns();
}  // namespace parking

}  // namespace kvt
