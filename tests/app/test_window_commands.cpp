// A click on every check box and button of the status window, and the window's own messages.
#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <tuple>
#include <future>
#include <thread>

#include "app/controls.h"
#include "app/status_layout.h"
#include "window_fixture.h"

namespace kvt::test {
namespace {

// Works the status window through simulated clicks and window messages and checks what follows in
// the controls, the parameter values, the saved settings, the message line and the recorded stop
// requests. The check boxes run through one table of cases, in which a row prepares the state,
// clicks and names the expected outcome. The other tests cover the buttons, closing, start-up,
// painting and the window's position. Clicks act at once, but posted messages and repaints wait
// until gf_pump or a message loop handles them, so a pump stands between an action and a check
// that depends on them. The parameters and request flags are globals shared with the program.
HWND lf_handle(const ParameterControl& control) { return gf_controlHandle(control); }

// One row of the check box table. The set-up and the further checks may be null and are then
// skipped; they run inside the test, not when the table is built, so they see the window of their
// own case.
struct ClickCase {
  const char* name;
  // The parameter leads to the control's handle, the value in memory and the name in the saved
  // settings, so the three can be compared after the click.
  CheckBoxParameter* key;
  std::function<void()> setUp;
  bool after;                      // the check mark (and the saved value) after the click
  std::string message;             // the message line afterwards
  // Left empty, it means that the click must not ask for a stop at all.
  std::optional<StopRecord> stop;  // the stop requested, if any
  std::function<void()> check;     // further effects
};

// Joins the window fixture to the table; the test framework builds a new fixture object for each
// row.
class CheckBoxClickTest : public StatusWindowTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CheckBoxClickTest, TogglesSavesAndActs) {
  const ClickCase& c = GetParam();
  // Separates a click that leaves the message line alone, whose row expects this text, from one
  // that clears it, whose row expects an empty text.
  gf_showMessage("an earlier message", false);
  if (c.setUp) c.setUp();
  wintest::gf_pump();  // the set-up's state is shown before the click
  // The click reports failure on a disabled control. The test stops there, since the checks below
  // would then describe a click that did not happen.
  ASSERT_TRUE(wintest::gf_click(lf_handle(*c.key)));
  wintest::gf_pump();
  // The box, the value in memory and the saved text must agree; a click that changed one without
  // the others would show up here.
  EXPECT_EQ(wintest::gf_info(lf_handle(*c.key)).checked, c.after);
  EXPECT_EQ(c.key->value(), c.after);
  EXPECT_EQ(savedValue(c.key->name), c.after ? "true" : "false");
  EXPECT_EQ(messageText(), c.message);
  // Ends the test when the count is wrong, because the lines below read the first entry.
  ASSERT_EQ(m_stops.size(), c.stop ? 1u : 0u);
  if (c.stop) {
    EXPECT_EQ(m_stops[0].reason, c.stop->reason);
    EXPECT_EQ(m_stops[0].delay, c.stop->delay);
  }
  if (c.check) c.check();
}

// For boxes that are checked when a case begins: it unchecks them so that the click under test
// turns them on.
void lf_startOff(CheckBoxParameter& key) { gf_setBoolParameter(key, false); }

// A row without a set-up starts from the fixture's state, so a false result there means that the
// box was checked to begin with. The row's name becomes part of the test's name and has to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryCheckBox, CheckBoxClickTest,
    ::testing::Values(
        ClickCase{"NavLightsOff", &g_navLightsWhileParked, nullptr, false, "an earlier message", std::nullopt,
                  [] {
                    // The click leaves a request flag and the wanted state; the flag is what the
                    // case relies on, not a change in the simulator.
                    EXPECT_TRUE(g_navLightsRequest.load());
                    EXPECT_FALSE(g_navLightsOn.load());
                  }},
        ClickCase{"SimulatorTo2024", &g_msfs2020,
                  [] {
                    // Both scans are switched off and a path is filled in, so that the switch has
                    // something to change: it must turn the scans on and empty the path.
                    lf_startOff(g_scanAirports);
                    lf_startOff(g_scanLiveries);
                    g_allInstallPath.assign("/sim");
                  },
                  false, "Switching Simulator to MSFS 2024", StopRecord{ExitReason::RestartIpp, 3},
                  [] {
                    EXPECT_TRUE(g_scanAirports.value());
                    EXPECT_TRUE(g_scanLiveries.value());
                    // The box on screen has to follow as well, although the user clicked another
                    // one.
                    EXPECT_TRUE(wintest::gf_info(gf_controlHandle(g_scanLiveries)).checked);
                    EXPECT_TRUE(g_clearLiveryIndexesOnRestart.load());
                    EXPECT_EQ(g_allInstallPath.value(), "");
                  }},
        ClickCase{"CallsignObjectIdsOn", &g_callsignObjectIds, nullptr, true, "an earlier message", std::nullopt,
                  nullptr},
        ClickCase{"ScanLiveriesOffClears", &g_scanLiveries, nullptr, false, "", std::nullopt, nullptr},
        ClickCase{"ScanLiveriesOnDuringStartUp", &g_scanLiveries,
                  [] {
                    // Marks the liveries as done, so the check can see that the click takes the
                    // mark back and the restarted run scans them again.
                    lf_startOff(g_scanLiveries);
                    g_liveriesProcessed = true;
                  },
                  true, "Your liveries will be scanned", StopRecord{ExitReason::RestartIpp, 2},
                  [] {
                    EXPECT_FALSE(g_liveriesProcessed.load());
                    EXPECT_TRUE(g_clearLiveryIndexesOnRestart.load());
                  }},
        ClickCase{"ScanLiveriesOnAfterRealTrafficAnswered", &g_scanLiveries,
                  [] {
                    // With the version no longer awaited, the start-up is past the point where a
                    // restart is made. The setting is still saved, but the message speaks of the
                    // next start and no stop is requested.
                    lf_startOff(g_scanLiveries);
                    g_rtAwaitingVersion = false;
                  },
                  true,
                  "Your liveries will be scanned at the next start of Kestrove, recommended after you have add/removed "
                  "AI aircraft models/liveries",
                  std::nullopt, nullptr},
        ClickCase{"ScanAirportsOnDuringStartUp", &g_scanAirports, [] { lf_startOff(g_scanAirports); }, true,
                  "Your airports will be scanned", StopRecord{ExitReason::RestartIpp, 2}, nullptr},
        ClickCase{"ScanAirportsOnAfterRealTrafficAnswered", &g_scanAirports,
                  [] {
                    // The same boundary for airports: before the answer the click restarts after 2
                    // seconds, and after it the scan is put off to the next start.
                    lf_startOff(g_scanAirports);
                    g_rtAwaitingVersion = false;
                  },
                  true,
                  "Your airports will be scanned at the next start of Kestrove, recommended after you have "
                  "add/removed airports",
                  std::nullopt, nullptr},
        ClickCase{"ScanAirportsOff", &g_scanAirports, nullptr, false, "", std::nullopt, nullptr},
        ClickCase{"LigAutomaticOff", &g_ligAutomatic, nullptr, false,
                  "The liveries defined by your lfolder parameters will be scanned", std::nullopt, nullptr},
        ClickCase{"LigPrioritizeOn", &g_ligPrioritize, nullptr, true,
                  "Liveries in lower lfolders that are already available will be skipped", std::nullopt, nullptr},
        ClickCase{"ParkSoftWithoutParkAirport", &g_parkSoft, nullptr, false, "an earlier message", std::nullopt,
                  [] { EXPECT_FALSE(g_parkingRenewal.load()); }},
        ClickCase{"ParkFakeWithParkAirport", &g_parkFake,
                  [] {
                    // Parking options ask for a renewal only while a park airport is active; the
                    // row above, without one, expects no renewal request and an unchanged message.
                    g_parkingActive = true;
                    // The announced wait depends on this counter: 20 gives 10 seconds here, while
                    // the value the fixture leaves gives 15 in the next row.
                    g_seconds = 20;
                  },
                  true, "Kestrove will respond in 10 seconds ...", std::nullopt,
                  [] {
                    EXPECT_TRUE(g_parkingRenewal.load());
                    EXPECT_TRUE(g_parameterChanged.load());
                  }},
        ClickCase{"WeekWithParkAirport", &g_week, [] { g_parkingActive = true; }, true,
                  "Kestrove will respond in 15 seconds ...", std::nullopt, nullptr},
        ClickCase{"InitialLoadOnlyOn", &g_initialLoadOnly, [] { g_parkingActive = true; }, true,
                  "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes",
                  std::nullopt, [] { EXPECT_TRUE(g_parameterChanged.load()); }},
        ClickCase{"CollisionLiveParkedOn", &g_collisionLiveParkedGnd, nullptr, true, "", std::nullopt, nullptr},
        ClickCase{"CollisionUserGndOff", &g_collisionUserGnd, nullptr, false,
                  "Be aware, no collision avoidance with user aircraft on the ground", std::nullopt, nullptr},
        ClickCase{"CollisionUserAirOff", &g_collisionUserAir, nullptr, false,
                  "Be aware, no collision avoidance with user aircraft in the air", std::nullopt, nullptr},
        ClickCase{"CollisionLiveParkedOff", &g_collisionLiveParkedGnd,
                  [] { gf_setBoolParameter(g_collisionLiveParkedGnd, true); }, false,
                  "Be aware, no collision avoidance with live aircraft vs parked static on the ground", std::nullopt,
                  nullptr},
        ClickCase{"SuppressStubOff", &g_suppressStub, nullptr, false, "", std::nullopt, nullptr},
        ClickCase{"SuppressStubOn", &g_suppressStub, [] { lf_startOff(g_suppressStub); }, true,
                  "Exclude FSLTL-liveries titles ending with _STUB from scan", std::nullopt, nullptr},
        ClickCase{"LogOff", &g_logKey, nullptr, false, "an earlier message", std::nullopt, nullptr},
        ClickCase{"LightAircraftOff", &g_lightAircraft, nullptr, false, "an earlier message", std::nullopt, nullptr},
        ClickCase{"HelicoptersOff", &g_helicopters, nullptr, false, "an earlier message", std::nullopt, nullptr},
        ClickCase{"HighPerfOff", &g_highPerfAircraft, nullptr, false, "an earlier message", std::nullopt, nullptr},
        ClickCase{"AlwaysOnTopOn", &g_alwaysOnTop, nullptr, true, "Kestrove's window will remain visible", std::nullopt,
                  [] { EXPECT_TRUE(wintest::gf_isTopmost(g_hwndMain.load())); }},
        ClickCase{"AlwaysOnTopOff", &g_alwaysOnTop,
                  [] {
                    gf_setBoolParameter(g_alwaysOnTop, true);
                    // Puts the window itself on top, in addition to the parameter, so that the
                    // click has a real state to undo. The two flags keep its position and size.
                    SetWindowPos(g_hwndMain.load(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                  },
                  false, "", std::nullopt, [] { EXPECT_FALSE(wintest::gf_isTopmost(g_hwndMain.load())); }},
        ClickCase{"AerowinxOn", &g_aerowinx, nullptr, true,
                  "Note: This mode is for Aerowinx PSX users only, please re-start Kestrove", std::nullopt, nullptr},
        ClickCase{"LearnSoftWithParkAirport", &g_learnSoft, [] { g_parkingActive = true; }, false, "an earlier message",
                  std::nullopt, [] { EXPECT_TRUE(g_parameterChanged.load()); }},
        ClickCase{"GuidChangesOff", &g_guidChanges, nullptr, false,
                  "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..",
                  std::nullopt, nullptr}),
    [](const ::testing::TestParamInfo<ClickCase>& c) { return std::string(c.param.name); });

TEST_F(StatusWindowTest, AutoRangeOffRestoresTheRangeChosenByHand) {
  // The value and the box are set separately, so both must be off before the click for it to
  // switch the automatic range on.
  g_autoRange.assign(false);
  CheckDlgButton(main(), kIdAutoRange, BST_UNCHECKED);
  // The range chosen by hand. Switching to automatic must remember this 25, because the automatic
  // range overwrites g_lateralRange later.
  g_lateralRange.assign(25);
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_autoRange)));
  EXPECT_TRUE(g_autoRange.value());
  EXPECT_TRUE(g_autoRangeRequest.load());  // computed by the main loop
  EXPECT_EQ(g_manualLateralRange.load(), 25);
  // The two fields exclude each other: the radius can be typed while the range is manual, the
  // height limit while it is automatic.
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_lateralRange)).enabled);
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_autoRangeAboveHeight)).enabled);

  // Stands in for the main loop's change: the current range becomes 10 while the remembered one
  // stays 25, so the result below can only come from the remembered value.
  gf_setLateralRange(10);  // the automatic range meanwhile
  g_autoRangeAt10 = true;
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_autoRange)));
  EXPECT_FALSE(g_autoRange.value());
  EXPECT_EQ(savedValue("AUTO_RANGE"), "false");
  EXPECT_EQ(g_lateralRange.value(), 25);
  // The range in nautical miles is kept in a variable of its own and must return together with the
  // parameter.
  EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), 25.0);
  EXPECT_FALSE(g_autoRangeAt10.load());
  // The field's text is read after the pump, when the window has handled the messages that the
  // change left waiting.
  wintest::gf_pump();
  EXPECT_EQ(wintest::gf_info(lf_handle(g_lateralRange)).text, u"25");
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_lateralRange)).enabled);
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_autoRangeAboveHeight)).enabled);
  EXPECT_TRUE(g_parameterChanged.load());
}

