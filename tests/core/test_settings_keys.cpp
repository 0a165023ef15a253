/*
 * Checks the table of settings as a whole, then the clamping of single keys. The first test walks
 * all parameters, controls and stored lists and relies on a set's insert failing for a duplicate.
 * The second gives values outside the limits and checks what is kept, including the lateral range
 * that is held in nautical miles and metres as well. The settings are process-wide, so both tests
 * begin by resetting them to their defaults.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/settings_keys.h"

namespace kvt {
namespace {

TEST(SettingsKeys, TableInvariants) {
  gf_resetAllParametersToDefaults();
  std::set<std::string> names;
  for (Parameter* p : gf_allParameters()) {
    EXPECT_TRUE(names.insert(p->name).second) << "duplicate name " << p->name;
    if (auto* k = dynamic_cast<IntParameter*>(p)) {
      EXPECT_LE(k->minimum, k->defaultValue) << k->name;
      EXPECT_LE(k->defaultValue, k->maximum) << k->name;
      EXPECT_EQ(k->value(), k->defaultValue) << k->name;
    }
    // For floats only the limits are checked here, not that the current value equals the default.
    if (auto* k = dynamic_cast<FloatParameter*>(p)) {
      EXPECT_LE(k->minimum, k->defaultValue) << k->name;
      EXPECT_LE(k->defaultValue, k->maximum) << k->name;
    }
    if (auto* k = dynamic_cast<BoolParameter*>(p)) {
      EXPECT_EQ(k->value(), k->defaultValue) << k->name;
    }
    if (auto* k = dynamic_cast<StringParameter*>(p)) {
      EXPECT_EQ(k->value(), k->defaultValue) << k->name;
    }
  }
  std::set<unsigned> ids;
  for (ParameterControl* c : gf_allControls()) {
    EXPECT_TRUE(ids.insert(c->controlId).second) << "duplicate control id " << c->controlId;
    EXPECT_EQ(c->hwnd.load(), nullptr);
  }
  // Each stored key is in exactly one list.
  const ParameterLists& lists = gf_storedParameterLists();
  std::set<std::string> stored;
  // A key found in two lists would be read and written twice; the insert fails on its second
  // appearance.
  auto add = [&](const Parameter* p) { EXPECT_TRUE(stored.insert(p->name).second) << p->name; };
  for (auto* p : lists.bools) add(p);
  for (auto* p : lists.checkBoxes) add(p);
  for (auto* p : lists.ints) add(p);
  for (auto* p : lists.intEdits) add(p);
  for (auto* p : lists.strings) add(p);
  for (auto* p : lists.stringEdits) add(p);
  EXPECT_EQ(stored.size(), 55u);
  for (const char* notStored : {"ALL_INSTALL_PATH", "CALLSIGN_2_OBJECTID", "parking_percentage", "MAX_FIT_FL", "author",
                                "copyright", "Unblock"}) {
    EXPECT_EQ(stored.count(notStored), 0u) << notStored;
  }
}

TEST(SettingsKeys, LimitsClampAndDerivedRange) {
  gf_resetAllParametersToDefaults();
  EXPECT_EQ(g_maxLive.defaultValue, -1);
  EXPECT_EQ(g_maxFit.value(), 47);
  EXPECT_EQ(g_autoRangeAboveHeight.value(), 40000);
  EXPECT_EQ(g_portNumber.value(), "10747");
  EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), 40.0);
  EXPECT_EQ(g_lateralRangeMetres.load(), 74080);
  EXPECT_FALSE(g_metaCopyright.value().empty());

  struct Case {
    int in, key;
    double nm;
    int metres;
  };
  // The input is clamped to 2 to 100 before the rest is derived: 150 becomes 100 NM, times 1852 is
  // 185200 metres; 1 and -5 both become 2 NM, 3704 metres.
  const Case cases[] = {{150, 100, 100.0, 185200}, {1, 2, 2.0, 3704}, {40, 40, 40.0, 74080}, {-5, 2, 2.0, 3704}};
  for (const Case& c : cases) {
    gf_setLateralRange(c.in);
    EXPECT_EQ(g_lateralRange.value(), c.key);
    EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), c.nm);
    EXPECT_EQ(g_lateralRangeMetres.load(), c.metres);
  }
  g_maxLive.assign(1000);
  EXPECT_EQ(g_maxLive.value(), 300);
  // The lower limit is -1, which is also the default.
  g_maxLive.assign(-1000);
  EXPECT_EQ(g_maxLive.value(), -1);
  g_maxFitFl.assign(30.0f);
  EXPECT_EQ(g_maxFitFl.value(), 24.0f);
  gf_resetAllParametersToDefaults();
}

}  // namespace
}  // namespace kvt
