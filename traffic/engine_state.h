#pragma once
// The AI engine's own state and helpers shared by its files: the creation queues, the settling
// list, the record lookups, the park airport as the engine reads it, and the livery matcher's
// entry point.
//
// Thread ownership: main-loop thread only (the stop thread only once the main loop has ended).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo.h"
#include "traffic/creation_outbox.h"
#include "links/sim_records.h"
#include "links/traffic_queue.h"
#include "traffic/live_aircraft.h"

namespace kvt {

struct ParkPosition;

// One created object on its way to becoming an ordinary aircraft in the simulator.
struct SettlingEntry {
  ObjectId objectId = kNoObject;
  HexId hexId{};
  std::int32_t counter = 0;  // ticks since the creation was applied; -1 done
  bool live = true;          // false: a static aircraft
};

// The creations on their way to the simulator link, in one outbox: the placed live hex ids (worked
// from the back), the built live requests waiting for a creation slot (oldest first), and the static
// aircraft's requests waiting for a slot no live request takes (oldest first).
extern CreationOutbox g_creationOutbox;
extern PlacedCreations pendingCreations;
extern BuiltCreations liveCreateQueue;
extern StaticCreations staticCreateQueue;
extern std::vector<SettlingEntry> settlingObjects;

// Engine timing.
inline constexpr std::int32_t kSettleTicks = 200;       // from confirmation to an ordinary aircraft
inline constexpr std::int32_t kCreationEvery = 50;      // one creation to the simulator
inline constexpr std::int32_t kRemovalEvery = 10;       // one removal to the simulator
inline constexpr std::int32_t kRangeRequestEvery = 20;  // the aircraft in range
inline constexpr std::int32_t kUserRefreshEvery = 100;  // position line and user aircraft
// Traffic reports moved out of the traffic queue under its lock at a time: a few microseconds of moves,
// so the reader thread never waits long; at light load one batch is all a tick has.
inline constexpr std::size_t kReportBatch = 32;
// The intake's share of a 10-ms tick: every waiting report is taken while the tick has spent less than this
// on them, so a burst (a hub's first second, the lines of a busy region) is worked off over a few ticks
// while the motion and the simulator link keep their time.
inline constexpr std::chrono::microseconds kIntakeBudget{2000};
inline constexpr std::size_t kMaxQueuedReports = 200;  // a longer queue removes the aircraft
inline constexpr std::int32_t kMinLegTicks = 25;       // no leg is shorter
// Tick counts are clamped to this before they become due ticks (about 28 hours).
inline constexpr std::int64_t kMaxLegTicks = 10000000;
// Ticks (1/100 s) in an hour: a distance in nautical miles over a speed in knots gives hours.
inline constexpr double kTicksPerHour = 360000.0;
// One week in ticks: the due time of the report that keeps a parked aircraft standing.
inline constexpr std::int32_t kWeekTicks = 60480000;

// The tick counter as the engine reads it now.
inline std::int32_t gf_now() { return g_aiTickCount.load(std::memory_order_relaxed); }
// Whether the tick counter has reached the due tick, also across the counter's wrap.
inline bool gf_reached(std::int32_t now, std::int32_t due) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(due)) >= 0;
}
// now + ticks, wrapping without overflow.
inline std::int32_t gf_tickAfter(std::int32_t now, std::int64_t ticks) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(ticks));
}
// A tick count of a leg computed in double: clamped to [lo, kMaxLegTicks] (NaN gives lo).
std::int64_t gf_legTicks(double ticks, std::int64_t lo = kMinLegTicks);

// Lookups; null when none. Pointers are valid until the list changes.
LiveAircraft* gf_findLiveByHexId(HexId hexId);
LiveAircraft* gf_findLiveByObjectId(ObjectId objectId);
AiAircraft* gf_findStaticByHexId(HexId hexId);
// The list changed (an object id was set, a record erased): the object-id index is rebuilt.
void gf_liveListChanged();
// Erases by moving the last record into its place; frees the stand the record occupies.
void gf_eraseLiveAt(std::size_t index);
void gf_eraseLive(const LiveAircraft& live);
void gf_eraseStaticAt(std::size_t index);
// Removes every record whose erase flag is set, keeping the order of the others.
void gf_eraseFlaggedLive();

// The live limit and the creation backlog (live_limits.cpp). The live aircraft that count toward
// MAX_LIVE: in the simulator, or with their creation under way (waiting in the engine, with the
// simulator link or settling) and not already on their way out.
std::int64_t gf_liveCountedForLimit();
// The live creations the simulator has not answered yet: placed or built in the creation outbox,
// or handed to the simulator link.
std::size_t gf_unansweredLiveCreations();
// Whether a live aircraft in the simulator lies farther from the user than the distance (nm) by
// the margin the live limit asks for (the one gf_removeFarthestLive would remove).
bool gf_farthestLiveBeyond(double distanceNm);

