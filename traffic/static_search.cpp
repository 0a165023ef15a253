// The stand search of the static parking: for one half hour of the week, every stand still free in
// this planning cycle gets one of its learned uses of that half hour, unless that flight is live
// now, parked live, already planned or would collide with a static aircraft next door. An option
// passed over is excluded for the rest of the cycle by a flag of the cycle's own, never by its
// ordinal, so the stand's learned data (and what a save writes of it) stays whole.
//
// The planner searches up to 48 half hours in each of its two passes: what a search compares its
// candidates against is gathered once per pass (StandSearchPass), the stands' options are read in
// the tight form made with the stand list off the main loop (airports/stand_use_keys.h), grouped by
// weekday, and the stands without any use of the searched half hour are passed over on one bit
// test: a pass costs about the free stands and their options of the searched weekday per half hour.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <exception>
#include <optional>
#include <unordered_map>

#include "airports/park_airports.h"
#include "airports/stand_use_keys.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt {

namespace {

// Per stand (by index in g_parkPositions) the options excluded in this planning cycle.
std::vector<std::vector<bool>> g_excludedOptions;

std::size_t lf_indexOf(const ParkPosition& stand) { return static_cast<std::size_t>(&stand - g_parkPositions.data()); }

bool lf_isParkStand(const ParkPosition& stand) {
  return !g_parkPositions.empty() && &stand >= g_parkPositions.data() &&
         &stand < g_parkPositions.data() + g_parkPositions.size();
}

void lf_exclude(const ParkPosition& stand, std::size_t optionIndex) {
  const std::size_t k = lf_indexOf(stand);
  if (g_excludedOptions.size() < g_parkPositions.size()) g_excludedOptions.resize(g_parkPositions.size());
  std::vector<bool>& flags = g_excludedOptions[k];
  if (flags.size() < stand.options.size()) flags.resize(stand.options.size(), false);
  flags[optionIndex] = true;
}

// Whether the option's aircraft still stands at the stand at the half hour after now.
bool lf_staysAfterNow(const ParkPosition& stand, const StandOption& o, DaySlot now) {
  if (o.callsign2.empty()) return true;
  const std::uint32_t slot = gf_slotOf(now);
  if (slot + 1 < static_cast<std::uint32_t>(kSlotsPerDay)) return gf_optionHasSlot(o, slot + 1);
  return gf_staysOverMidnight(stand, gf_weekdayOf(now), o.airline, o.type);
}

// The collision test of an option next door, once known: it holds while the search lives.
enum class NextDoor : std::uint8_t { Unknown, Clear, Collides };

}  // namespace

// What the searches of one pass compare their candidates against.
struct StandSearch::State {
  std::unordered_set<std::string> earlierRegistrations;
  std::unordered_set<std::string> plannedCallsigns;
  std::unordered_set<std::string> plannedRegistrations;
  std::unordered_set<std::string> stayerCallsigns;
  ByStandId inSimulatorAt;  // the statics in the simulator
  ByStandId anyAt;          // every static with a stand
  std::unordered_map<std::string, double> halfSpans;
  // Per stand index: the stand's options in the search's form (airports/stand_use_keys.h), once
  // first searched: the form made with the stand's list when it still fits, else one made here.
  std::vector<const StandUseKeys*> formOf;
  std::unique_ptr<StandUseKeys[]> madeHere;
  std::vector<std::size_t> firstOption;  // per stand index: its first entry in nextDoor
  std::vector<NextDoor> nextDoor;        // per option of every stand, in stand and option order
  // Per stand index: seen reserved, taken or blocked. Within a planning step these flags are only
  // ever set, so a stand seen closed stays closed and is passed over without being read again.
  std::vector<std::uint8_t> closed;
  std::vector<std::size_t> picked;
  const ParkPosition* stands = g_parkPositions.data();

