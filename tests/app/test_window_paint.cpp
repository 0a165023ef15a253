// Painting of the status window: the start state, the links coming up, the park-airport panel and
// the message line with its expiry, read from the drawing calls of a paint.
#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/controls.h"
#include "app/status_layout.h"
#include "core/status_snapshot.h"
#include "window_fixture.h"

namespace kvt::test {
namespace {

using wintest::DrawOp;

// The tests put a status window on the headless window layer into a chosen state, repaint it and
// judge the result by the recorded drawing calls or, for snapshots, by pixels. State is written
// straight into process-wide globals and through setters, which the fixture resets before a test
// starts, so a test names only what differs from the start state. Drawing calls are matched by
// exact origin, rectangle or text, so moving an element in the layout means changing the numbers
// here too. Tests that paint several times build each step on the state left by the one before.
constexpr RECT kSimBox{397, 30, 425, 112};
// Shares the edge x = 425 with the Sim box. A fill is found only when all four edges are equal, so
// both rectangles must follow the layout to the pixel.
constexpr RECT kRtBox{425, 30, 453, 112};

// The position is the exact origin given to the text call, so a text shifted by one pixel counts
// as missing.
struct ExpectedText {
  int x;
  int y;
  std::u16string text;
  COLORREF colour;
};

// One row of the paint table. The setUp function may be null, which leaves the window in the state
// the fixture made.
struct PaintCase {
  const char* name;
  std::function<void()> setUp;
  COLORREF simBox;
  COLORREF rtBox;
  std::vector<ExpectedText> shown;
  // Compared with whole drawn texts anywhere in the window. A longer text that merely contains one
  // of these does not fail the case.
  std::vector<std::u16string> absent;
};

class StatusPaintTest : public StatusWindowTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(StatusPaintTest, DrawsTheStateOfTheLinks) {
  const PaintCase& c = GetParam();
  // Runs after the fixture's SetUp and before the paint, so its values are neither reset again nor
  // missed by the drawing.
  if (c.setUp) c.setUp();
  const std::vector<DrawOp> ops = paint();

