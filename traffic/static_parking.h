#pragma once
// The static parked aircraft of the park airport: the stand search that finds, half hour by half
// hour back from now, which learned uses of the stands fit; the planner that turns them into the
// parking plan; the placement that creates one planned aircraft per creation slot; the renewal
// that keeps, replaces and trims them as time moves on; and their teardown when the park airport
// is left.
//
// Thread ownership: main-loop thread only (the stop thread only once the main loop has stopped).
// The callsigns collected by the traffic reader are taken over under the reader's own lock.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/day_slot.h"

namespace kvt {

struct ParkPosition;
struct AiAircraft;
struct StandOption;

// One position the stand search found: the option's aircraft at a stand, found `offset` half
// hours back from now; `stays`: the aircraft still stands there at the next half hour.
struct FoundPosition {
  std::string airline;
  std::string type;
  std::int32_t standId = 0;
  std::int32_t offset = 0;
  std::string registration;
  std::string callsign;
  std::string callsign2;
  bool stays = true;
};

// One entry of the parking plan; the placement takes entries from the back.
struct PlannedStatic {
  std::int32_t offset = 0;  // half hours back from now at which it was found; 0: it stands there now
  std::string airline;
  std::string type;
  std::int32_t standId = 0;
  std::string callsign;
  std::string callsign2;
  std::string registration;
  bool stays = true;
};

// A static aircraft that keeps its place at a renewal.
struct StaticStayer {
  std::string name;
  std::string callsign;   // first coupled callsign (the option's callsign)
  std::string callsign2;  // second coupled callsign
  std::string registration;
  std::string airline;
  std::string type;
  DaySlot parkedSince = 0;
  std::int32_t standId = 0;
  bool departing = false;
};

// A static aircraft the renewal takes out.
struct StaticRemoval {
  std::string name;
  std::int32_t standId = 0;
};

extern std::vector<PlannedStatic> plannedStatics;
extern std::vector<StaticStayer> g_staticStayers;
extern std::vector<StaticRemoval> g_staticRemovals;
// The callsigns of the live traffic in range, taken from the traffic reader for this cycle.
extern std::unordered_set<std::string> g_liveCallsigns;
extern std::int32_t g_realFit;  // offset the last real search reached
extern std::int32_t g_softFit;  // offset the last soft search reached; -1 after a real search
// Number of the last static placed (0..9999); hex id of the next one is the next number not in use.
extern std::int32_t g_staticCounter;
extern std::atomic<bool> g_softPositionsUsed;  // soft positions are part of the plan (window marker)

// The positions of a list's entries grouped by stand id, each group in list order: one sorted
// array, so that building it costs no allocation per entry.
class ByStandId {
 public:
  // Entries for which `use` holds, by the stand id `standIdOf` gives.
  template <typename List, typename StandIdOf, typename Use>
  void build(const List& list, StandIdOf standIdOf, Use use) {
    m_entries.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (use(list[i])) m_entries.emplace_back(standIdOf(list[i]), static_cast<std::uint32_t>(i));
    std::sort(m_entries.begin(), m_entries.end());
  }
  bool empty() const { return m_entries.empty(); }
  // Gives the positions at the stand to `take`, in list order, until it returns true.
  template <typename Take>
  void forEachAt(std::int32_t standId, Take take) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(standId, std::uint32_t{0}));
    for (; it != m_entries.end() && it->first == standId; ++it)
      if (take(static_cast<std::size_t>(it->second))) return;
  }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> m_entries;  // {stand id, position}, sorted
};

// ---- half hours ----
// The slot `halfHours` back from now (0..47 each day; weekday 1 steps back to 7).
DaySlot gf_slotBack(DaySlot now, std::int32_t halfHours);
// a lies later in the week than b; a weekday 1 counts as later than a weekday 7.
bool gf_parkedLater(DaySlot a, DaySlot b);

// ---- stand search ----
// A new planning cycle: every option is in use again and no stand is taken or blocked.
void gf_beginPlanningCycle();
// Whether the option (index within its stand) is excluded for the rest of the planning cycle.
bool gf_optionExcluded(const ParkPosition& stand, std::size_t optionIndex);
// The option (index within its stand) is in use and not excluded in this planning cycle.
bool gf_optionInUse(const ParkPosition& stand, std::size_t optionIndex);
// The option's aircraft stood at the stand in that half hour of its weekday.
bool gf_optionHasSlot(const StandOption& option, std::uint32_t slot);
// The stand has an option in use of the weekday after `weekday` for that airline and type that
// holds its first half hour (the aircraft stays over midnight).
bool gf_staysOverMidnight(const ParkPosition& stand, std::uint32_t weekday, const std::string& airline,
                          const std::string& type);
