#pragma once
// The per-airport settings a learned file carries: read with the file on any thread, applied on
// the main loop (which owns the settings, their controls and the traffic filter's range).
#include <cstdint>
#include <optional>

#include <pugixml.hpp>

namespace kvt {

// The settings as a learned file holds them; a value it lacks is empty.
struct FoundSettings {
  std::optional<bool> learnSoft, autoRange, parkFake, week, parkSoft, initialLoadOnly;
  std::optional<std::int32_t> maxLive, lateralRange, parkingPercentage, maxFit;
};

// The settings the document holds (MAX_FIT_WEEK stands in for a missing MAX_FIT); any thread.
FoundSettings gf_readLearnedSettings(const pugi::xml_document& doc);

// Main-loop thread: sets, shows and logs the settings; those the file lacks fall back as a load
// without them has it (MAX_LIVE -1, the default parking share).
void gf_applyLearnedSettings(const FoundSettings& settings);

// The settings of an airport without a learned file: the default parking share, its control off.
void gf_applyDefaultParkSettings();

}  // namespace kvt
