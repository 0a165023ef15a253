// Stand options with the registration owners of the reference data base.
#include "links/stand_option.h"
#include "refdata/lookups.h"

namespace kvt {

// Tries the spellings from gf_regVariants in their order; the first with a record wins, and
// nullopt means none has one.
std::optional<RegistrationOwner> gf_registrationOwner(const std::string& registration) {
  for (const std::string& variant : gf_regVariants(registration)) {
    std::optional<RegInfo> info;
    if (gf_findRegRecord(info, variant)) {
      return RegistrationOwner{info->airline, info->type, info->operatorCode};
    }
  }
  return std::nullopt;
}

std::int32_t gf_addOption(StandOptions& options, const FlightIdentity& flight, bool soft, DaySlot slot,
                          std::string_view callsign, const std::string& registration) {
  // The extra lookup argument selects the other overload, so this does not call itself.
  return gf_addOption(options, flight, soft, slot, callsign, registration, &gf_registrationOwner);
}

}  // namespace kvt
