// The commands of an AI aircraft: throttle, flaps, gear, engines and lights, each as client
// events through the simulator link.
#include <array>
#include <stdexcept>

#include "core/random.h"
#include "core/settings_keys.h"
#include "links/sim_link.h"
#include "traffic/ai_aircraft.h"

namespace kvt {

namespace {

// Data values of THROTTLE_SET and FLAPS_SET by setting.
constexpr std::array<std::uint32_t, 5> kThrottleData{0, 4914, 8191, 11468, 16383};
constexpr std::array<std::uint32_t, 5> kFlapsData{0, 3072, 10240, 16383, 0};
// Cabin lights of a parked passenger aircraft burn in nine of ten draws of this size.
constexpr int kCabinDraws = 10;
constexpr int kCabinOnBelow = 9;

}  // namespace

AiAircraft::AiAircraft(AircraftPerfData&& data, std::int32_t stand, double standLat, double standLon, double standHdg,
                       bool cargo)
    : standLatitude(standLat), standLongitude(standLon), standHeading(standHdg), standId(stand), cargoStand(cargo) {
  moveAircraftData(*this, std::move(data));
}

void moveAircraftData(AiAircraft& into, AircraftPerfData&& data) {
  static_cast<AircraftPerfData&>(into) = std::move(data);
}

void AiAircraft::sendEvent(SimClientEvent event, std::uint32_t data) const {
  gf_simLink().send(SendClientEvent{objectId, event, data});
}

void AiAircraft::setLights(const LightSet& lights) const { gf_simLink().send(SetLights{objectId, lights}); }

void AiAircraft::setThrottle(std::int32_t index) {
  if (index == throttleIndex) return;
  if (index != kThrottleNone) sendEvent(SimClientEvent::ThrottleSet, kThrottleData.at(static_cast<std::size_t>(index)));
  throttleIndex = index;
}

void AiAircraft::setFlaps(std::int32_t index) {
  if (index == flapsIndex || category == kCategoryRotorcraft) return;
  sendEvent(SimClientEvent::FlapsSet, kFlapsData.at(static_cast<std::size_t>(index)));
  flapsIndex = index;
}

void AiAircraft::setGear(std::uint8_t down) {
  if (category == kCategoryRotorcraft) return;
  sendEvent(SimClientEvent::GearSet, down);
}

LightSet gf_parkedLights(bool cargoStand) {
  std::uint32_t cabin = 1;
  if (cargoStand) {
    cabin = 0;
  } else if (g_randomKey.value()) {
    cabin = static_cast<int>(gf_threadRandom()() % kCabinDraws) < kCabinOnBelow ? 1 : 0;
  }
  return LightSet{g_navLightsWhileParked.value() ? 1u : 0u, 0, 0, 0, 0, 1, cabin};
}

void AiAircraft::engineShutdown() {
  setThrottle(0);
  setFlaps(0);
  sendEvent(SimClientEvent::EngineAutoShutdown, 0);
  setLights(gf_parkedLights(cargoStand));
}

}  // namespace kvt
