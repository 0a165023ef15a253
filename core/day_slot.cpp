// Day slots, clocks and time texts.
#include "core/day_slot.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "core/log.h"
#include "core/text.h"

namespace kvt {

std::atomic<DaySlot> g_nowSlot{0};
std::atomic<bool> g_rtProfessional{false};
// 0.0 stands for no timestamp yet; gf_trafficClockSeconds then falls back to the PC's clock.
std::atomic<double> g_lastTrafficTimestamp{0.0};

namespace {

std::mutex g_clockMutex;  // guards g_clock
std::function<std::int64_t()> g_clock;

// Sunday comes first because tm_wday counts from Sunday = 0; kDayNames starts with Monday because
// it is indexed by weekday - 1.
constexpr std::array<const char*, 7> kDayAbbrev = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthAbbrev = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

std::tm lf_utc(std::int64_t seconds) {
  // The clamp keeps the year at four digits, which the fixed text positions used below depend on.
  if (seconds < 0) seconds = 0;
  if (seconds > kLastShownSecond) seconds = kLastShownSecond;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

// stoi-like: leading blanks, optional sign, digits; trailing characters ignored.
// Returns the error text of the failed conversion, or nullptr.
const char* lf_stoi(std::string_view text, long long& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t start = i;
  long long value = 0;
  bool overflow = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Once value has passed 100000000000 a further digit only sets the flag, so the multiplication
    // cannot overflow; the remaining digits are still consumed. Smaller values beyond the int
    // range are caught by the check after the loop.
    if (value > 100000000000LL) overflow = true;
    if (!overflow) value = value * 10 + (text[i] - '0');
    ++i;
  }
  // Reached for an empty part, for blanks alone and for a sign without digits.
  if (i == start) return "invalid stoi argument";
  if (negative) value = -value;
  if (overflow || value > 2147483647LL || value < -2147483648LL) return "stoi argument out of range";
  out = value;
  return nullptr;
}

}  // namespace

std::string gf_daySlotText(DaySlot s) { return fmt::format("day={} hh={}", gf_weekdayOf(s), gf_slotOf(s)); }

std::int64_t gf_nowSeconds() {
  {
    std::lock_guard lock(g_clockMutex);
    // The replacement clock runs while g_clockMutex is held, so it must not call gf_nowSeconds or
    // gf_setClock itself.
    if (g_clock) return g_clock();
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void gf_setClock(std::function<std::int64_t()> clock) {
  std::lock_guard lock(g_clockMutex);
  g_clock = std::move(clock);
}

std::int64_t gf_trafficClockSeconds() {
  if (g_rtProfessional.load()) {
    double stamp = g_lastTrafficTimestamp.load();
    // Checked before the cast, because converting a NaN or an out-of-range double to an integer is
    // undefined. The stamp is loaded once, so the value checked is the value converted.
    if (std::isfinite(stamp) && stamp >= 0.0 && stamp <= static_cast<double>(kLastShownSecond)) {
      auto whole = static_cast<std::int64_t>(stamp);
      // A stamp such as 0.5 is cut to 0 and also counts as missing.
      if (whole != 0) return whole;
    }
  }
  return gf_nowSeconds();
}

std::string gf_asciiTime(std::int64_t seconds) {
  std::tm tm = lf_utc(seconds);
  // The day is padded to two places, so the parts sit at fixed offsets: weekday 0, month 4, day 8,
  // time 11, year 20. The functions below cut their texts at these offsets, so a change of layout
  // must be carried through to them.
  return fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", kDayAbbrev[static_cast<std::size_t>(tm.tm_wday)],
                     kMonthAbbrev[static_cast<std::size_t>(tm.tm_mon)], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     tm.tm_year + 1900);
}

std::string gf_hmsAt(std::int64_t seconds) {
  std::string text = gf_asciiTime(seconds);
  return text.substr(text.size() - 13, 8);
}

std::string gf_utcDateAt(std::int64_t seconds) {
  std::string text = gf_asciiTime(seconds);
  return text.substr(4, 6) + ", " + text.substr(20, 4);
}

std::string gf_utcTimeNow() { return gf_hmsAt(gf_nowSeconds()); }
std::string gf_trafficClockHms() { return gf_hmsAt(gf_trafficClockSeconds()); }
std::string gf_utcDateNow() { return gf_utcDateAt(gf_nowSeconds()); }

int gf_decodeDay(std::string_view text) {
  for (int day = 1; day <= 7; ++day) {
    // The remainder turns weekday 7 into index 0, where Sunday stands; 1 to 6 are their own index.
    if (text == kDayAbbrev[static_cast<std::size_t>(day % 7)]) return day;
  }
  gf_log(fmt::format("lf_decodeDay ?  {}", text));
  return 0;
}

int gf_halfHourSlotAt(std::int64_t seconds) {
  std::string text = gf_asciiTime(seconds);
  int hours = std::stoi(text.substr(11, 2));
  int minutes = std::stoi(text.substr(14, 2));
  // 10:45 gives 2 * 10 + 1 = 21, and 23:59 gives 47.
  return (2 * hours + (minutes >= 30 ? 1 : 0)) % kSlotsPerDay;
}

int gf_halfHourSlotNow() { return gf_halfHourSlotAt(gf_trafficClockSeconds()); }

DaySlot gf_daySlotAt(std::int64_t seconds) {
  std::string text = gf_asciiTime(seconds);
  // Weekday and slot come from the same seconds value, so midnight cannot fall between them.
  int weekday = gf_decodeDay(std::string_view(text).substr(0, 3));
  return gf_makeDaySlot(static_cast<std::uint32_t>(weekday), static_cast<std::uint32_t>(gf_halfHourSlotAt(seconds)));
}

DaySlot gf_daySlotNow() { return gf_daySlotAt(gf_trafficClockSeconds()); }

std::string gf_dayName(int weekday) {
  if (weekday < 1 || weekday > 7) return "wrong day";
  return kDayNames[static_cast<std::size_t>(weekday - 1)];
}

int gf_slotDistance(DaySlot a, DaySlot b) {
  // Signed copies, because the differences below can be negative before the week is added.
  std::int64_t aDay = gf_weekdayOf(a), bDay = gf_weekdayOf(b);
  std::int64_t aSlot = gf_slotOf(a), bSlot = gf_slotOf(b);
  bool swap = false;
  // Puts the later slot into a. The Sunday and Monday pair is tested first, since by number alone
  // Monday would count as the earlier day.
  if (aDay == 7 && bDay == 1) {
    swap = true;
  } else if (aDay == 1 && bDay == 7) {
    swap = false;
  } else if (aDay < bDay || (aDay == bDay && aSlot < bSlot)) {
    swap = true;
  }
  if (swap) {
    std::swap(aDay, bDay);
    std::swap(aSlot, bSlot);
  }
  std::int64_t result = (aDay - bDay) * kSlotsPerDay + aSlot - bSlot;
  // Sunday slot 47 and Monday slot 1 give (1 - 7) * 48 + 1 - 47 = -334, and adding 336 leaves 2.
  // Saturday to Monday is not wrapped: equal slots give 5 * 48 = 240.
  if (aDay == 1 && bDay == 7) result += kSlotsPerWeek;
  return static_cast<int>(result);
}

std::string gf_bitset2hours(HalfHourSet set) {
  std::string out;
  // Bits from 48 upwards are ignored.
  for (int i = 0; i < kSlotsPerDay; ++i) {
    if ((set >> i) & 1u) {
      out += std::to_string(i);
      out += ',';
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

HalfHourSet gf_hours2bitset(std::string_view text) {
  HalfHourSet set = 0;
  if (text.empty()) return set;
  // Split at ',' in place: lf_stoi skips the blanks around each part itself, and a trailing ','
  // adds no part (as gf_splitCsv splits); the set is read once per stored option.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    // Moved on before the part is parsed, so that the continue below cannot repeat it. After the
    // last part start lies past the end, which ends the loop.
    start = end + 1;
    long long value = 0;
    const char* error = lf_stoi(part, value);
    // The range must hold before the shift below, as shifting by a negative count or by 64 and
    // more is undefined. An empty part, as in "1,,2", has already failed in lf_stoi.
    if (error == nullptr && (value < 0 || value >= kSlotsPerDay)) error = "invalid bitset position";
    if (error != nullptr) {
      gf_logMarkedLine(fmt::format("exception {} in lf_hours2bitset", error));
      continue;  // keep reading: the slots after a bad entry must not be lost
    }
    // A slot listed twice just sets the same bit again.
    set |= HalfHourSet{1} << value;
  }
  return set;
}

}  // namespace kvt
