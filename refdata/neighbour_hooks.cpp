/*
 * Holds the one set of function pointers through which the reference data calls the libraries
 * above it. The initial set and each installed one pass through lf_withDefaults, which fills null
 * members, so callers can use a hook without testing it.
 */
#include "refdata/neighbour_hooks.h"

#include "refdata/airport_list.h"

namespace kvt {

namespace {

bool lf_noLivery(const std::string&) { return false; }

bool lf_noAirlineModel(const std::string&, const std::string&) { return false; }

std::vector<std::string> lf_noAirlines() { return {}; }

const std::vector<std::string>& lf_noCategoryModels(int) {
  // Static because the hook returns a reference, which must outlive the call.
  static const std::vector<std::string> none;
  return none;
}

double lf_noStand(const Airport&, const GeoPoint&, std::string&) { return kNoStandDistanceNm; }

void lf_noReport(const std::string&) {}

NeighbourHooks lf_withDefaults(const NeighbourHooks& hooks) {
  NeighbourHooks out = hooks;
  if (out.modelHasLivery == nullptr) out.modelHasLivery = lf_noLivery;
  if (out.airlineHasModel == nullptr) out.airlineHasModel = lf_noAirlineModel;
  if (out.airlinePrefixes == nullptr) out.airlinePrefixes = lf_noAirlines;
  if (out.categoryModels == nullptr) out.categoryModels = lf_noCategoryModels;
  if (out.closestStandDistance == nullptr) out.closestStandDistance = lf_noStand;
  if (out.addScanReportLine == nullptr) out.addScanReportLine = lf_noReport;
  return out;
}

NeighbourHooks g_neighbourHooks = lf_withDefaults({});

}  // namespace

// Replaces the whole set: a member left null goes back to its default, not to the function
// installed before.
void gf_setNeighbourHooks(const NeighbourHooks& hooks) { g_neighbourHooks = lf_withDefaults(hooks); }

const NeighbourHooks& gf_neighbourHooks() { return g_neighbourHooks; }

}  // namespace kvt