  explicit State(const std::vector<FoundPosition>& earlier) {
    readEarlier(earlier);
    for (const PlannedStatic& p : plannedStatics) {
      if (!p.callsign.empty()) plannedCallsigns.insert(p.callsign);
      if (!p.registration.empty()) plannedRegistrations.insert(p.registration);
    }
    for (const LiveStayer& s : g_liveStayers) stayerCallsigns.insert(s.callsign);
    const auto standOf = [](const AiAircraft& a) { return a.standId; };
    anyAt.build(staticAircraft, standOf, [](const AiAircraft& a) { return a.standId != 0; });
    inSimulatorAt.build(staticAircraft, standOf, [](const AiAircraft& a) {
      return a.standId != 0 && a.objectState == AiObjectState::InSimulator;
    });
    const std::size_t n = g_parkPositions.size();
    firstOption.resize(n + 1);
    std::size_t options = 0;
    for (std::size_t k = 0; k < n; ++k) {
      firstOption[k] = options;
      options += g_parkPositions[k].options.size();
    }
    firstOption[n] = options;
    // Only the stands searched are filled in: a planning step that finds its positions soon reads
    // few of them.
    formOf.assign(n, nullptr);
    // Without statics in the simulator nothing collides next door.
    if (!inSimulatorAt.empty()) nextDoor.assign(options, NextDoor::Unknown);
    closed.assign(n, 0);
  }

  void readEarlier(const std::vector<FoundPosition>& earlier) {
    earlierRegistrations.clear();
    for (const FoundPosition& f : earlier)
      if (!f.registration.empty()) earlierRegistrations.insert(f.registration);
  }

  // Stand k's options in the search's form: the one made with the list unless the options changed
  // since, else made from them when first needed.
  const StandUseKeys& keysOf(std::size_t k) {
    if (const StandUseKeys* known = formOf[k]) return *known;
    const ParkPosition& stand = g_parkPositions[k];
    // Never past the room counted for the stand, should its options have grown since.
    const std::size_t room = std::min(stand.options.size(), firstOption[k + 1] - firstOption[k]);
    if (stand.useKeys.fits(stand.options.size()) && stand.useKeys.optionCount == room) {
      formOf[k] = &stand.useKeys;
    } else {
      if (!madeHere) madeHere.reset(new StandUseKeys[formOf.size()]);
      gf_makeUseKeys(stand.options, room, madeHere[k]);
      formOf[k] = &madeHere[k];
    }
    return *formOf[k];
  }

  // The pass was gathered for this list of stands (their options stay as they are while it lives).
  bool matchesStands() const {
    return stands == g_parkPositions.data() && firstOption.size() == g_parkPositions.size() + 1;
  }

  double halfSpan(const std::string& type) {
    const auto it = halfSpans.find(type);
    if (it != halfSpans.end()) return it->second;
    return halfSpans.emplace(type, gf_halfWingspanNm(type)).first->second;
  }

  // A static aircraft in the simulator at an overlapping stand would touch the option's aircraft.
  bool computeNextDoor(const ParkPosition& stand, const StandOption& option) {
    const GeoPoint here{stand.lat, stand.lon};
    bool collides = false;
    for (const std::int32_t id : stand.overlapping) {
      inSimulatorAt.forEachAt(id, [&](std::size_t s) {
        const AiAircraft& parked = staticAircraft[s];
        const double d = here.distanceNm(GeoPoint{parked.standLatitude, parked.standLongitude});
        collides = d < halfSpan(parked.identity.type) + halfSpan(option.type);
        return collides;
      });
      if (collides) return true;
    }
    return false;
  }

  // The same for option i of stand k, remembered for the pass.
  bool collidesNextDoor(std::size_t k, std::size_t i) {
    if (inSimulatorAt.empty()) return false;
    NextDoor& known = nextDoor[firstOption[k] + i];
    if (known == NextDoor::Unknown) {
      const ParkPosition& stand = g_parkPositions[k];
      known = computeNextDoor(stand, stand.options[i]) ? NextDoor::Collides : NextDoor::Clear;
    }
    return known == NextDoor::Collides;
  }

  // A present static aircraft at the stand that one of its options (in use) names: that option.
  std::optional<std::size_t> presentStatic(const ParkPosition& stand) {
    std::optional<std::size_t> named;
    anyAt.forEachAt(stand.id, [&](std::size_t s) {
      const AiAircraft& parked = staticAircraft[s];
      for (std::size_t i = 0; i < stand.options.size(); ++i) {
        const StandOption& o = stand.options[i];
        if (!gf_optionInUse(stand, i) || !sameAirlineType(o, parked.identity)) continue;
        if (gf_staticNamedAfter(parked.identity.callsign, o.callsign, o.callsign2)) named = i;
        if (named) return true;
      }
      return false;
    });
    return named;
  }