// The static aircraft's name is the one made from the callsign or from the second ("*" at the end).
bool gf_staticNamedAfter(const std::string& name, const std::string& callsign, const std::string& callsign2);
// The stand is taken and every stand it overlaps blocked.
void markTakenWithNeighbours(ParkPosition& stand);
// For every stand still free at the half hour `offset` back from now, one option of that half hour
// that is neither live now, planned, parked live nor colliding next door; appended to found.
// earlier: the positions of the earlier calls of this pass.
void lf_searchStands(DaySlot now, bool soft, std::int32_t offset, std::vector<FoundPosition>& found,
                     const std::vector<FoundPosition>& earlier);
// The stand searches of one planning step (its real and its soft pass), each as lf_searchStands:
// what they compare their candidates against (the plan, the live stayers, the statics, the stands'
// options) is gathered at the first search and kept; the registrations of the earlier calls are
// read from `earlier` then and grow as positions are added. The plan, the live stayers, the
// statics and the stands' options must stay as they are while it lives; the taken, blocked and
// reserved flags may be set but not cleared, options may be excluded. The earlier list must
// outlive its use.
class StandSearch {
 public:
  explicit StandSearch(const std::vector<FoundPosition>& earlier);
  ~StandSearch();
  StandSearch(const StandSearch&) = delete;
  StandSearch& operator=(const StandSearch&) = delete;
  // A new pass: the earlier calls' list is read again (it may have been cut since).
  void restart(const std::vector<FoundPosition>& earlier);
  // The position was appended to the earlier calls' list.
  void addEarlier(const FoundPosition& position);
  // lf_searchStands(now, soft, offset, found, earlier); the number of positions appended (each
  // took one stand).
  std::int32_t search(DaySlot now, bool soft, std::int32_t offset, std::vector<FoundPosition>& found);

 private:
  struct State;
  const std::vector<FoundPosition>* m_earlier;
  std::unique_ptr<State> m_state;
};
// Number of stands flagged taken.
std::int32_t gf_takenStandCount();

// ---- planner ----
DaySlot lf_dayHeader();
void lf_clearPlanSets();
void lf_markReservedStands();
std::int32_t lf_wantedStatics();
bool lf_findPositions(DaySlot now, bool soft, std::int32_t target, std::vector<FoundPosition>& pass,
                      std::vector<FoundPosition>& accumulated);
// The same with the searches of the planning step, restarted on `accumulated`.
bool lf_findPositions(StandSearch& search, DaySlot now, bool soft, std::int32_t target,
                      std::vector<FoundPosition>& pass, std::vector<FoundPosition>& accumulated);
void lf_planStatics(DaySlot now, std::int32_t wanted, std::int32_t already);
// The whole calculation after a park airport was loaded: the day header, the live callsigns taken
// from the traffic reader, then the plan.
void gf_calculateStaticParking();
// The plan for now with the live callsigns as they are.
void lf_calculatePlan(DaySlot now);
bool gf_planEmpty();
// The plan in the order of its offsets, ascending or descending; equal offsets keep their order.
void gf_sortPlanByOffset(bool ascending);

// ---- placement, renewal, leaving ----
// The plan's last entry becomes a static aircraft whose creation is queued.
void gf_placeNextStatic();
// The name a plan entry's static aircraft gets ("*" at its end); the counter for one without callsign.
std::string gf_staticName(const PlannedStatic& planned, std::int32_t counter);
// The next static number after the counter (9999 wraps to 0) that no static aircraft holds.
std::int32_t gf_nextStaticNumber(std::int32_t counter);
// The renewal (gf_parkingAdjustments, ai_engine.h) after its day header and the take-over of the live
// callsigns.
void lf_adjustParking(DaySlot now);
// The renewal's judgement of one static aircraft in the simulator.
void lf_judgeStatic(const AiAircraft& parked, DaySlot now);
// The engine's part of leaving the park airport: the plan and the removals are emptied, the
// window's learned count is reset, and no record keeps an id of the stands about to go.
void gf_leaveEngineParking();

}  // namespace kvt
