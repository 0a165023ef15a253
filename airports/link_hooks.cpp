/*
 * Passes the parking code's questions about the user's aircraft, and what it publishes or starts,
 * to functions installed beforehand. Each call tests its hook first, so without one a question
 * gets false, a default aircraft or an empty text, and an action does nothing.
 */
#include "airports/link_hooks.h"

namespace kvt {

namespace {

ParkingLinkHooks g_linkHooks;  // set before the threads start, then only read

}  // namespace

// Replaces the whole set: a hook left empty here falls back to its default answer, even if an
// earlier call had set it.
void gf_setParkingLinkHooks(ParkingLinkHooks hooks) { g_linkHooks = std::move(hooks); }

namespace parking {
bool userOnGround() { return g_linkHooks.userOnGround ? g_linkHooks.userOnGround() : false; }
bool userPositionKnown() { return g_linkHooks.userPositionKnown ? g_linkHooks.userPositionKnown() : false; }
ParkingUserAircraft userAircraft() {
  return g_linkHooks.userAircraft ? g_linkHooks.userAircraft() : ParkingUserAircraft{};
}
std::string userStandText() { return g_linkHooks.userStandText ? g_linkHooks.userStandText() : std::string(); }
void publishParkAirport(const ParkAirportFilter& filter) {
  if (g_linkHooks.publishParkAirport) g_linkHooks.publishParkAirport(filter);
}
void startCollectingCallsigns() {
  if (g_linkHooks.startCollectingCallsigns) g_linkHooks.startCollectingCallsigns();
}
}  // namespace parking

}  // namespace kvt