TEST_F(StatusWindowTest, SimulatorSwitchRemovesTheScannedLiveries) {
  const std::filesystem::path scanned = m_folder / "output" / "LiveriesScanned.xml";
  // The folder has to exist before the file can be written; without the file, the check for its
  // removal would prove nothing.
  std::filesystem::create_directories(scanned.parent_path());
  std::ofstream(scanned) << "<liveries/>";
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_msfs2020)));
  EXPECT_FALSE(std::filesystem::exists(scanned));
  EXPECT_EQ(messageText(), "Switching Simulator to MSFS 2024");
  // The second click meets no file. That must not count as an error or keep the switch back from
  // happening.
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_msfs2020)));  // and back, with nothing to remove
  EXPECT_EQ(messageText(), "Switching Simulator to MSFS 2020");
}

TEST_F(StatusWindowTest, Buttons) {
  // A disabled button ignores clicks, so the three are enabled here whatever state the fixture
  // leaves them in.
  for (ButtonControl* b : {&g_unblockButton, &g_reReadButton, &g_flushStaticButton}) EnableWindow(lf_handle(*b), TRUE);
  const HWND destination = lf_handle(g_destination);
  EnableWindow(destination, TRUE);

  // With no callsign set, the click changes nothing but the message. The button stays enabled, or
  // the next click on it would fail.
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_unblockButton)));
  EXPECT_EQ(messageText(), "Nothing to block or unblock...");

  g_blockCallsign.set("KLM123");
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_unblockButton)));
  EXPECT_EQ(messageText(), "no more blocking of live aircraft \"KLM123\"");
  // The emptied callsign is saved as well, so the block does not return at the next start.
  EXPECT_EQ(savedValue("BLOCK_CALLSIGN"), "");
  EXPECT_TRUE(g_blockCallsignRequest.load());
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_unblockButton)).enabled);

  // Reading again takes both the button and the destination field out of use; the field was
  // enabled above so that this can be seen.
  ASSERT_TRUE(wintest::gf_click(lf_handle(g_reReadButton)));
  EXPECT_TRUE(g_reReadRequest.load());
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_reReadButton)).enabled);
  EXPECT_FALSE(wintest::gf_info(destination).enabled);

  ASSERT_TRUE(wintest::gf_click(lf_handle(g_flushStaticButton)));
  EXPECT_EQ(messageText(), "All static parked aircraft will be removed ...");
  EXPECT_TRUE(g_flushStaticRequest.load());
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_flushStaticButton)).enabled);

  // A disabled button ignores the click.
  g_flushStaticRequest = false;
  // The flag was cleared first, because the earlier click had set it and a click that got through
  // could not be noticed otherwise.
  EXPECT_FALSE(wintest::gf_click(lf_handle(g_flushStaticButton)));
  EXPECT_FALSE(g_flushStaticRequest.load());
}

