/*
 * Resets the program's global reference tables and refills them from one generated tree, so every
 * call starts from empty defaults.
 */
#pragma once
// Loads the generated trees' reference data into the program's tables.
#include "refdata/dbase.h"
#include "refdata/fixes.h"
#include "tools/liverygen/livery_tree.h"

namespace kvt::test {

inline void installTreeRefdata(const liverygen::Refdata& r) {
  g_dbaseTables = DbaseTables{};
  for (const auto& [type, category] : r.types) {
    g_validModels.insert(type);
    // Indexed by category, which must be 0 to 5. Category 0 has no set, so its types enter only
    // g_validModels.
    TypeSet* sets[] = {nullptr,        &g_buzjetModels,          &g_largeModels,
                       &g_heavyModels, &g_highPerformanceModels, &g_rotorcraftModels};
    if (sets[category]) sets[category]->insert(type);
  }
  g_icaoAirlines = r.airlines;
  g_typeFixes = {r.typeFixes.begin(), r.typeFixes.end()};
  g_pvtFixes = r.pvtFixes;
  g_govFixes = r.govFixes;
  for (const auto& [reg, info] : r.registrations)
    g_dbaseRecords[reg] = RegInfo{info.airline, info.type, info.operatorCode, info.cargo};
}

}  // namespace kvt::test
