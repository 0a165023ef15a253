#pragma once
// The AI traffic engine as the rest of the program sees it: the aircraft lists, the queues
// to the simulator link, the 10-ms tick and the services the main loop, the window and the
// stop call. The tick takes the traffic reports in, places each new live flight, has it created
// in the simulator, settles the new object and moves it along its reports in the air and on the
// ground, through take-off and landing, onto a stand and away from it again; the removal rules
// take aircraft out for a conflict or a limit.
//
// Thread ownership: everything here belongs to the main-loop thread unless marked; the stop
// thread walks the lists only once the main loop has stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "airports/park_airports.h"
#include "core/day_slot.h"
#include <set>

#include "links/sim_records.h"
#include "traffic/live_aircraft.h"

namespace kvt {

// The lists: an erase moves the last record into the gap, so their order is the order of arrival
// only until the first erase. References into them do not outlive a change of the list.
extern std::vector<LiveAircraft> liveAircraft;
extern std::vector<AiAircraft> staticAircraft;
extern std::deque<ObjectId> removeQueue;      // object ids, oldest first
extern std::deque<HexId> g_staticCheckQueue;  // hex ids, one taken per running second
extern std::unordered_map<HexId, std::string> g_liveryByHexId;
extern std::vector<std::string> g_ghostCallsigns;
extern std::set<std::string> g_noMatchCallsigns;  // flights without a livery match, sorted
extern std::atomic<bool> g_parkingBusy;           // the planner has the window's controls disabled
extern std::atomic<std::int32_t> g_userMaxLive;   // "MAX_LIVE" in force outside a park airport

// Display values of the window (the airport panel's: core/status_snapshot.h).
extern std::atomic<int> g_liveShown;
// Minutes shown as "(next in {} min)" before the next parking renewal.
extern std::atomic<int> g_renewalMinutes;
extern std::atomic<ObjectId> g_lookupObjectId;  // object id the last callsign lookup found
extern GuardedText g_lookupText;                // "= {}" beside the CALLSIGN_2_OBJECTID edit

// A parked live aircraft that may stay at the parking renewal.
struct LiveStayer {
  std::string callsign;
  std::int32_t standId = 0;
  std::int32_t minutesParked = 0;
};
extern std::vector<LiveStayer> g_liveStayers;  // built by gf_collectStayers for the renewal
// The wanted number of parked aircraft at the park airport, live and static together; set by the
// static parking planner, read by the parked-aircraft limit.
extern std::int32_t g_maxPark;

// "Callsign2ObjectId.txt" in the program folder.
inline constexpr const char* kCallsign2ObjectIdFile = "Callsign2ObjectId.txt";

// The probe of the duplicate check: the live flight's callsign without its last character and its
// on-ground flag.
struct SameAircraftProbe {
  std::string callsign;
  std::uint8_t flag = 0;
};

// Once per run, before the SimConnect thread starts: the containers, a stale
// Callsign2ObjectId.txt, and the walk the RealTraffic link runs when its client is lost.
void gf_initAiContainers();
// Every live aircraft out of the simulator, in list order: one in the simulator is removed, one
// whose creation is queued is dropped from the queue or, when it is not found there, marked to be
// removed once created. Used by the lost RealTraffic client and by the stop.
void gf_takeOutLiveAircraft();
// The position line of the user aircraft (the main loop's copy) to the RealTraffic client.
void gf_sendUserPositionToRealTraffic();
void gf_aiTick();
// The clock the tick's intake budget is measured on (the steady clock until the wiring sets the run
// clock; an empty function restores it). Set while no tick runs.
using IntakeClock = std::function<std::chrono::steady_clock::time_point()>;
void gf_setIntakeClock(IntakeClock clock);
void gf_processSimResults();
void gf_removeAiAircraft(AiAircraft& aircraft);
// Drops every queued creation of the callsign with its record; true when one was dropped.
bool gf_dropQueuedFlight(const std::string& callsign);
bool gf_dropQueuedStatic(const std::string& callsign);
// A callsign ending in "_": the second copy (a ghost) of a flight.
bool gf_isGhostCallsign(const std::string& callsign);
// A callsign ending in "_" whose flight without the "_" is present and not being removed.
bool gf_isGhostOfPresent(const std::string& callsign);
// Removes the live ghost of the callsign (the callsign followed by "_"), remembering it.
void gf_removeGhost(const std::string& callsign);
// Soft stand learning of an aircraft that leaves without its stand seen.
void gf_learnSoftOption(LiveAircraft& live);
void gf_removeAllStatics();
void gf_clearParkAirport();
void gf_clearAi();
void gf_freeReservedStand();
void gf_disableControls();
void gf_enableControls();
void gf_parkingAdjustments();
void gf_removeStaticTwin(LiveAircraft& live);
void gf_writeCallsign2ObjectId();
void lf_searchForCoupledCsAroundThisTime(DaySlot slot, LiveAircraft& live);
// Whether the static aircraft in the simulator shows the live flight: its coupled hex id, its
// registration or its callsign texts (logged when "LOG" is on).
bool isSameAircraft(const LiveAircraft& live, const SameAircraftProbe& probe, const AiAircraft& parked);
// The once-per-second rules, in the order the main loop applies them: the front of
// g_staticCheckQueue against the static aircraft, the user aircraft on the ground (a live, else a
// static aircraft too near) or in the air (gf_collisionUserAir for each live aircraft until one
// goes), the static aircraft in the way of a moving live aircraft, the blocked callsign.
void gf_checkNextQueuedFlight();
void gf_collisionUserGnd();
bool gf_collisionUserAir(LiveAircraft& live);
LiveAircraft copyLiveAircraft(const LiveAircraft& live);
bool removeForCollision(const LiveAircraft& copy, AiAircraft& parked);
// Whether a live aircraft is checked against the parked ones now: in the simulator, taxiing or
// parking on the ground, not rolling for take-off or out after landing, and moved since its last
// check (whose place it then notes).
bool gf_takesCollisionCheck(LiveAircraft& live);
void gf_collisionsLiveParked();
// The first live aircraft in the simulator with the callsign "BLOCK_CALLSIGN" holds goes.
void gf_removeBlockedCallsign();
void gf_findCallsign();
int gf_averageFitLive(bool update);
int gf_averageFitStatic(bool update);
// MAX_LIVE applied: beyond the limit the live aircraft farthest from the user go, also those whose
// creation is under way.
void gf_applyMaxLive();
// The live aircraft farthest from the user beyond the distance (nm) is removed; true when none was.
bool gf_removeFarthestLive(double distanceNm);
// The limit on parked aircraft at the park airport; newcomer 1 for a flight being placed at a stand.
void gf_enforceMaxPark(int newcomer);
// The parking renewal's rules: the n parked live aircraft parked longest go; the others that may
// stay are listed in g_liveStayers.
void gf_removeLongestParked(int count);
void gf_collectStayers();
// Nav lights of the parked aircraft on or off ("NAV_LIGHTS_WHILE_PARKED").
void gf_setParkedNavLights(bool on);
// The nearest stand of the park airport within 55 m of the position; "" when there is none, the
// park airport has no stands or the user aircraft is not on the ground. Called on the SimConnect
// thread: it reads the stands under g_parkPositionsMutex.
std::string gf_standNameAtPosition(double latitude, double longitude);

}  // namespace kvt
