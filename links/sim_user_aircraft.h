#pragma once
// The user's own aircraft: its newest data set from the simulator, the main loop's copy, whether
// it stands on the ground, its type and half wingspan from the simulator's texts, the simulator's
// UTC time, the jump test and the stand it stands at.
//
// Threads: the reply handlers run on the SimConnect thread. g_simUserAircraft is written there and
// copied by gf_requestUserPosition under g_userStateMutex, so a copy never mixes two data sets.
// g_userAircraft belongs to the main-loop thread. Flags and g_simUtcSeconds are atomics; the texts
// are replaced whole under the text mutex.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "links/sim_records.h"
#include "refdata/model_category.h"

namespace kvt {

extern std::mutex g_userStateMutex;
extern UserAircraftState g_simUserAircraft;  // under g_userStateMutex
extern UserAircraftState g_userAircraft;     // main-loop thread
extern std::atomic<bool> g_userOnGround;
extern std::atomic<bool> g_userPositionKnown;
extern std::atomic<std::int64_t> g_simUtcSeconds;
extern std::atomic<double> g_userHalfWingspan;  // nautical miles; stored before its flag
extern std::atomic<bool> g_userHalfWingspanSet;
extern std::atomic<bool> g_userModelKnown;

// The user aircraft's title is cut to this many bytes, at a whole UTF-8 sequence.
inline constexpr std::size_t kMaxUserTitleBytes = 48;
// The distance between two data sets that counts as a jump of the user aircraft.
inline constexpr double kTeleportNm = 10.0;
// Seconds before the restart that such a jump causes.
inline constexpr int kTeleportRestartDelaySeconds = 45;

std::string gf_userTitle();
std::string gf_userAircraftText();
std::string gf_userStandText();

// What the user aircraft's handlers ask of the reference data, the AI engine and the park-airport
// list. They are installed by the program's start-up; until then every type is unknown and there
// are no stands. standNameAtPosition and rememberStand are called on the SimConnect thread, so
// their owners guard the stands and the park-airport list they read and write.
struct UserAircraftServices {
  // The type's own half wingspan, else its category's average (the data base's lookup); 0 until
  // installed or when the data base has no wingspans.
  std::function<double(std::string_view type)> halfWingspanNm;
  std::function<double()> maxHalfWingspanNm;
  std::function<ModelCategory(std::string_view type)> modelCategory;
  std::function<std::string(double latitude, double longitude)> standNameAtPosition;  // "" for none
  // Keeps the stand as the user's stand of the first park airport (when it differs).
  std::function<void(const std::string& stand)> rememberStand;
};
void gf_setUserAircraftServices(UserAircraftServices services);

// A position in the unset box near 0, 0 counts as not yet known.
bool gf_isUnsetPosition(double latitude, double longitude);

// Main loop: asks for the next data set (unless the error stop is set) and returns the newest one
// received so far.
UserAircraftState gf_requestUserPosition();
// Run step: asks once for the title and the ATC model.
void gf_requestUserTitleAndModel();
// Run step: asks for the on-ground value once a second for the life of the connection.
bool gf_requestUserOnGroundEverySecond();

// Reply handlers (SimConnect thread).
void gf_userOnGroundReply(std::int64_t onGround);
void gf_userDataSetReply(ObjectId objectId, const UserAircraftState& state);
void gf_userTitleReply(std::string_view title);
void gf_userModelReply(std::string_view atcModel);
void gf_rememberUserStand();

// The Unix time of a simulator zulu date and time; -1 when a value lies outside its range.
std::int64_t gf_zuluToUnixSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay);
// The title cut to at most 48 bytes without splitting a UTF-8 sequence.
std::string gf_cutUserTitle(std::string_view title);

// Restart: zeroes the state, clears the flags and texts and puts the user object id back to 2.
void gf_resetUserAircraft();

}  // namespace kvt
