#pragma once
// The livery matcher: gives an AI aircraft the title of an installed livery in fixed, numbered match
// steps, from its registration (step 1) to any livery of a substitute type (step 6). The setting
// "MATCHING_DEPTH" limits how far the steps go, "RANDOM" whether equal candidates are drawn at random,
// "LOG" whether each match is logged. Special liveries are chosen only by a registration.
//
// The record's title becomes a view into the livery indexes: it stays valid until the indexes are
// reset, which happens only after the AI lists have been emptied for a restart.
//
// Thread ownership: both matchers run on the main-loop thread only (they shuffle the reference data's
// similar-type lists and draw from that thread's random engine). The step counters are atomics: the
// summary may run on the stop thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/aircraft_perf.h"
#include "liveries/livery_indexes.h"

namespace kvt {

inline constexpr int kMatchSteps = 6;

// Live matches per step (index 0 is step 1) since the program started; never reset.
extern std::array<std::atomic<std::int64_t>, kMatchSteps> g_matchStepCounts;

// What the static matcher needs of the stand the aircraft is parked at.
struct MatchStand {
  std::string_view name;
  bool cargo = false;
};

// A live flight at its first placement: sets the record's title and FSLTL flag and counts the step.
// Called only while the record has no title; the title stays empty when nothing matched (or when the
// best match is a title the simulator could not create).
void matchLivery(AircraftPerfData& record);
// A static aircraft at its stand: keeps a title it has (true), else looks one up, with the stand's
// cargo flag. True when the record has a title afterwards. Counts nothing.
bool matchStaticLivery(AircraftPerfData& record, const MatchStand& stand);

// The single lookups; each returns whether the record has a title afterwards.
bool matchRegcode(AircraftPerfData& record);
bool matchAirlineModel(AircraftPerfData& record, const std::string& airline, const std::string& type);
bool matchGenericModel(AircraftPerfData& record, const std::string& type);
// Sets the record's title to one of the (non-empty) candidates, avoiding special liveries; empty when
// every candidate is special.
void lf_pickLivery(AircraftPerfData& record, const TitleViews& candidates);
void lf_pickLivery(AircraftPerfData& record, std::span<const std::string_view> candidates);

// gf_liveryMatchingSummary (declared with the library's services) logs the counters once a day and at
// the stop.

}  // namespace kvt