  // A name in one of the sets (an empty name never is; an empty set is not hashed into).
  static bool holds(const std::unordered_set<std::string>& set, const std::string& name) {
    return !name.empty() && !set.empty() && set.count(name) != 0;
  }

  bool liveNow(const std::string& callsign) const {
    return !callsign.empty() && !g_liveCallsigns.empty() &&
           (g_liveCallsigns.count(callsign) != 0 || g_liveCallsigns.count(callsign + "_") != 0);
  }

  // The option must not be placed: the same aircraft found earlier, live now, planned or parked live.
  bool excluded(const StandOption& o) const {
    if (holds(earlierRegistrations, o.registration)) return true;
    if (liveNow(o.callsign) || liveNow(o.callsign2)) return true;
    if (holds(plannedCallsigns, o.callsign) || holds(plannedCallsigns, o.callsign2)) return true;
    if (holds(plannedRegistrations, o.registration)) return true;
    return holds(stayerCallsigns, o.callsign) || holds(stayerCallsigns, o.callsign2);
  }
};

StandSearch::StandSearch(const std::vector<FoundPosition>& earlier) : m_earlier(&earlier) {}

StandSearch::~StandSearch() = default;

void StandSearch::restart(const std::vector<FoundPosition>& earlier) {
  m_earlier = &earlier;
  if (m_state) m_state->readEarlier(earlier);
}

void StandSearch::addEarlier(const FoundPosition& position) {
  // Before the first search nothing is gathered yet: the list itself is read then.
  if (m_state && !position.registration.empty()) m_state->earlierRegistrations.insert(position.registration);
}

std::int32_t StandSearch::search(DaySlot now, bool soft, std::int32_t offset, std::vector<FoundPosition>& found) {
  const std::size_t before = found.size();
  const DaySlot searched = gf_slotBack(now, offset);
  const auto day = static_cast<std::int32_t>(gf_weekdayOf(searched));
  const std::uint32_t h = gf_slotOf(searched);
  const bool week = g_week.value();
  const bool helicopters = g_helicopters.value();
  const bool random = g_randomKey.value();
  try {
    // Gathered at the first search; again should the stands have changed since.
    if (!m_state || !m_state->matchesStands()) m_state = std::make_unique<State>(*m_earlier);
    State& ctx = *m_state;
    std::vector<std::size_t>& picked = ctx.picked;
    // Outside the week (a weekday or half hour beyond it) the options alone decide.
    const bool inWeek = h < static_cast<std::uint32_t>(kSlotsPerDay) && (week || (day >= 1 && day <= 7));
    const std::size_t kind = soft ? 1 : 0;
    const std::size_t column = week || !inWeek ? 0 : static_cast<std::size_t>(day);
    for (std::size_t k = 0; k < g_parkPositions.size(); ++k) {
      if (ctx.closed[k] != 0) continue;
      ParkPosition& stand = g_parkPositions[k];
      if (stand.reserved || stand.taken || stand.blocked) {
        ctx.closed[k] = 1;
        continue;
      }
      if (stand.heli && !helicopters) continue;
      const StandUseKeys& sk = ctx.keysOf(k);
      if (inWeek && ((sk.slots[kind][column] >> h) & 1u) == 0) continue;
      picked.clear();
      // The options of the searched weekday, or of every weekday for the week; picked in the
      // options' order.
      const std::size_t firstGroup = week ? 0 : (day >= 1 && day <= 7 ? static_cast<std::size_t>(day) : 0);
      const std::size_t lastGroup = week ? kUseDays - 1 : firstGroup;
      const UseKey* key = sk.keys.data() + sk.begin(kind, firstGroup);
      for (const UseKey* end = sk.keys.data() + sk.end(kind, lastGroup); key != end; ++key) {
        if ((!week && key->day != day) || ((key->slots >> h) & 1u) == 0) continue;
        if (gf_optionExcluded(stand, key->index) || ctx.collidesNextDoor(k, key->index)) continue;
        picked.push_back(key->index);
      }
      if (picked.empty()) continue;
      if (week) std::sort(picked.begin(), picked.end());
      if (picked.size() >= 2 && random) {
        if (const std::optional<std::size_t> present = ctx.presentStatic(stand)) picked.front() = *present;
        else std::shuffle(picked.begin(), picked.end(), gf_threadRandom());
      }
      const StandOption& o = stand.options[picked.front()];
      if (ctx.excluded(o)) {
        lf_exclude(stand, picked.front());
        continue;
      }
      found.push_back(FoundPosition{o.airline, o.type, stand.id, offset, o.registration, o.callsign, o.callsign2,
                                    lf_staysAfterNow(stand, o, now)});
      markTakenWithNeighbours(stand);
    }
  } catch (const std::exception& e) {
    gf_logMarkedLine(
        fmt::format("exception in lf_searchStands, day: {}, offset {}: {}", gf_daySlotText(now), offset, e.what()));
  }
  return static_cast<std::int32_t>(found.size() - before);
}

