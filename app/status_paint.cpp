// Painting of the status window: the five areas, the separator and grid lines, the title strip,
// the status panel, the labels of the controls area, the park-airport panel and the message line.
// Runs only on the GUI thread, inside WM_PAINT.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/status_layout.h"
#include "app/status_window.h"
#include "app/window_neighbours.h"
#include "liveries/livery_library.h"
#include "core/message_line.h"
#include "core/settings_keys.h"
#include "core/status_snapshot.h"
#include "core/text.h"
#include "core/utf.h"
#include "core/version.h"

namespace kvt {
namespace {

// Draws the whole window afresh on each paint: lf_paint fills the five areas, draws the lines,
// calls the painters of the status panel, counts, labels and airport panel, and ends with the
// message line. The painters read atomics, settings and text getters at that moment, so no drawn
// value is carried over to the next paint. All text passes through lf_textOut, which cleans and
// converts it. The brushes and pens in g_tools start as null, so gf_createPaintTools has to run
// before the first paint.
struct Line {
  POINT from;
  POINT to;
};

// White separators between the areas, in drawing order.
constexpr Line kWhiteSeparators[] = {
    {{0, 28}, {880, 28}}, {{0, 113}, {880, 113}}, {{0, 449}, {880, 449}}, {{0, 392}, {880, 392}}};

// The grid of the controls area.
constexpr Line kGridLines[] = {{{0, 140}, {880, 140}}, {{0, 168}, {642, 168}}, {{0, 196}, {642, 196}},
                               {{0, 224}, {642, 224}}, {{0, 252}, {642, 252}}, {{0, 280}, {642, 280}},
                               {{0, 308}, {880, 308}}};
// Closes the short grid lines at x 642, which leaves the right-hand column between y 140 and 308
// as one undivided block.
constexpr Line kGridVertical{{642, 140}, {642, 308}};
constexpr Line kStatusDivider{{425, 29}, {425, 112}};

// The coloured indicator boxes of the simulator and of the RealTraffic link.
constexpr RECT kSimBox{397, 30, 425, 112};
// FillRect leaves out the right and bottom edges, so the two boxes share x 425 without
// overlapping: the first covers 397 to 424, this one 425 to 452.
constexpr RECT kRtBox{425, 30, 453, 112};

// Text rows of the park area, pixels from the top.
constexpr int kParkRow1 = 399;
constexpr int kParkRow2 = 427;

// Drawing resources of the window, made when the window is created and kept while it lives.
// GUI thread only.
struct PaintTools {
  HBRUSH red = nullptr;
  HBRUSH lightBlue = nullptr;
  HBRUSH black = nullptr;
  HBRUSH green = nullptr;
  HBRUSH yellow = nullptr;
  HPEN blackPen = nullptr;
  HPEN whitePen = nullptr;

