#pragma once
// The run step: connects what runs while the simulator is in use (the SimConnect thread, the
// RealTraffic link, the two UDP readers), waits for the user aircraft and the first traffic,
// chooses the park airport and enters the main loop on the same thread.
//
// Every pause and wait looks at the stop flags, and the run ends at the first one it finds set.
//
// Thread ownership: the start-up thread, which becomes the run thread here.
#include <chrono>

namespace kvt {

struct RunServices;

// Polls of the start: for a running flight, for the user position (asked anew each time), and
// for a position off 0,0.
inline constexpr std::chrono::milliseconds kFlightWaitStep{100};
inline constexpr std::chrono::milliseconds kUserPositionWaitStep{500};
inline constexpr std::chrono::milliseconds kZeroPositionWaitStep{200};
inline constexpr std::chrono::seconds kReaderStartGap{2};  // QNH reader first, then traffic
// Poll for the first traffic, this many times at most.
inline constexpr std::chrono::milliseconds kTrafficWaitStep{100};
inline constexpr int kTrafficWaitSteps = 150;  // 15 s for the first traffic
// A pause of the run step looks at the stop flags at least this often.
inline constexpr std::chrono::milliseconds kPauseStep{50};

// Returns when the main loop ends or when a stop began during the waits.
void lf_run(const RunServices& services);
// True when the user aircraft is known, false when a stop began.
bool lf_waitForUserAircraft(const RunServices& services);
// The wait's stages: the flight to run, the user position (off 0,0), the user aircraft placed off
// 0,0 once its title and model were asked for.
enum class UserAircraftWait { Flight, Position, Placed, Done, Stopped };
// One look of the wait at its stage: asks the simulator for what is still missing and returns the
// stage it has reached (Stopped once a stop began). lf_waitForUserAircraft pauses between looks.
UserAircraftWait gf_userAircraftWaitStep(const RunServices& services, UserAircraftWait stage);
// The pause before the next look at a stage.
std::chrono::milliseconds gf_userAircraftWaitPause(UserAircraftWait stage);

// The steps of the run that the run step calls between its waits, in this order (the stepped
// test world calls them too, with its own waits):
// the run's lists, queues and flight-plan folder, the park-airport list and the destination;
// false when a stop has begun.
bool gf_prepareRunLists(const RunServices& services);
// Once the user aircraft is known: the RealTraffic link (up at once without a RealTraffic
// client on this PC, else the server opened) and the automatic range's first choice.
void gf_startRealTrafficLink(const RunServices& services);
// Then the wait for the RealTraffic client on this PC (none for Aerowinx) and, for the
// professional edition, the simulator time to it.
void gf_meetRealTraffic(const RunServices& services);
// Once the readers run: the user position to RealTraffic and to the traffic reader's filter.
void gf_tellUserPosition(const RunServices& services);
// Inside the main loop's work, before its first pass: the day slot and the park airport's
// first choice.
void gf_firstParkAirportChoice();

// A position near 0,0: the simulator has not placed the user aircraft yet.
bool gf_nearZeroPosition(double latitude, double longitude);

}  // namespace kvt