DaySlot gf_slotBack(DaySlot now, std::int32_t halfHours) {
  std::int32_t weekday = static_cast<std::int32_t>(gf_weekdayOf(now));
  std::int32_t slot = static_cast<std::int32_t>(gf_slotOf(now)) - halfHours;
  while (slot < 0) {
    slot += kSlotsPerDay;
    weekday = weekday <= 1 ? 7 : weekday - 1;
  }
  return gf_makeDaySlot(static_cast<std::uint32_t>(weekday), static_cast<std::uint32_t>(slot));
}

bool gf_parkedLater(DaySlot a, DaySlot b) {
  const std::uint32_t da = gf_weekdayOf(a), db = gf_weekdayOf(b);
  if (da == 1 && db == 7) return true;
  if (da == 7 && db == 1) return false;
  if (da != db) return da > db;
  return gf_slotOf(a) > gf_slotOf(b);
}

void gf_beginPlanningCycle() {
  g_excludedOptions.assign(g_parkPositions.size(), {});
  for (ParkPosition& p : g_parkPositions) p.taken = p.reserved = p.blocked = false;
}

bool gf_optionInUse(const ParkPosition& stand, std::size_t optionIndex) {
  return stand.options[optionIndex].ordinal != 0 && !gf_optionExcluded(stand, optionIndex);
}

bool gf_optionHasSlot(const StandOption& option, std::uint32_t slot) { return ((option.slots >> slot) & 1u) != 0; }

bool gf_staysOverMidnight(const ParkPosition& stand, std::uint32_t weekday, const std::string& airline,
                          const std::string& type) {
  const std::int32_t nextDay = weekday >= 7 ? 1 : static_cast<std::int32_t>(weekday) + 1;
  for (std::size_t i = 0; i < stand.options.size(); ++i) {
    const StandOption& n = stand.options[i];
    if (gf_optionInUse(stand, i) && n.day == nextDay && n.airline == airline && n.type == type &&
        gf_optionHasSlot(n, 0))
      return true;
  }
  return false;
}

bool gf_optionExcluded(const ParkPosition& stand, std::size_t optionIndex) {
  if (!lf_isParkStand(stand)) return false;
  const std::size_t k = lf_indexOf(stand);
  if (k >= g_excludedOptions.size()) return false;
  const std::vector<bool>& flags = g_excludedOptions[k];
  return optionIndex < flags.size() && flags[optionIndex];
}

bool gf_staticNamedAfter(const std::string& name, const std::string& callsign, const std::string& callsign2) {
  return (!callsign.empty() && name == callsign + "*") || (!callsign2.empty() && name == callsign2 + "*");
}

void markTakenWithNeighbours(ParkPosition& stand) {
  stand.taken = true;
  for (const std::int32_t id : stand.overlapping)
    if (ParkPosition* p = gf_standById(id)) p->blocked = true;
}

std::int32_t gf_takenStandCount() {
  std::int32_t n = 0;
  for (const ParkPosition& p : g_parkPositions) n += p.taken ? 1 : 0;
  return n;
}

void lf_searchStands(DaySlot now, bool soft, std::int32_t offset, std::vector<FoundPosition>& found,
                     const std::vector<FoundPosition>& earlier) {
  StandSearch search(earlier);
  search.search(now, soft, offset, found);
}

}  // namespace kvt