TEST_F(StatusWindowTest, UnknownCommandIsNotHandledButRepaints) {
  // Handles waiting paints first, so that the next one is caused by the command alone.
  wintest::gf_pump();
  // SendMessageW returns the window procedure's own result, which posting would not give. The id
  // belongs to no control of the window.
  EXPECT_EQ(SendMessageW(main(), WM_COMMAND, MAKEWPARAM(40000, BN_CLICKED), 0), 0);
  // The controls area was invalidated: the next paint covers it.
  wintest::gf_pump();
  const RECT clip = wintest::gf_lastPaint(main()).clip;
  // The paint may cover more than the controls, so the clip is compared by its bounds and not for
  // equality.
  EXPECT_LE(clip.top, controlsRect.top);
  EXPECT_GE(clip.bottom, controlsRect.bottom);
}

TEST_F(StatusWindowTest, CloseAsksForOneStopAndRepeatsTheMessage) {
  gf_setStopHandler({});  // the default: the first request is taken, later ones are ignored
  PostMessageW(main(), WM_CLOSE, 0, 0);
  // The second close arrives when a stop is already under way. The first request's reason and
  // delay must stand, and the message is shown again.
  PostMessageW(main(), WM_CLOSE, 0, 0);
  wintest::gf_pump();
  EXPECT_TRUE(g_stopping.load());
  EXPECT_EQ(g_exitReason.load(), ExitReason::UserClosedSim);
  EXPECT_EQ(gf_lastStopDelay(), 0);
  EXPECT_EQ(messageText(), "Close window button clicked, closing Kestrove ...");
  EXPECT_TRUE(IsWindow(main()));  // closing asks for a stop; it does not destroy the window
}

