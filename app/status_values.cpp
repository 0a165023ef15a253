// The values and texts the status window shows, and the repaint requests for its areas.
#include <cstdint>

#include "app/status_window.h"
#include "core/status_snapshot.h"
#include "liveries/livery_library.h"

namespace kvt {

// Holds values that other threads store and the window loads when it paints, with helpers to clean
// text, find an area's rectangle and reset the display. gf_cleanUtf8 walks its input with
// lf_sequenceLength and replaces what that refuses.
std::atomic<HWND> g_hwndMain{nullptr};

std::atomic<int> g_simaddonFileCount{0};
std::atomic<int> g_thirdpartyFileCount{0};
std::atomic<int> g_parkedLiveShown{0};
std::atomic<int> g_parkedStaticShown{0};
std::atomic<bool> g_rtIndicatorOff{true};
std::atomic<bool> g_staticPlanMarker{false};

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a valid sequence
// (overlong forms, surrogates and values above U+10FFFF are refused).
std::size_t lf_sequenceLength(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t value = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // Comes before the loop, which would otherwise read past the end of a sequence cut short.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  return length;
}

}  // namespace

bool gf_cleanUtf8(std::string_view in, std::size_t maxBytes, std::string& out) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  out.clear();
  bool changed = false;
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t length = lf_sequenceLength(in, i);
    const std::string_view piece = length == 0 ? kReplacement : in.substr(i, length);
    if (length == 0) changed = true;
    // Stops before a piece that does not fit, so the output never ends inside a character: a limit
    // of 4 keeps one of two 3-byte characters. This cut alone does not make the result true.
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
    // Only one byte is skipped after a refusal, so a valid character right behind a bad byte
    // survives.
    i += length == 0 ? 1 : length;
  }
  return changed;
}

const RECT& gf_areaRect(UiArea area) {
  switch (area) {
    case UiArea::Status: return statusRect;
    case UiArea::Controls: return controlsRect;
    case UiArea::Airport: return airportRect;
    case UiArea::Message: break;
  }
  return messageRect;
}

void gf_resetDisplayValues() {
  g_liveryCount = -1;
  for (auto* value : {&g_liveShown, &g_simaddonFileCount, &g_thirdpartyFileCount, &g_parkedLiveShown,
                      &g_parkedStaticShown, &g_renewalMinutes})
    value->store(0);
  g_staticPlanMarker.store(false);
  gf_publishAirportPanel([](AirportPanel& panel) { panel = AirportPanel{}; }, PanelRepaint::Later);
  g_rtIndicatorOff = true;
  g_rtLinkUp = false;
  g_simLinkUp = false;
  g_simRunningShown = false;
  g_trafficState = kReaderNotRunning;
  g_weatherState = kReaderNotRunning;
  g_qnhShown = 0;
  gf_setRtEditionText("");
  gf_setSimulatorText("");
  // Requested last, so that a paint they cause finds the values already reset.
  gf_repaintStatus();
  gf_repaintAirport();
}

}  // namespace kvt