  // The lookup gives an optional colour, so a box that was never filled fails here as well. When
  // the box is filled more than once, the last colour counts, as on the screen.
  EXPECT_EQ(gf_fillOf(ops, kSimBox), c.simBox);
  EXPECT_EQ(gf_fillOf(ops, kRtBox), c.rtBox);
  for (const ExpectedText& t : c.shown) {
    // If several texts start at the same point, the last one drawn is returned, the one that ends
    // on top.
    const DrawOp* op = gf_textAt(ops, t.x, t.y);
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_NE(op, nullptr) << "nothing at " << t.x << "," << t.y;
    EXPECT_EQ(op->text, t.text) << "at " << t.x << "," << t.y;
    EXPECT_EQ(op->colour, t.colour) << "colour at " << t.x << "," << t.y;
    EXPECT_EQ(op->bkMode, TRANSPARENT);
  }
  for (const std::u16string& text : c.absent) EXPECT_EQ(gf_findText(ops, text), nullptr) << "unexpected text drawn";
}

// The link and the running flight are separate values. With the link up and running false, the Sim
// box, the simulator text and the aircraft title are expected in yellow; with running true they
// turn green.
void lf_simUp(bool running, const char* aircraft) {
  g_simLinkUp = true;
  g_simRunningShown = running;
  gf_setSimulatorText("MSFS 2020 1.36.2");
  gf_userTitleReply(aircraft);
}

// The user aircraft reported standing at a stand of the park airport.
void lf_userAtStand(const char* stand) {
  UserAircraftServices services;
  // The stub ignores the position it is asked about, so the coordinates below do not decide which
  // stand is found. The lambda keeps only the pointer, which is fine for the string literals
  // passed here.
  services.standNameAtPosition = [stand](double, double) { return std::string(stand); };
  gf_setUserAircraftServices(services);
  UserAircraftState state;
  state.latitude = 52.3;
  state.longitude = 4.76;
  // Sent last, so the stand lookup is already installed when the position arrives.
  gf_userDataSetReply(ObjectId{2}, state);
}

// The cases show the meaning of the two codes: 1 draws the label in green, 2 draws it in yellow,
// and 3, the value after the fixture's reset, draws no label. The RT box is green with both at 1
// and yellow with both at 2 or both at 3.
void lf_rtUp(int traffic, int weather) {
  // This flag alone changes the RT box: the start state expects it black, and the case that only
  // clears the flag expects red while no link is up.
  g_rtIndicatorOff = false;
  g_rtLinkUp = true;
  g_trafficState = traffic;
  g_weatherState = weather;
  gf_setRtEditionText("RealTraffic 10.0 standard");
}

// Both links up and receiving, with the counts of a running flight.
void lf_bothLinksUp(const char* aircraft) {
  lf_simUp(true, aircraft);
  lf_rtUp(1, 1);
  g_qnhShown = 1013;
  g_liveShown = 7;
  // The three counts must be above zero to be useful here: a livery count of 0 is drawn as "..."
  // in red, just like a count not yet known.
  g_liveryCount = 1234;
  g_simaddonFileCount = 3;
  g_thirdpartyFileCount = 12;
}

// The lambda at the end turns the name of a row into the test name, so names must be unique and
// hold only letters, digits and underscores. Texts in the rows include their padding, such as
// three spaces in "live:   7".
INSTANTIATE_TEST_SUITE_P(
    States, StatusPaintTest,
    ::testing::Values(
        PaintCase{"StartState",
                  nullptr,
                  kRed,
                  kBlack,
                  {{3, 7, u"Version 10.7.1", kGreen},
                   {390, 7, u"Kestrove", kGreen},
                   {398, 63, u"Sim", kBlack},
                   {430, 63, u"RT", kBlack},
                   {5, 35, u"MSFS 2020 mode", kGreen},
                   {5, 91, u"# liveries: ...", kRed},
                   {141, 91, u"# simaddon: ...", kYellow},
                   {278, 91, u"# thirdp: ...", kYellow},
                   {25, kRowScanLiveries, u"Scan for liveries", kYellow},
                   {25, kRowInstallPath, u"Install path:", kBlack},
                   {217, kRowMaxPark, u"generic max park:", kGrey},
                   {5, kRowMaxPark, u"Airport parking", kBlack}},
                  {u"Weather", u"Traffic", u"# stands:   0"}},
        PaintCase{"Msfs2024WithoutSimulator",
                  [] { g_msfs2020.assign(false); },
                  kRed,
                  kBlack,
                  {{5, 35, u"MSFS 2024 mode", kGreen},
                   {25, kRowInstallPath, u"Install path:", kGrey},
                   {768, kRowRange, u"objectids", kGrey}},
                  {}},
        PaintCase{"RunStepBeforeTheLinks", [] { g_rtIndicatorOff = false; }, kRed, kRed, {}, {u"Weather", u"Traffic"}},
        PaintCase{"SimConnectedFlightNotRunning",
                  [] { lf_simUp(false, "Airbus A320neo"); },
                  kYellow,
                  kBlack,
                  {{5, 35, u"MSFS 2020 1.36.2", kYellow}, {5, 63, u"Airbus A320neo", kYellow}},
                  {u"MSFS 2020 mode"}},
        PaintCase{"SimRunningWithStand",
                  [] {
                    lf_simUp(true, "Airbus A320neo");
                    // The stand is appended to the simulator text, not drawn on its own, so the
                    // expected text at (5, 35) becomes "MSFS 2020 1.36.2, user stand B12".
                    lf_userAtStand("B12");
                  },
                  kGreen,
                  kBlack,
                  {{5, 35, u"MSFS 2020 1.36.2, user stand B12", kGreen}, {5, 63, u"Airbus A320neo", kGreen}},
                  {}},
        PaintCase{"SimRunningUnknownModel",
                  [] {
                    lf_simUp(true, "Homebuilt");
                    // Set after the title reply, so that this is the last write to the flag before
                    // the paint. Only the title turns yellow; the Sim box stays green.
                    g_userModelKnown = false;
                  },
                  kGreen,
                  kBlack,
                  {{5, 63, u"Homebuilt", kYellow}},
                  {}},
        PaintCase{"BothLinksUpWithTraffic",
                  [] { lf_bothLinksUp("Boeing 737"); },
                  kGreen,
                  kGreen,
                  {{458, 35, u"RealTraffic 10.0 standard", kGreen},
                   {458, 63, u"Weather", kGreen},
                   {458, 91, u"Traffic", kGreen},
                   {642, 63, u"qnh: 1013", kGreen},
                   {642, 91, u"live:   7", kGreen},
                   {5, 91, u"# liveries: 1234", kGreen},
                   {141, 91, u"# simaddon: 3", kGreen},
                   {278, 91, u"# thirdp: 12", kGreen}},
                  {}},
        PaintCase{"RealTrafficWithoutData",
                  [] {
                    lf_rtUp(2, 2);
                    // A zero pressure is left out altogether, while a live count of zero is still
                    // drawn as "live:   0".
                    g_qnhShown = 0;
                  },
                  kRed,
                  kYellow,
                  {{458, 63, u"Weather", kYellow}, {458, 91, u"Traffic", kYellow}, {642, 91, u"live:   0", kGreen}},
                  {u"qnh:    0"}},
        PaintCase{"RealTrafficReadersNotYetKnown",
                  [] { lf_rtUp(3, 3); },
                  kRed,
                  kYellow,
                  {{458, 35, u"RealTraffic 10.0 standard", kGreen}},
                  {u"Weather", u"Traffic"}},
        PaintCase{"LiveryCountZeroIsMissing",
                  [] { g_liveryCount = 0; },
                  kRed,
                  kBlack,
                  {{5, 91, u"# liveries: ...", kRed}},
                  {u"# liveries: 0"}},
        PaintCase{"HighlightedSettings",
                  [] {
                    g_aerowinx.assign(true);
                    g_alwaysOnTop.assign(true);
                    // Yellow does not simply mean switched on: "GUID changes" is expected in
                    // yellow when its setting is false, whereas "Scan for liveries" loses its
                    // yellow and turns black.
                    g_guidChanges.assign(false);
                    g_scanLiveries.assign(false);
                    g_suppressStub.assign(false);
                    g_maxLive.assign(50);
                    // Changes both wording and colour: "Airport parking" in black becomes "Airport
                    // parking active" in yellow.
                    g_parkingBusy = true;
                    g_offlineLearningCopies = 1;
                  },
                  kRed,
                  kBlack,
                  {{672, kRowMatching, u"Aerowinx", kYellow},
                   {768, kRowScanLiveries, u"Stay on top", kYellow},
                   {768, kRowMatching, u"GUID changes", kYellow},
                   {25, kRowScanLiveries, u"Scan for liveries", kBlack},
                   {450, kRowScanLiveries, u"STUB", kGrey},
                   {536, kRowMaxPark, u"max live:", kYellow},
                   {5, kRowMaxPark, u"Airport parking active", kYellow},
                   {217, kRowScanAirports, u"1 airport in TBLO folder", kYellow}},
                  {}}),
    [](const ::testing::TestParamInfo<PaintCase>& c) { return std::string(c.param.name); });

// Walks one window through the life of the panel: no airport, airport chosen, stands loaded, max
// park set, week plan. The order matters, since later steps rely on values set earlier.
TEST_F(StatusWindowTest, ParkAirportPanelFollowsItsState) {
  // No park airport: the area stays black.
  std::vector<DrawOp> ops = paint();
  // The panel has two text rows, at y = 399 and y = 427. Looking at every text call also catches a
  // text at an x position the test does not know.
  for (const DrawOp& op : ops)
    if (op.kind == DrawOp::Kind::text) {
      EXPECT_FALSE(op.from.y == 399 || op.from.y == 427) << "text in park area";
    }

  // Stands not yet loaded: only the airport, in yellow, as the airport list names it.
  g_airports = {Airport{"EHAM", "AMS", 52.31, 4.76, -11}};
  // The panel finds the second code through the airport list: "EHAM" is drawn as "EHAM (AMS)" from
  // the entry above.
  g_parkAirport.assign("EHAM");
  ops = paint();
  ASSERT_NE(gf_textAt(ops, 5, 399), nullptr);
  EXPECT_EQ(gf_textAt(ops, 5, 399)->text, u"EHAM (AMS)");
  EXPECT_EQ(gf_textAt(ops, 5, 399)->colour, kYellow);
  // The second row stays empty until the stands are loaded, so no counts from an unloaded airport
  // appear.
  EXPECT_EQ(gf_textAt(ops, 5, 427), nullptr);

  // Loaded, with a reserved stand that is not there and no max park.
  gf_publishAirportPanel([](AirportPanel& panel) {
    panel.loaded = true;
    panel.airportName = "Schiphol";
    panel.publisher = "Asobo";
    // Drawn as "(h)" after the publisher, in the same text as the airport name and the traffic
    // week.
    panel.handmade = true;
    panel.quality = "80/12";
    panel.standCount = 212;
    panel.liveFit = 2.5f;
    // The found flag is not set in this step, so the stand is expected in red. The next publish
    // sets it and the same text turns green.
    panel.reservedStand = "D7";
  });
  g_rtTrafficWeek = 3;
  g_parkedLiveShown = 4;
  ops = paint();
  const std::vector<ExpectedText> loaded = {
      {5, 399, u"EHAM (AMS)", kGreen},         {85, 399, u" Schiphol, Asobo (h), wk=3", kGreen},
      {430, 399, u"qf: 80/12", kGreen},        {571, 399, u"reserved stand: D7", kRed},
      {748, 399, u"# updates:    0", kGreen},  {5, 427, u"# stands: 212", kGreen},
      {111, 427, u"parked live:   4", kGreen}, {249, 427, u"average fit: 2.5", kGreen},
      {708, 427, u"no max park live", kGreen}};
  for (const ExpectedText& t : loaded) {
    const DrawOp* op = gf_textAt(ops, t.x, t.y);
    ASSERT_NE(op, nullptr) << t.x << "," << t.y;
    EXPECT_EQ(op->text, t.text);
    EXPECT_EQ(op->colour, t.colour);
  }
  EXPECT_EQ(gf_textAt(ops, 430, 427), nullptr);  // parked static only with a max park

  g_parkedStaticShown = 25;
  g_staticPlanMarker = true;
  // The callback edits the existing panel in place. Fields it does not touch, such as the loaded
  // flag and the reserved stand, keep their values from the earlier publish.
  gf_publishAirportPanel([](AirportPanel& panel) {
    panel.maxPark = 40;
    panel.maxParkPercent = 30;
    panel.staticFit = 3.0f;
    panel.reservedStandFound = true;
  });
  ops = paint();
  ASSERT_NE(gf_textAt(ops, 708, 427), nullptr);
  // The text takes the place of "no max park live" at the same origin, with 40 padded to three
  // places and 30 shown as the percentage.
  EXPECT_EQ(gf_textAt(ops, 708, 427)->text, u"max park:  40 (=30 %)");
  EXPECT_EQ(gf_textAt(ops, 430, 427)->text, u"parked static:  25");
  // A whole number is drawn without decimals: 3.0 gives "3", while 2.5 gave "2.5" above.
  EXPECT_EQ(gf_textAt(ops, 571, 427)->text, u"average fit: 3");
  EXPECT_EQ(gf_textAt(ops, 370, 399)->text, u"*S*");
  EXPECT_EQ(gf_textAt(ops, 571, 399)->colour, kGreen);

  g_week.assign(true);  // the static fit is not shown for a week plan
  ops = paint();
  EXPECT_EQ(gf_textAt(ops, 571, 427), nullptr);
}

// The countdown needs active parking that is not busy, no initial-load-only setting, and 1 to 19
// minutes left. Each row that expects no text breaks just one of these conditions.
TEST_F(StatusWindowTest, RenewalCountdownOnlyWhileParkingWaits) {
  struct Case {
    bool active;
    bool busy;
    bool initialLoadOnly;
    int minutes;
    bool shown;
  };
  const Case cases[] = {{true, false, false, 5, true},   {true, false, false, 19, true},
                        {true, false, false, 20, false}, {true, false, false, 0, false},
                        {false, false, false, 5, false}, {true, true, false, 5, false},
                        {true, false, true, 5, false}};
  for (const Case& c : cases) {
    // All four inputs are written in every round, so no value is carried over from the row before.
    g_parkingActive = c.active;
    g_parkingBusy = c.busy;
    g_initialLoadOnly.assign(c.initialLoadOnly);
    g_renewalMinutes = c.minutes;
    const std::vector<DrawOp> ops = paint();
    // The widening copies byte by byte and is right only for ASCII, which this text is.
    const DrawOp* op = gf_findText(ops, gf_u16(fmt::format("(next in {} min)", c.minutes)));
    EXPECT_EQ(op != nullptr, c.shown) << c.active << c.busy << c.initialLoadOnly << " " << c.minutes;
  }
}

TEST_F(StatusWindowTest, ObjectIdResultIsDrawnBesideItsField) {
  g_lookupText.assign("KLM123 = 4711");
  // The pointer refers into the temporary result of paint() and is compared before that temporary
  // ends. It must not be kept, which is why the next paint is stored in a variable.
  EXPECT_EQ(gf_findText(paint(), u"KLM123 = 4711"), nullptr);  // nothing looked up
  g_callsign2ObjectId.assign("KLM123");
  const std::vector<DrawOp> ops = paint();
  const DrawOp* op = gf_findText(ops, u"KLM123 = 4711");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->from.y, kRowCallsigns);
  // Right of the field (475..575), so the field does not cover it.
  EXPECT_GE(op->from.x, 575);
}

// Message and error share one line on the window. The background tells them apart, green for a
// message or an empty line and red for an error, while the text is yellow in both cases.
TEST_F(StatusWindowTest, MessageLineShowsMessagesAndStickyErrors) {
  std::vector<DrawOp> ops = paint();
  EXPECT_EQ(gf_fillOf(ops, messageRect), kGreen);
  EXPECT_EQ(gf_textAt(ops, 3, 455), nullptr);

  gf_showMessage("Your airports will be scanned", false);
  ops = paint();
  EXPECT_EQ(gf_fillOf(ops, messageRect), kGreen);
  ASSERT_NE(gf_textAt(ops, 3, 455), nullptr);
  EXPECT_EQ(gf_textAt(ops, 3, 455)->text, u"Your airports will be scanned");
  EXPECT_EQ(gf_textAt(ops, 3, 455)->colour, kYellow);

  gf_showError("48: no livery folders");
  // The error came first and stays on the line, so the paint below must still show its text on
  // red.
  gf_showMessage("a message does not replace an error", true);
  ops = paint();
  EXPECT_EQ(gf_fillOf(ops, messageRect), kRed);
  EXPECT_EQ(gf_textAt(ops, 3, 455)->text, u"48: no livery folders");
  EXPECT_EQ(gf_textAt(ops, 3, 455)->colour, kYellow);

  // An error never expires by time.
  for (int i = 0; i < 100; ++i) gf_countMessageSecond();
  // One hundred counted seconds are well past the life of a message, which ends after at most 26.
  EXPECT_EQ(errorText(), "48: no livery folders");

  // Error and message are held as two separate texts, so both are cleared before the line is
  // expected to be empty.
  gf_clearError();
  gf_clearMessage();
  ops = paint();
  EXPECT_EQ(gf_fillOf(ops, messageRect), kGreen);
  EXPECT_EQ(gf_textAt(ops, 3, 455), nullptr);
}

TEST_F(StatusWindowTest, HeadlessMessageLineIsEchoedToTheTerminal) {
  struct Case {
    bool echo;
    const char* out;
    const char* err;
  };
  for (const Case c : {Case{false, "", ""},
                       Case{true, "Your airports will be scanned\nline?break\n", "Error No install path detected\n"}}) {
    SCOPED_TRACE(c.echo);
    // Without this the error shown in the first round would still hold the line in the second, and
    // its messages would not be echoed.
    gf_resetMessageLine();
    gf_echoMessageLineToTerminal(c.echo);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    gf_showMessage("Your airports will be scanned", false);
    gf_showMessage("line\nbreak", true);  // what reaches the terminal stays one line
    gf_clearMessage();                    // an empty line is not printed
    // Errors go to the error stream with "Error " in front; messages go to standard output
    // unchanged apart from control characters.
    gf_showError("No install path detected");
    gf_showMessage("not on the line while the error is", false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The switch is process-wide, so it goes back off before the checks and later tests print
    // nothing.
    gf_echoMessageLineToTerminal(false);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(StatusWindowTest, MessageExpiresAfterTwentyFiveRunningSeconds) {
  struct Case {
    int clockBefore;    // running seconds counted before the message
    int secondsToKeep;  // seconds after which it is still there
  };
  // Shown before the first counted second, a message lasts one second longer.
  for (const Case c : {Case{0, 25}, Case{10, 24}}) {
    gf_resetMessageLine();
    // Must be set before the message is shown, because its life is counted from the clock at that
    // moment. From 0 the message survives 25 counts and goes with the 26th; from 10 it survives 24
    // and goes with the 25th.
    g_messageClock = c.clockBefore;
    gf_showMessage("Switching Simulator to MSFS 2024", false);
    for (int i = 0; i < c.secondsToKeep; ++i) gf_countMessageSecond();
    EXPECT_EQ(messageText(), "Switching Simulator to MSFS 2024") << c.clockBefore;
    gf_countMessageSecond();
    EXPECT_EQ(messageText(), "") << c.clockBefore;
    EXPECT_EQ(gf_textAt(paint(), 3, 455), nullptr);
  }
}

// The full paint at the start leaves nothing invalid, so afterwards only the areas requested by
// each change are pending. A result of 0 is required after every change.
TEST_F(StatusWindowTest, RepaintRequestsCoverEveryChangedValue) {
  // A state change shown without invalidating its area would leave a stale screen.
  paint();
  gf_showMessage("hello", false);
  EXPECT_EQ(wintest::gf_paintClippedVsFull(main()), 0);
  gf_showError("broken");
  EXPECT_EQ(wintest::gf_paintClippedVsFull(main()), 0);
  g_liveryCount = 42;
  // Writing the global does not ask for a repaint by itself, so whoever changes a value must make
  // this call.
  gf_repaintStatus();
  EXPECT_EQ(wintest::gf_paintClippedVsFull(main()), 0);
}

TEST_F(StatusWindowTest, TextsFromOutsideAreDrawnCleaned) {
  // A peer's or the simulator's text with broken UTF-8 is drawn with a replacement character,
  // never dropped; an overlong one is cut.
  lf_rtUp(1, 1);
  // The byte C3 opens a two-byte character, but 28 is a plain "(". Only the broken byte is
  // replaced and the bracket survives.
  gf_setRtEditionText("RealTraffic \xC3\x28 pro");
  // The first four bytes are a valid character and stay; the final FF can never occur in UTF-8 and
  // becomes U+FFFD.
  lf_simUp(true, "\xF0\x9F\x9B\xA9 Cessna \xFF");
  // Has to follow lf_simUp, which sets the simulator text itself. The three-byte character lies
  // behind 500 letters, so the cut text holds letters only.
  gf_setSimulatorText(std::string(500, 'A') + "\xE2\x82\xAC");
  const std::vector<DrawOp> ops = paint();
  ASSERT_NE(gf_textAt(ops, 5, 63), nullptr);
  EXPECT_EQ(gf_textAt(ops, 5, 63)->text, u"\U0001F6E9 Cessna \uFFFD");
  ASSERT_NE(gf_textAt(ops, 458, 35), nullptr);
  EXPECT_EQ(gf_textAt(ops, 458, 35)->text, u"RealTraffic \uFFFD( pro");
  ASSERT_NE(gf_textAt(ops, 5, 35), nullptr);
  EXPECT_EQ(gf_textAt(ops, 5, 35)->text, std::u16string(kMaxDisplayTextBytes, u'A'));
}

TEST_F(StatusWindowTest, StartStateSnapshotIsWritten) {
  paint();
  const wintest::Image image = wintest::gf_snapshot(main());
  // The size is checked first and fatally, since the pixel positions below make sense only in a
  // picture of 880 by 476.
  ASSERT_EQ(image.width, 880);
  ASSERT_EQ(image.height, 476);
  // The points at x = 870 lie near the right edge, one in each band of the window from top to
  // bottom, so that each band's background colour is sampled.
  EXPECT_EQ(image.at(870, 20), wintest::gf_pixelOf(kBlack));
  EXPECT_EQ(image.at(870, 137), wintest::gf_pixelOf(kLightBlue));
  EXPECT_EQ(image.at(870, 440), wintest::gf_pixelOf(kBlack));
  EXPECT_EQ(image.at(870, 470), wintest::gf_pixelOf(kGreen));
  EXPECT_EQ(image.at(410, 100), wintest::gf_pixelOf(kRed));  // Sim box
  // For people: the start state as a picture beside the test binary.
  const std::filesystem::path png = std::filesystem::path(KVT_SNAPSHOT_DIR) / "status_window_start.png";
  ASSERT_TRUE(wintest::gf_writePng(image, png));
  // Reading the file back also proves that writing and reading a PNG lose nothing.
  EXPECT_EQ(wintest::gf_readPng(png), image);
}

TEST_F(StatusWindowTest, LinksUpSnapshotIsWritten) {
  lf_bothLinksUp("Airbus A320neo");
  g_airports = {Airport{"EHAM", "AMS", 52.31, 4.76, -11}};
  g_parkAirport.assign("EHAM");
  gf_publishAirportPanel([](AirportPanel& panel) {
    panel.loaded = true;
    panel.airportName = "Schiphol";
    panel.publisher = "Asobo";
    panel.quality = "80/12";
    panel.standCount = 212;
    panel.maxPark = 40;
    panel.maxParkPercent = 30;
  });
  g_parkedLiveShown = 4;
  g_parkedStaticShown = 25;
  gf_showMessage("New destination: EHAM", false);
  // The fields as the start-up leaves them: filled and enabled.
  g_blockCallsign.assign("KLM123");
  g_destination.assign("EHAM");
  // Assigning a parameter does not stand in for filling its field, so each edit field is given its
  // value explicitly. The kind decides the cast, which is valid only while kind and control type
  // agree in the placement table.
  for (const ControlPlacement& p : gf_controlPlacements()) {
    if (p.kind == ControlKind::IntEdit) gf_showIntParameter(static_cast<IntEditParameter&>(*p.control));
    if (p.kind == ControlKind::FloatEdit) gf_showFloatParameter(static_cast<FloatEditParameter&>(*p.control));
    if (p.kind == ControlKind::TextEdit) gf_showStringParameter(static_cast<StringEditParameter&>(*p.control));
    gf_enableControl(*p.control, true);
  }
  paint();
  const wintest::Image image = wintest::gf_snapshot(main());
  EXPECT_EQ(image.at(410, 100), wintest::gf_pixelOf(kGreen));  // Sim box
  // Lies in the RT box, x 425 to 453, and below its label, so the fill colour is read and not a
  // letter.
  EXPECT_EQ(image.at(440, 100), wintest::gf_pixelOf(kGreen));  // RealTraffic box
  // For people: the running state as a picture beside the test binary.
  const std::filesystem::path png = std::filesystem::path(KVT_SNAPSHOT_DIR) / "status_window_links_up.png";
  ASSERT_TRUE(wintest::gf_writePng(image, png));
}

}  // namespace
}  // namespace kvt::test

namespace kvt::test {
namespace {

TEST_F(StatusWindowTest, OtherThreadsUpdateTheWindowWhileItPaints) {
  // Workers set texts, values, messages and fields while the GUI thread keeps painting: no
  // deadlock between the message mutex, the log and the window layer, and no torn text.
  constexpr int kRounds = 200;
  // Must equal the number of threads started below. With a higher number the paint loop would
  // never end.
  std::atomic<int> running{3};
  auto worker = [&running](int n) {
    for (int i = 0; i < kRounds; ++i) {
      gf_publishAirportPanel([&](AirportPanel& panel) { panel.airportName = fmt::format("airport {} {}", n, i); });
      g_liveShown = i;
      gf_repaintStatus();
      gf_showMessage(fmt::format("message {} {}", n, i), (i % 10) == 0);
      // Runs from 2 to 91 and starts again. All three workers write the same setting and the same
      // field, so they compete on purpose.
      g_lateralRange.assign(2 + i % 90);
      gf_showIntParameter(g_lateralRange);
    }
    // Comes after a worker's last update, so the window thread goes on painting until all updates
    // have been made.
    running.fetch_sub(1);
  };
  std::thread a(worker, 1), b(worker, 2), c(worker, 3);
  // The window thread has to keep pumping here. Joining at once would remove the overlap of
  // painting and updating that the test is about.
  while (running.load() > 0) {
    InvalidateRect(main(), nullptr, TRUE);
    wintest::gf_pump();
  }
  a.join();
  b.join();
  c.join();
  const std::vector<DrawOp> ops = paint();
  ASSERT_NE(gf_textAt(ops, 3, 455), nullptr);
  // Any of the three workers may have written last, so only the start of the text can be known.
  EXPECT_EQ(gf_textAt(ops, 3, 455)->text.rfind(u"message ", 0), 0u);
}

}  // namespace
}  // namespace kvt::test

namespace kvt::test {
namespace {

TEST_F(StatusWindowTest, RepaintsOfOtherAreasKeepTheControlsDrawn) {
  // A message and a status change together invalidate the areas above and below the controls;
  // the controls between them must still be on screen afterwards.
  paint();
  const wintest::Image before = wintest::gf_snapshot(main());
  // The thread is joined before anything is pumped, so both requests are pending together when the
  // window next paints, rather than being handled one at a time.
  std::thread([] {
    gf_showMessage("RealTraffic not detected at this PC", true);
    gf_repaintStatus();
  }).join();
  wintest::gf_pump();
  const wintest::Image after = wintest::gf_snapshot(main());
  // The bottom row is excluded, as usual for a RECT. The fatal check stops at the first differing
  // pixel instead of reporting thousands.
  for (int y = controlsRect.top; y < controlsRect.bottom; ++y)
    for (int x = 0; x < 880; ++x)
      ASSERT_EQ(after.at(x, y), before.at(x, y)) << "controls area changed at " << x << "," << y;
}

}  // namespace
}  // namespace kvt::test