// The start-up must not run on the window's thread, which would then handle no messages until it
// was done. The body is replaced by one that reports the thread it runs on.
TEST_F(StatusWindowTest, StartMessageRunsTheStartUpOnItsOwnThread) {
  std::promise<std::thread::id> ran;
  gf_setStartUpBody([&ran](const RunServices&) { ran.set_value(std::this_thread::get_id()); });
  PostMessageW(main(), kStartMessage, 0, 0);
  wintest::gf_pump();
  std::future<std::thread::id> id = ran.get_future();
  // The wait has a limit and ends the test on failure, since get() would block for good if the
  // body were not called.
  ASSERT_EQ(id.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST_F(StatusWindowTest, OnlyTheEditTypedIntoShowsItsTextSelected) {
  // The window hands every edit an opaque light-blue text background; only the focused edit uses
  // it (its text shows selected), the others draw their text onto the white field.
  const HWND edit = lf_handle(g_lateralRange);
  const HWND other = lf_handle(g_autoRangeAboveHeight);
  // A disabled field cannot take the focus, so both are enabled whatever the automatic range says.
  for (const HWND h : {edit, other}) EnableWindow(h, TRUE);
  SetWindowTextW(edit, u"40");
  SetWindowTextW(other, u"40000");
  struct Case {
    const char* name;
    HWND focus;
    // The background mode each field's text must be drawn with; OPAQUE marks the field that has
    // the focus.
    int editMode, otherMode;
  };
  for (const Case& c :
       {Case{"no focus", nullptr, TRANSPARENT, TRANSPARENT}, Case{"radius typed into", edit, OPAQUE, TRANSPARENT},
        Case{"ah typed into", other, TRANSPARENT, OPAQUE}}) {
    SCOPED_TRACE(c.name);
    // The case without focus does not click, so it has to come first: the focus given by a later
    // case would stay for those after it.
    if (c.focus != nullptr) wintest::gf_click(c.focus);
    paint();
    for (const auto& [h, text, mode] :
         {std::tuple{edit, u"40", c.editMode}, std::tuple{other, u"40000", c.otherMode}}) {
      // Records that the text was drawn at all; without it a field that painted nothing would
      // pass, as the loop would compare no mode.
      bool sawText = false;
      for (const wintest::DrawOp& op : wintest::gf_lastPaint(h).ops)
        if (op.kind == wintest::DrawOp::Kind::text && op.text == text) {
          sawText = true;
          EXPECT_EQ(op.bkMode, mode);
          // The colour matters only here, since a transparent background does not use it.
          if (mode == OPAQUE) {
            EXPECT_EQ(op.bkColour, kLightBlue);
          }
        }
      EXPECT_TRUE(sawText);
    }
  }
}

// A stored position, the place the window is moved to, and the two texts expected in the saved
// settings after the exit.
struct ExitCase {
  const char* name;
  int storedX, storedY;  // the position before the run
  int movedX, movedY;    // where the user left the window
  std::string savedX, savedY;
};

class ExitMessageTest : public StatusWindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitMessageTest, SavesTheWindowPositionAndEndsTheLoop) {
  const ExitCase& c = GetParam();
  // The stored position is what the exit falls back on when the window's own coordinate is not
  // usable.
  g_mainWindowX.assign(c.storedX);
  g_mainWindowY.assign(c.storedY);
  wintest::gf_moveWindow(main(), c.movedX, c.movedY);
  PostMessageW(main(), kExitMessage, 0, 0);
  MSG msg{};
  // The limit of 1000 keeps a stream of messages without WM_QUIT from running the loop for ever;
  // the check below then fails instead.
  int dispatched = 0;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0 && dispatched++ < 1000) DispatchMessageW(&msg);
  // GetMessageW returns 0 for WM_QUIT but still fills in the message, so it can be examined after
  // the loop.
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(savedValue("MAIN_WINDOW_X"), c.savedX);
  EXPECT_EQ(savedValue("MAIN_WINDOW_Y"), c.savedY);
}

