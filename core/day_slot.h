#pragma once
// Times of the week (half-hour slots), the traffic clock and the program's time texts.
// Every text comes from one asctime-layout formatting of a UTC time, done with gmtime_r into
// our own buffer (thread-safe).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvt {

// Weekday 1 (Monday) .. 7 (Sunday) in the low 32 bits, half-hour slot 0..47 in the high 32.
using DaySlot = std::uint64_t;
// Bit i set for half-hour slot i (low 48 bits).
using HalfHourSet = std::uint64_t;

inline constexpr int kSlotsPerDay = 48;
inline constexpr int kSlotsPerWeek = 336;

constexpr DaySlot gf_makeDaySlot(std::uint32_t weekday, std::uint32_t slot) {
  return (static_cast<DaySlot>(slot) << 32) | weekday;
}
constexpr std::uint32_t gf_weekdayOf(DaySlot s) { return static_cast<std::uint32_t>(s & 0xFFFFFFFFu); }
constexpr std::uint32_t gf_slotOf(DaySlot s) { return static_cast<std::uint32_t>(s >> 32); }
// "day={} hh={}" (weekday, slot) for warning lines.
std::string gf_daySlotText(DaySlot s);

// The current DaySlot: set by the start-up, refreshed by the main loop, read by the AI engine.
extern std::atomic<DaySlot> g_nowSlot;

// ---- clocks ----
// Seconds since 1970 (UTC) of the PC's clock. Tests replace the clock; an empty function
// restores the system clock.
std::int64_t gf_nowSeconds();
void gf_setClock(std::function<std::int64_t()> clock);

// Traffic clock inputs, written by the RealTraffic link: whether the client is the
// professional edition, and the timestamp (seconds since 1970, UTC) of the newest traffic line.
extern std::atomic<bool> g_rtProfessional;
extern std::atomic<double> g_lastTrafficTimestamp;

// Latest time the time texts can show: the end of the year 9999.
inline constexpr std::int64_t kLastShownSecond = 253402300799;

// The traffic clock: the newest traffic timestamp (cut to whole seconds) when the client is
// the professional edition and the timestamp is a finite, non-zero value within
// [0, kLastShownSecond]; otherwise the PC's clock.
std::int64_t gf_trafficClockSeconds();

// ---- texts ----
// "Mon Feb 17 10:11:12 2025" (24 characters). Times outside [0, kLastShownSecond] are
// brought to the nearer end of that range.
std::string gf_asciiTime(std::int64_t seconds);
std::string gf_hmsAt(std::int64_t seconds);      // "10:11:12"
std::string gf_utcDateAt(std::int64_t seconds);  // "Feb 17, 2025", "Feb  7, 2025"
std::string gf_utcTimeNow();                     // PC clock, HH:MM:SS
std::string gf_trafficClockHms();                // traffic clock, HH:MM:SS
std::string gf_utcDateNow();                     // PC clock's date as above

// ---- slots ----
// "Mon" 1 .. "Sun" 7 (exact); anything else logs "lf_decodeDay ?  <text>" and gives 0.
int gf_decodeDay(std::string_view text);
int gf_halfHourSlotAt(std::int64_t seconds);
int gf_halfHourSlotNow();  // of the traffic clock
DaySlot gf_daySlotAt(std::int64_t seconds);
DaySlot gf_daySlotNow();  // one reading of the traffic clock
// "Monday" .. "Sunday"; "wrong day" outside 1..7.
std::string gf_dayName(int weekday);
// Half hours from the earlier to the later slot; only Sunday -> Monday wraps.
int gf_slotDistance(DaySlot a, DaySlot b);

// "0,1,2,30": the set slots ascending, joined by ","; the empty set gives "".
std::string gf_bitset2hours(HalfHourSet set);
// Parses the text form. A part that is no number or outside 0..47 is skipped with the marked
// log line "exception {} in lf_hours2bitset"; the other parts are still read.
HalfHourSet gf_hours2bitset(std::string_view text);

}  // namespace kvt
