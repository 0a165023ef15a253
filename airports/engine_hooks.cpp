/*
 * Forwards calls from the airport data to functions installed from above, so that this code does
 * not depend on the engine. gf_setParkingHooks fills one shared set, and each call looks up its
 * hook there. Calls with a result take a fallback through lf_call; the others test the hook first,
 * because calling an empty std::function throws.
 */
#include "airports/engine_hooks.h"

#include "core/settings_keys.h"

namespace kvt {

namespace {

ParkingHooks g_hooks;  // set before the threads start, then only read

// R is deduced from the neutral value, which is evaluated even when the hook is set.
template <typename R, typename F, typename... A>
R lf_call(const F& f, R neutral, A... args) {
  return f ? f(args...) : neutral;
}

}  // namespace

// Replaces the whole set: a hook left empty here loses its earlier function.
void gf_setParkingHooks(ParkingHooks hooks) { g_hooks = std::move(hooks); }

namespace parking {
void disableControls() {
  if (g_hooks.disableControls) g_hooks.disableControls();
}
void enableControls() {
  if (g_hooks.enableControls) g_hooks.enableControls();
}
bool plannerBusy() { return lf_call(g_hooks.plannerBusy, false); }
bool planEmpty() { return lf_call(g_hooks.planEmpty, true); }
void calculateStaticParking() {
  if (g_hooks.calculateStaticParking) g_hooks.calculateStaticParking();
}
void clearParkAirport() {
  if (g_hooks.clearParkAirport) g_hooks.clearParkAirport();
}
void leaveEngineParking() {
  if (g_hooks.leaveEngineParking) g_hooks.leaveEngineParking();
}
void freeReservedStand() {
  if (g_hooks.freeReservedStand) g_hooks.freeReservedStand();
}
int averageFitLive(bool update) { return lf_call(g_hooks.averageFitLive, 0, update); }
int averageFitStatic(bool update) { return lf_call(g_hooks.averageFitStatic, 0, update); }
std::string standNameAtPosition(double latitude, double longitude) {
  return lf_call(g_hooks.standNameAtPosition, std::string(), latitude, longitude);
}
void autoRange() {
  if (g_hooks.autoRange) g_hooks.autoRange();
}
// Without a hook this answers the current g_lateralRange, not a constant.
std::int32_t manualLateralRange() { return lf_call(g_hooks.manualLateralRange, g_lateralRange.value()); }
void setManualLateralRange(std::int32_t nm) {
  if (g_hooks.setManualLateralRange) g_hooks.setManualLateralRange(nm);
}
void setAutoRangeAt10(bool on) {
  if (g_hooks.setAutoRangeAt10) g_hooks.setAutoRangeAt10(on);
}
}  // namespace parking

}  // namespace kvt
