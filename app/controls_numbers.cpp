// The number fields of the status window: Enter reads the typed number, validates and clamps it,
// stores and saves the setting, confirms on the message line and requests what the new value needs.
// Runs on the GUI thread.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "app/controls.h"
#include "app/window_neighbours.h"
#include "app/window_requests.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "core/utf.h"

namespace kvt {
namespace {

// Longest text read from a number field, in UTF-16 units.
constexpr int kNumberTextMaxChars = 511;
// Seconds between the main loop's parking steps.
constexpr int kParkingStepSeconds = 15;

// The typed text, UTF-8; nullopt when it cannot be converted (logged).
std::optional<std::string> lf_numberText(const ParameterControl& control) {
  const HWND edit = gf_controlHandle(control);
  char16_t buffer[kNumberTextMaxChars + 1] = {};
  const int length = edit != nullptr ? GetWindowTextW(edit, buffer, kNumberTextMaxChars + 1) : 0;
  try {
    return gf_utf16ToUtf8(std::u16string_view(buffer, static_cast<std::size_t>(length)));
  } catch (const std::exception& e) {
    gf_logLine(e.what());
    return std::nullopt;
  }
}

bool lf_isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

enum class ParseResult { ok, notANumber, outOfRange };

// A decimal number at the start of the text: leading blanks, an optional sign, digits; the rest of
// the text is ignored.
template <typename Number>
ParseResult lf_parseLeading(const std::string& text, Number& number) {
  std::size_t start = 0;
  while (start < text.size() && lf_isBlank(text[start])) ++start;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  // One optional sign, as the C library reads numbers: from_chars takes only '-', and "+-5" is no number.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return ParseResult::notANumber;
  }
  const auto [end, error] = std::from_chars(first, last, number);
  if (error == std::errc::result_out_of_range) return ParseResult::outOfRange;
  if (error != std::errc() || end == first) return ParseResult::notANumber;
  return ParseResult::ok;
}

}  // namespace

bool procesTbInt(IntEditParameter& key) {
  bool set = false;
  const std::optional<std::string> text = lf_numberText(key);
  if (text && text->empty()) {
    if (&key == &g_parkingPercentage) {
      key.assign(0);  // carried by the park airport's files, not by parameters.xml
    } else {
      key.assign(key.defaultValue);
      key.save();
    }
    set = true;
  } else if (text) {
    std::int32_t number = 0;
    switch (lf_parseLeading(*text, number)) {
      case ParseResult::ok:
        // Compared before clamping: 150 typed into a field at its maximum 100 sets 100 again.
        if (number == key.value()) {
          gf_showMessage(fmt::format("Same {} value {}, no changes made", key.name, number), true);
        } else {
          key.assign(number);
          if (&key != &g_parkingPercentage) key.save();
          set = true;
        }
        break;
      case ParseResult::notANumber: gf_showMessage(fmt::format("invalid input: {}", *text), true); break;
      case ParseResult::outOfRange:
        gf_logMarkedLine(fmt::format("procesTbInt exception {}, h={} ", "stoi argument out of range", *text));
        break;
    }
  }
  if (set) gf_showMessage(fmt::format("The new {} is {}", key.name, key.value()), false);
  gf_showFieldNow(key);
  return set;
}

bool procesTbFloat(FloatEditParameter& key) {
  bool set = false;
  const std::optional<std::string> text = lf_numberText(key);
  if (text && text->empty()) {
    key.assign(key.defaultValue);
    g_maxFit.assign(g_maxFit.defaultValue);
    g_maxFit.save();
    set = true;
  } else if (text) {
    float number = 0.0f;
    ParseResult result = lf_parseLeading(*text, number);
    // "nan" reads as a float but is no number of hours: it would end as MAX_FIT 0.
    if (result == ParseResult::ok && std::isnan(number)) result = ParseResult::notANumber;
    if (result != ParseResult::ok) {
      const char* what = result == ParseResult::outOfRange ? "stof argument out of range" : "invalid stof argument";
      gf_logLine(fmt::format("procesTbFloat exception {}, h={} ", what, *text));
    } else if (number == key.value()) {
      gf_showMessage(fmt::format("Same {} value {}, no changes made", key.name, number), true);
    } else {
      // Kept in half hours: MAX_FIT = round(2 h) - 1, and the hours follow from it.
      key.assign(number);
      g_maxFit.assign(std::lround(2.0f * key.value()) - 1);
      g_maxFit.save();
      key.assign(static_cast<float>(g_maxFit.value()) * 0.5f + 0.5f);
      set = true;
    }
  }
  if (set) gf_showMessage(fmt::format("The new {} is {:.1F}", key.name, key.value()), false);
  gf_showFieldNow(key);
  return set;
}

void lf_showResponseDelay() {
  if (!g_parkingActive.load()) return;
  g_parameterChanged = true;
  if (g_initialLoadOnly.value()) {
    gf_clearMessage();
    return;
  }
  const int seconds = kParkingStepSeconds - static_cast<int>(g_seconds.load() % kParkingStepSeconds);
  gf_showMessage(fmt::format("{} will respond in {} second{} ...", "Kestrove", seconds, seconds == 1 ? "" : "s"),
                 false);
  g_parkingRenewal = true;
}

LRESULT intEditProc(IntEditParameter& key, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gf_isEnterKey(message, wParam)) return gf_passToPreviousProc(key, hwnd, message, wParam, lParam);
  gf_clearMessage();
  if (&key == &g_customMaxPark || &key == &g_parkingPercentage) {
    if (procesTbInt(key)) lf_showResponseDelay();
  } else if (&key == &g_lateralRange) {
    if (procesTbInt(key)) {
      g_parameterChanged = true;
      gf_setLateralRange(key.value());
    }
  } else if (&key == &g_maxLive) {
    if (procesTbInt(key)) {
      if (g_parkingActive.load()) g_parameterChanged = true;
      else g_userMaxLive = key.value();
      // The live aircraft belong to the main loop: it removes those beyond the new limit.
      g_applyMaxLiveRequest = true;
    }
  } else if (&key == &g_matchingDepth) {
    const std::int32_t old = key.value();
    if (procesTbInt(key) && key.value() > old) g_forgetNoMatchRequest = true;
  } else {
    procesTbInt(key);
  }
  return 0;
}

LRESULT lf_maxFitFlEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!gf_isEnterKey(message, wParam)) return gf_passToPreviousProc(g_maxFitFl, hwnd, message, wParam, lParam);
  gf_clearMessage();
  if (g_parkingActive.load() && procesTbFloat(g_maxFitFl)) lf_showResponseDelay();
  return 0;
}

}  // namespace kvt
