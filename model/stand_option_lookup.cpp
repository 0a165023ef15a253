// Stand options with the registration owners of the reference data base.
#include "model/stand_option.h"
#include "refdata/lookups.h"

namespace kvt {

std::optional<RegistrationOwner> gf_registrationOwner(const std::string& registration) {
  const RegInfo* info = gf_findRegInfo(registration);
  if (info == nullptr) return std::nullopt;
  return RegistrationOwner{info->airline, info->type, info->operatorCode};
}

std::int32_t gf_addOption(StandOptions& options, const FlightIdentity& flight, bool soft, DaySlot slot,
                          std::string_view callsign, const std::string& registration) {
  return gf_addOption(options, flight, soft, slot, callsign, registration, &gf_registrationOwner);
}

}  // namespace kvt
