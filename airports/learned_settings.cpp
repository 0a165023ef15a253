/*
 * Carries a learned file's settings into the program in two steps: a read that only fills
 * optionals from the XML, and an apply that writes the globals, their controls and the log. The
 * read takes nothing but the key names from the globals, which is what lets it run off the main
 * loop. In the apply the order counts, because the automatic range works on the lateral range set
 * just before it. An airport without a learned file takes the short default path instead.
 */
#include "airports/learned_settings.h"

#include <fmt/format.h>

#include <string>

#include "airports/airport_file.h"
#include "airports/engine_hooks.h"
#include "airports/park_loading.h"
#include "core/log.h"
#include "core/parameter.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/ui_seam.h"

namespace kvt {

namespace {

void lf_logSetting(const std::string& name, const std::string& value) {
  gf_logIndented(fmt::format("{:24}: {}", name, value));
}

// Returns whether the file held the setting, not its value: a stored false still gives true. A
// missing one leaves the key and its control as they were.
bool lf_applyBool(const std::optional<bool>& v, CheckBoxParameter& key) {
  if (!v) return false;
  key.assign(*v);
  key.setCheck();
  lf_logSetting(key.name, *v ? "true" : "false");
  return true;
}

// MAX_FIT (clamped to 0..47) and MAX_FIT_FL, with their log line.
void lf_applyMaxFit(std::int32_t value) {
  g_maxFit.assign(value);
  // Computed from the value read back after assign, so the hours follow the clamp: 5 gives 3.0
  // hours, while 60 is held at 47 and gives 24.0.
  const float hours = static_cast<float>(g_maxFit.value()) * 0.5f + 0.5f;
  g_maxFitFl.assign(hours);
  gf_showFloatParameter(g_maxFitFl);
  gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", g_maxFit.name, g_maxFit.value(),
                             gf_formatNumber(hours)));
}

}  // namespace

FoundSettings gf_readLearnedSettings(const pugi::xml_document& doc) {
  FoundSettings s;
  s.learnSoft = lf_boolParameter(doc, g_learnSoft.name);
  s.maxLive = lf_intParameter(doc, g_maxLive.name);
  s.lateralRange = lf_intParameter(doc, g_lateralRange.name);
  s.autoRange = lf_boolParameter(doc, g_autoRange.name);
  s.parkFake = lf_boolParameter(doc, g_parkFake.name);
  s.week = lf_boolParameter(doc, g_week.name);
  s.parkSoft = lf_boolParameter(doc, g_parkSoft.name);
  s.parkingPercentage = lf_intParameter(doc, g_parkingPercentage.name);
  s.initialLoadOnly = lf_boolParameter(doc, g_initialLoadOnly.name);
  s.maxFit = lf_intParameter(doc, g_maxFit.name);
  if (!s.maxFit) s.maxFit = lf_intParameter(doc, "MAX_FIT_WEEK");
  return s;
}

// Only the live maximum and the parking share are reset when the file lacks them; a missing
// switch, lateral range or max fit keeps its current value.
void gf_applyLearnedSettings(const FoundSettings& s) {
  lf_applyBool(s.learnSoft, g_learnSoft);
  if (s.maxLive) {
    g_maxLive.assign(*s.maxLive);
    lf_logSetting(g_maxLive.name, std::to_string(*s.maxLive));
  } else {
    g_maxLive.assign(-1);
  }
  gf_showIntParameter(g_maxLive);
  if (s.lateralRange) {
    // The ranges follow the clamped value, so a hand-edited file cannot push the filter out of range.
    gf_setLateralRange(*s.lateralRange);
    lf_logSetting(g_lateralRange.name, std::to_string(*s.lateralRange));
    gf_showIntParameter(g_lateralRange);
    gf_enableControl(g_lateralRange, true);
  }
  if (lf_applyBool(s.autoRange, g_autoRange)) {
    if (g_autoRange.value()) {
      // The current range is stored as the manual one before autoRange() runs, and the control is
      // then disabled while the automatic range is on.
      parking::setManualLateralRange(g_lateralRange.value());
      parking::autoRange();
      gf_enableControl(g_lateralRange, false);
    } else {
      gf_enableControl(g_lateralRange, true);
      gf_setLateralRange(parking::manualLateralRange());
      gf_clearMessage();
    }
    gf_showIntParameter(g_lateralRange);
    // Evaluated after both branches, since it compares the range they leave; with the automatic
    // range off the flag is false whatever the range.
    parking::setAutoRangeAt10(g_autoRange.value() && g_lateralRangeNm.load() == kAutoRangeGroundNm);
  }
  lf_applyBool(s.parkFake, g_parkFake);
  lf_applyBool(s.week, g_week);
  lf_applyBool(s.parkSoft, g_parkSoft);
  if (s.parkingPercentage) {
    g_parkingPercentage.assign(*s.parkingPercentage);  // clamped into 0..100: the planner never sees another share
    lf_logSetting(g_parkingPercentage.name, std::to_string(*s.parkingPercentage));
  } else {
    g_parkingPercentage.assign(kDefaultParkingPercentage);
  }
  gf_showIntParameter(g_parkingPercentage);
  lf_applyBool(s.initialLoadOnly, g_initialLoadOnly);
  if (s.maxFit) lf_applyMaxFit(*s.maxFit);
}

void gf_applyDefaultParkSettings() {
  g_parkingPercentage.assign(kDefaultParkingPercentage);
  gf_enableControl(g_parkingPercentage, false);
  gf_showIntParameter(g_parkingPercentage);
  gf_logIndented(fmt::format("{:24}: {}%", g_parkingPercentage.name, kDefaultParkingPercentage));
}

}  // namespace kvt