  // Lets a box and a text share one colour value by finding the brush made from it. A colour
  // without a test here, kBlack included, gives the black brush.
  HBRUSH brushOf(COLORREF colour) const {
    if (colour == kRed) return red;
    if (colour == kGreen) return green;
    if (colour == kYellow) return yellow;
    if (colour == kLightBlue) return lightBlue;
    return black;
  }
};

PaintTools g_tools;

const PaintTools& lf_tools() { return g_tools; }

// Draws with whatever pen is selected in the DC, so the caller selects it first; Polyline neither
// uses nor moves the current position.
void lf_line(HDC dc, const Line& line) {
  const POINT points[2] = {line.from, line.to};
  Polyline(dc, points, 2);
}

void lf_textOut(HDC dc, int x, int y, std::string_view text, COLORREF colour) {
  SetTextColor(dc, colour);
  // Texts from outside (the simulator's aircraft title, the RealTraffic peer's version reply) may
  // be broken or long: they are drawn cleaned and cut, never dropped and never logged per paint.
  std::string clean;
  // The limit counts UTF-8 bytes and the cut falls between whole characters, so the conversion
  // below gets valid input.
  gf_cleanUtf8(text, kMaxDisplayTextBytes, clean);
  const std::u16string wide = gf_utf8ToUtf16(clean);
  TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

void lf_labelOut(HDC dc, int x, int y, std::string_view text, bool enabled) {
  lf_textOut(dc, x, y, text, enabled ? kBlack : kGrey);
}

// Lets a label turn grey together with its control by asking the control itself. A missing window
// or control counts as enabled, so the label is then drawn black.
bool lf_controlEnabled(std::uint16_t id) {
  const HWND main = g_hwndMain.load();
  if (main == nullptr) return true;
  const HWND control = GetDlgItem(main, id);
  return control == nullptr || IsWindowEnabled(control);
}

void lf_paintStatusPanel(HDC dc) {
  const PaintTools& tools = lf_tools();
  const bool simUp = g_simLinkUp.load();
  const std::string aircraft = gf_userAircraftText();

  COLORREF simColour = kRed;
  // Green needs the link, the running flag and a non-empty aircraft text. With the link up but
  // either of the others missing the box is yellow; with the link down it stays red.
  if (simUp) simColour = (g_simRunningShown.load() && !aircraft.empty()) ? kGreen : kYellow;
  FillRect(dc, &kSimBox, tools.brushOf(simColour));
  lf_textOut(dc, 398, 63, "Sim", kBlack);

  if (simUp) {
    std::string simLine = gf_simulatorText();
    const std::string stand = gf_userStandText();
    if (!stand.empty()) simLine += ", user stand " + stand;
    lf_textOut(dc, 5, 35, simLine, simColour);
    // An unknown user model turns the aircraft text yellow even while the box and the line above
    // are green.
    lf_textOut(dc, 5, 63, aircraft, g_userModelKnown.load() ? simColour : kYellow);
  } else {
    // Without a link the configured simulator is named instead, as "MSFS 2020 mode" or "MSFS 2024
    // mode".
    lf_textOut(dc, 5, 35, fmt::format("MSFS 20{} mode", g_msfs2020.value() ? "20" : "24"), kGreen);
  }

  // gf_resetDisplayValues stores -1 here, so zero and negative counts both read as not known and
  // show the dots.
  const std::int64_t liveries = g_liveryCount.load();
  if (liveries > 0) lf_textOut(dc, 5, 91, fmt::format("# liveries: {}", liveries), kGreen);
  else lf_textOut(dc, 5, 91, "# liveries: ...", kRed);

  const int simaddon = g_simaddonFileCount.load();
  if (simaddon > 0) lf_textOut(dc, 141, 91, fmt::format("# {}: {}", "simaddon", simaddon), kGreen);
  else lf_textOut(dc, 141, 91, std::string("# ") + "simaddon" + ": ...", kYellow);

  const int thirdparty = g_thirdpartyFileCount.load();
  if (thirdparty > 0) lf_textOut(dc, 278, 91, fmt::format("# thirdp: {}", thirdparty), kGreen);
  else lf_textOut(dc, 278, 91, "# thirdp: ...", kYellow);

  const bool rtUp = g_rtLinkUp.load();
  const int traffic = g_trafficState.load();
  const int weather = g_weatherState.load();
  COLORREF rtColour = kBlack;
  // Black while the indicator is off, which also hides the black "RT" drawn on it. Once
  // gf_showRtIndicator has run, a lost link is red, traffic state 1 is green and any other state
  // yellow: link up with state 2 gives yellow.
  if (!g_rtIndicatorOff.load()) rtColour = rtUp ? (traffic == 1 ? kGreen : kYellow) : kRed;
  FillRect(dc, &kRtBox, tools.brushOf(rtColour));
  lf_textOut(dc, 430, 63, "RT", kBlack);

  if (rtUp) {
    lf_textOut(dc, 458, 35, gf_rtEditionText(), kGreen);
    // State 3 leaves the word out altogether, here and for the traffic below.
    if (weather != 3) lf_textOut(dc, 458, 63, "Weather", weather == 1 ? kGreen : kYellow);
    if (traffic != 3) lf_textOut(dc, 458, 91, "Traffic", traffic == 1 ? kGreen : kYellow);
  }
  // Has to follow both fills, since x 425 is the first column of the RealTraffic box and would be
  // painted over.
  lf_line(dc, kStatusDivider);
}

// Adds numbers on the same rows as the "Weather" and "Traffic" words of lf_paintStatusPanel.
// Without the link nothing is drawn, so old numbers left in the atomics do not show.
void lf_paintCounts(HDC dc) {
  if (!g_rtLinkUp.load()) return;
  const int weather = g_weatherState.load();
  const int qnh = g_qnhShown.load();
  // A qnh of 0 is the reset value and counts as none. The width of 4 pads 998 with one leading
  // space.
  if ((weather == 1 || weather == 2) && qnh > 0) lf_textOut(dc, 642, 63, fmt::format("qnh: {:4}", qnh), kGreen);
  const int traffic = g_trafficState.load();
  if (traffic == 1 || traffic == 2) lf_textOut(dc, 642, 91, fmt::format("live: {:3}", g_liveShown.load()), kGreen);
}

void lf_paintControlLabels(HDC dc) {
  const auto yellowWhen = [](bool on) { return on ? kYellow : kBlack; };
  const bool msfs2020 = g_msfs2020.value();
  const bool autoRange = g_autoRange.value();

  lf_textOut(dc, 672, kRowMatching, "Aerowinx", yellowWhen(g_aerowinx.value()));
  lf_textOut(dc, 672, kRowScanLiveries, "Log", kBlack);
  lf_textOut(dc, 768, kRowScanLiveries, "Stay on top", yellowWhen(g_alwaysOnTop.value()));
  lf_textOut(dc, 768, kRowScanAirports, "Learn Soft", kBlack);
  lf_textOut(dc, 672, kRowScanAirports, "Nav lights", kBlack);
  // The test is inverted here: yellow marks the setting being off.
  lf_textOut(dc, 768, kRowMatching, "GUID changes", yellowWhen(!g_guidChanges.value()));
  lf_labelOut(dc, 768, kRowRange, "objectids", msfs2020);
  lf_labelOut(dc, 25, kRowInstallPath, "Install path:", msfs2020);
  lf_textOut(dc, 25, kRowScanLiveries, "Scan for liveries", yellowWhen(g_scanLiveries.value()));
  lf_textOut(dc, 237, kRowScanLiveries, "Automatic", kBlack);
  lf_textOut(dc, 343, kRowScanLiveries, "Prioritize", kBlack);
  // Grey follows the value of the setting here, not the enabled state of its control.
  lf_labelOut(dc, 450, kRowScanLiveries, "STUB", g_suppressStub.value());
  lf_textOut(dc, 25, kRowScanAirports, "Scan for addon airports", yellowWhen(g_scanAirports.value()));
  // One copy in 2020 mode reads "1 airport in TBLO folder", three in 2024 mode "3 airports in
  // TBLO2024 folder"; with none the space stays empty.
  const int tblo = g_offlineLearningCopies.load();
  if (tblo > 0)
    lf_textOut(dc, 217, kRowScanAirports,
               fmt::format("{} airport{} in {} folder", tblo, tblo == 1 ? "" : "s", msfs2020 ? "TBLO" : "TBLO2024"),
               kYellow);
  lf_textOut(dc, 5, kRowMatching, "Max aircraft matching depth", kBlack);
  lf_textOut(dc, 253, kRowMatching, "Optional:", kBlack);
  lf_labelOut(dc, 343, kRowMatching, "Light aircraft", lf_controlEnabled(kIdLightAircraft));
  lf_labelOut(dc, 450, kRowMatching, "Helicopters", lf_controlEnabled(kIdHelicopters));
  lf_labelOut(dc, 556, kRowMatching, "FighterJets", lf_controlEnabled(kIdHighPerf));
  lf_textOut(dc, 5, kRowRange, "Traffic injection", kBlack);
  lf_textOut(dc, 167, kRowRange, "radius:", kBlack);
  lf_textOut(dc, 260, kRowRange, "nm,  or", kBlack);
  lf_textOut(dc, 343, kRowRange, "auto range", kBlack);
  lf_labelOut(dc, 430, kRowRange, "ah:", autoRange);
  lf_labelOut(dc, 510, kRowRange, "ft", autoRange);
  lf_textOut(dc, 5, kRowCallsigns, "Callsigns", kBlack);
  lf_textOut(dc, 172, kRowCallsigns, "block:", kBlack);
  lf_textOut(dc, 440, kRowCallsigns, "oid:", kBlack);
  const std::string objectId = g_lookupText.value();
  // Both have to be non-empty, so a result still stored is hidden once g_callsign2ObjectId has
  // been emptied.
  if (!g_callsign2ObjectId.empty() && !objectId.empty())
    lf_textOut(dc, kObjectIdTextX, kRowCallsigns, objectId, kBlack);
  lf_textOut(dc, 5, kRowCollision, "Collision avoidance", kBlack);
  lf_textOut(dc, 237, kRowCollision, "User ground", kBlack);
  lf_textOut(dc, 343, kRowCollision, "User air", kBlack);
  lf_textOut(dc, 450, kRowCollision, "Live X parked", kBlack);
  // Read once, so that the text, its colour and the countdown test further down agree within one
  // paint even when another thread changes the flag.
  const bool plannerBusy = g_parkingBusy.load();
  lf_textOut(dc, 5, kRowMaxPark, fmt::format("Airport parking{}", plannerBusy ? " active" : ""),
             yellowWhen(plannerBusy));
  // Yellow marks a value that differs from its default and grey the default itself; "max live:"
  // below follows the same rule.
  lf_textOut(dc, 217, kRowMaxPark,
             "generic max park:", g_customMaxPark.value() == g_customMaxPark.defaultValue ? kGrey : kYellow);
  lf_textOut(dc, 536, kRowMaxPark, "max live:", g_maxLive.value() == g_maxLive.defaultValue ? kGrey : kYellow);
  lf_textOut(dc, 139, kRowDestination, "destination:", kBlack);
  lf_textOut(dc, 303, kRowDestination, "range:", kBlack);
  lf_textOut(dc, 393, kRowDestination, "nm", kBlack);
  lf_textOut(dc, 440, kRowDestination, "height above gnd:", kBlack);
  lf_textOut(dc, 621, kRowDestination, "ft", kBlack);
  const int renewal = g_renewalMinutes.load();
  // The countdown appears for 1 to 19 minutes only: 0 is the reset value, and 20 or more is left
  // out. It also needs active parking, an idle planner and the initial-load-only setting off.
  if (g_parkingActive.load() && !plannerBusy && !g_initialLoadOnly.value() && renewal > 0 && renewal < 20)
    lf_textOut(dc, 5, kRowDestination, fmt::format("(next in {} min)", renewal), kBlack);
  lf_textOut(dc, 25, kRowParkOptions, "Fake", kBlack);
  lf_textOut(dc, 91, kRowParkOptions, "Week", kBlack);
  lf_textOut(dc, 171, kRowParkOptions, "Soft", kBlack);
  lf_textOut(dc, 264, kRowParkOptions, "wanted: ", kBlack);
  lf_textOut(dc, 363, kRowParkOptions, "%", kBlack);
  lf_textOut(dc, 450, kRowParkOptions, "ILO", yellowWhen(g_initialLoadOnly.value()));
  lf_textOut(dc, 506, kRowParkOptions, "Max fit:", kBlack);
}

// The park airport as the airport list shows it ("EHAM (AMS)"); the code alone when it is not listed.
std::string lf_parkAirportText(const std::string& icao) {
  const std::optional<Airport> airport = gf_findAirport(icao);
  return airport ? airport->displayName() : icao;
}

void lf_paintAirportPanel(HDC dc) {
  const std::string parkAirport = g_parkAirport.value();
  if (parkAirport.empty()) return;
  // A local copy, so a panel published during this paint shows at the next one. The parked counts
  // and the week are separate atomics and may be newer than the copy.
  const AirportPanel panel = gf_airportPanel();
  lf_textOut(dc, 5, kParkRow1, lf_parkAirportText(parkAirport), panel.loaded ? kGreen : kYellow);
  // The remaining texts describe a loaded airport; until then only the name stands there, in
  // yellow.
  if (!panel.loaded) return;

  lf_textOut(dc, 85, kParkRow1,
             fmt::format(" {}, {}{}, wk={}", panel.airportName, panel.publisher, panel.handmade ? " (h)" : "",
                         g_rtTrafficWeek.load()),
             kGreen);
  if (g_staticPlanMarker.load()) lf_textOut(dc, 370, kParkRow1, "*S*", kGreen);
  lf_textOut(dc, 430, kParkRow1, fmt::format("qf: {}", panel.quality), kGreen);
  const std::string& reserved = panel.reservedStand;
  // A reserved stand that was not found is still named, but in red.
  if (!reserved.empty())
    lf_textOut(dc, 571, kParkRow1, fmt::format("reserved stand: {}", reserved),
               panel.reservedStandFound ? kGreen : kRed);
  lf_textOut(dc, 748, kParkRow1, fmt::format("# updates: {:4}", panel.updates), kGreen);

  lf_textOut(dc, 5, kParkRow2, fmt::format("# stands: {:3}", panel.standCount), kGreen);
  lf_textOut(dc, 111, kParkRow2, fmt::format("parked live: {:3}", g_parkedLiveShown.load()), kGreen);
  const float liveFit = panel.liveFit;
  if (liveFit > 0) lf_textOut(dc, 249, kParkRow2, fmt::format("average fit: {}", gf_formatNumber(liveFit)), kGreen);
  const int maxPark = panel.maxPark;
  // A maximum of 0 or less drops the static count and its fit, and a fixed text takes the place of
  // the maximum. A maximum of 40 at 25 percent reads "max park:  40 (=25 %)".
  if (maxPark > 0) {
    lf_textOut(dc, 430, kParkRow2, fmt::format("parked static: {:3}", g_parkedStaticShown.load()), kGreen);
    const float staticFit = panel.staticFit;
    // The static fit is left out while the week setting is on, and also when it is 0.
    if (!g_week.value() && staticFit > 0)
      lf_textOut(dc, 571, kParkRow2, fmt::format("average fit: {}", gf_formatNumber(staticFit)), kGreen);
    lf_textOut(dc, 708, kParkRow2, fmt::format("max park: {:3} (={} %)", maxPark, panel.maxParkPercent), kGreen);
  } else {
    lf_textOut(dc, 708, kParkRow2, "no max park live", kGreen);
  }
}

}  // namespace

// Run it once for the window, before its first paint: it overwrites the handles in g_tools, and
// the painters use them without a null check.
void gf_createPaintTools() {
  g_tools.red = CreateSolidBrush(kRed);
  g_tools.lightBlue = CreateSolidBrush(kLightBlue);
  g_tools.black = CreateSolidBrush(kBlack);
  g_tools.green = CreateSolidBrush(kGreen);
  g_tools.yellow = CreateSolidBrush(kYellow);
  g_tools.blackPen = CreatePen(PS_SOLID, 1, kBlack);
  g_tools.whitePen = CreatePen(PS_SOLID, 1, kWhite);
}

// Works from back to front, because each fill covers what was drawn under it: areas first, then
// lines, then indicator boxes and texts.
void lf_paint(HDC dc) {
  const PaintTools& tools = lf_tools();
  FillRect(dc, &titleRect, tools.black);
  FillRect(dc, &statusRect, tools.black);
  FillRect(dc, &controlsRect, tools.lightBlue);
  FillRect(dc, &airportRect, tools.black);
  FillRect(dc, &messageRect, tools.green);

  // lf_line takes the selected pen, so white goes in before the separators and black before the
  // grid. Black then stays selected for the divider in lf_paintStatusPanel.
  SelectObject(dc, tools.whitePen);
  for (const Line& line : kWhiteSeparators) lf_line(dc, line);
  // Without this, TextOutW would put a patch of the background colour behind each text, visible on
  // the light blue area and the coloured boxes.
  SetBkMode(dc, TRANSPARENT);

  lf_textOut(dc, 3, 7, fmt::format("Version {}", g_programVersion.toString()), kGreen);
  lf_textOut(dc, 390, 7, "Kestrove", kGreen);

  SelectObject(dc, tools.blackPen);
  for (const Line& line : kGridLines) lf_line(dc, line);
  lf_line(dc, kGridVertical);

  lf_paintStatusPanel(dc);
  lf_paintCounts(dc);
  lf_paintControlLabels(dc);
  lf_paintAirportPanel(dc);

  const MessageLine line = gf_messageLine();
  // An error takes precedence: with both texts set only the error is drawn, on red. With neither,
  // the line is plain green.
  if (!line.error.empty()) {
    FillRect(dc, &messageRect, tools.red);
    lf_textOut(dc, 3, 455, line.error, kYellow);
  } else {
    FillRect(dc, &messageRect, tools.green);
    if (!line.message.empty()) lf_textOut(dc, 3, 455, line.message, kYellow);
  }
}

}  // namespace kvt