// Stands of the park airport.
ParkPosition* gf_standById(std::int32_t id);
void gf_occupyStand(AiAircraft& aircraft);
void gf_freeStand(AiAircraft& aircraft);
// The stand's name for log lines, by id or of the aircraft's stand: "sid==0?" without a stand,
// "unknown" for an unknown id.
std::string gf_standNameOfId(std::int32_t id);
std::string gf_standNameOf(const AiAircraft& aircraft);

// Stand helpers of the placement that the parking of an arriving aircraft shares.
std::int64_t lf_systemTime100ns();
// A cargo flight at a stand without the cargo attribute gives the stand the attribute.
void lf_markCargoStand(LiveAircraft& live);
// The static aircraft on the stand give way to the live one, and those on overlapping stands whose
// wings would touch it.
void lf_clearStandOfStatics(const LiveAircraft& live, std::int32_t standId);

// A live aircraft parked at its stand in the simulator.
bool gf_isParkedLive(const LiveAircraft& live);
// Whether aircraft x at stand a and aircraft y at stand b (by their types) would touch wings.
bool gf_wingsTouch(const ParkPosition& a, const ParkPosition& b, const AiAircraft& x, const AiAircraft& y);
// The stand rules. A flight to be placed parked at the stand: an existing parked live aircraft
// there answers (true) and goes or refuses the stand (refused); one parked at an adjacent stand
// whose wings would touch refuses it. A live aircraft claiming the stand to park on it: the one
// parked there goes, and those parked at adjacent stands whose wings would touch.
bool lf_standClaim(const ParkPosition& stand, const std::string& callsign, bool& refused, LiveAircraft& existing);
bool lf_adjacentParkedBlocks(const ParkPosition& adjacent, const LiveAircraft& newcomer, const ParkPosition& stand,
                             bool& refused, LiveAircraft& existing);
bool lf_removeParkedOnStand(const ParkPosition& stand, LiveAircraft& existing);
void lf_adjacentParkedRemoval(const ParkPosition& adjacent, const LiveAircraft& parking, const ParkPosition& stand,
                              LiveAircraft& existing);
// The two walks over the live aircraft: false when the stand is refused to the newcomer.
bool gf_claimStandAtPlacement(LiveAircraft& newcomer, const ParkPosition& stand);
void gf_clearStandForParking(LiveAircraft& parking, const ParkPosition& stand);

// The park airport as the engine reads it.
bool gf_parkAirportSet();
GeoPoint gf_parkAirportAt();
double gf_parkAirportAltitudeFt();
std::string gf_parkAirportIata();

// The user aircraft's state as the engine's last refresh left it.
const UserAircraftState& gf_aiUser();

// The livery title the matcher chooses for a live flight (it may also set the record's FSLTL flag);
// empty when it finds none.
std::string_view gf_matchLiveryTitle(AircraftPerfData& aircraft);
// The same for a static aircraft at its stand (with the stand's cargo flag); the replaced matcher
// serves both.
std::string_view gf_matchStaticLiveryTitle(AircraftPerfData& aircraft, std::string_view standName, bool cargoStand);
// Replaces the matcher (tests); an empty function restores the program's own.
using LiveryMatcher = std::function<std::string_view(AircraftPerfData& aircraft)>;
void gf_setLiveryMatcher(LiveryMatcher matcher);
// A title text that lives as long as the process: records and requests hold views into it.
std::string_view gf_keptTitle(std::string_view title);

// The per-category motion values into the aircraft data (turn rate, climb-rate limit, stand speed).
void gf_setMotionValues(AircraftPerfData& data);
// Whether the live traffic of the category is taken under the settings.
bool gf_categoryWanted(ModelCategory category);

// The tick's steps made by other files.
// Takes every report waiting in the traffic queue, a batch at a time, until the queue is empty or the
// intake's budget of the tick is spent (the first batch is always taken).
void gf_takeTrafficReports();
void lf_addFlight(TrafficReport& report);
bool lf_altitudeUsable(double altitude);
void gf_queueStaticCheck(HexId hexId);
void gf_requestStaticCg(ObjectId objectId);
void gf_setSpoilersThrottles(const AiAircraft& aircraft, double spoilers, double throttles);

// Tick step tables of the motion (radians).
double gf_maxBank(ModelCategory c);
double gf_maxRollRate(ModelCategory c);
double gf_maxPitchRate(ModelCategory c);
double gf_targetPitch(double verticalSpeed);

}  // namespace kvt