// The coordinates are judged one by one. With the window at -30000, 60 and 300, 20 stored, x stays
// 300 while y becomes 60; at -40000, 40000 both stored values stay.
INSTANTIATE_TEST_SUITE_P(Positions, ExitMessageTest,
                         ::testing::Values(ExitCase{"Moved", 400, 20, 123, 45, "123", "45"},
                                           ExitCase{"LeftEdgeLost", 300, 20, -30000, 60, "300", "60"},
                                           ExitCase{"FarOffScreen", 300, 50, -40000, 40000, "300", "50"}),
                         [](const ::testing::TestParamInfo<ExitCase>& c) { return std::string(c.param.name); });

// Opens the window from different stored positions. A coordinate that would put it out of reach is
// replaced by the default, 400 for x and 20 for y, without touching the other one.
TEST_F(StatusWindowTest, WindowOpensWhereItWasLeft) {
  struct Case {
    const char* name;
    int storedX, storedY;
    int openX, openY;
    int screenWidth = 1920, screenHeight = 1080;
  };
  // At x = -840 the window still shows 40 pixels, which makes it 880 wide, and one pixel less
  // brings the default. At the top, -20 is kept and -21 is not. On the 1024-pixel screen the
  // default x of 400 would not fit, so x becomes 1024 - 880 = 144.
  const Case cases[] = {
      {"where it was left", 123, 45, 123, 45},
      {"both at their limits", -30000, -30000, 400, 20},
      {"x at its limit", 30000, 77, 400, 77},
      {"far above the screen", 300, -5000, 300, 20},
      {"right of the screen", 5000, 300, 400, 300},
      {"below the screen", 300, 1070, 300, 20},
      {"40 pixels on the left edge", -840, 300, -840, 300},
      {"39 pixels on the left edge", -841, 300, 400, 300},
      {"caption half above the top", 300, -20, 300, -20},
      {"caption further above", 300, -21, 300, 20},
      {"a screen too small for the default", 2000, 2000, 144, 0, 1024, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_mainWindowX.setValue(c.storedX);
    g_mainWindowY.setValue(c.storedY);
    wintest::gf_resetAll();
    // Set before the window is created, because the opening position is judged against this size.
    wintest::gf_setScreenSize(c.screenWidth, c.screenHeight);
    // The handle belongs to the previous case's window and must not be taken for the new one.
    g_hwndMain = nullptr;
    const std::u16string title = gf_registerStatusWindowClass(nullptr);
    ASSERT_TRUE(initInstance(nullptr, title.c_str()));
    RECT rect{};
    GetWindowRect(main(), &rect);
    EXPECT_EQ(rect.left, c.openX);
    EXPECT_EQ(rect.top, c.openY);
    EXPECT_EQ(rect.right - rect.left, kWindowWidth);
    EXPECT_EQ(rect.bottom - rect.top, kWindowHeight);
    // A corrected position replaces the stored one: 1070 below the screen is saved as 20, so the
    // next start begins from a usable value.
    EXPECT_EQ(savedValue("MAIN_WINDOW_Y"), std::to_string(c.openY)) << "the position opened at is kept";
  }
}

}  // namespace
}  // namespace kvt::test
