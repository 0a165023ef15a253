// The controls of the status window: their creation from the settings, typing into every edit field
// with Enter, and a click on every check box and button.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/controls.h"
#include "app/status_services.h"
#include "core/text.h"
#include "app/status_layout.h"
#include "platform/window/font6x13.h"
#include "window_fixture.h"

namespace kvt::test {
namespace {

HWND lf_handle(const ParameterControl& control) { return gf_controlHandle(control); }

// Reads the text from the edit control itself, not from the parameter behind it, so a comparison
// shows what the user would see.
std::u16string lf_fieldText(const ParameterControl& control) { return wintest::gf_info(lf_handle(control)).text; }

// Types the text into an enabled field (as the start-up enables them) and presses Enter.
void lf_enter(const ParameterControl& control, std::string_view text) {
  // The fields are created disabled, and a disabled field takes neither typing nor Enter, so it
  // has to be enabled first. Clearing it makes the typed text replace the old content. With an
  // empty text only Enter arrives, which is how the tests submit an emptied field.
  const HWND edit = lf_handle(control);
  EnableWindow(edit, TRUE);
  SetWindowTextW(edit, u"");
  wintest::gf_type(edit, gf_u16(text));
  wintest::gf_pressEnter(edit);
  // Changes to controls are applied when the window's thread runs its messages, so without this
  // the caller could still read the state from before Enter.
  wintest::gf_pump();
}

// Compares the real child windows with the placement table. The table gives x, width and kind,
// while y comes from the parameter itself; heights and the check box size are fixed for each kind.
TEST_F(StatusWindowTest, CreatesEveryControlWhereItBelongs) {
  const std::vector<HWND> children = wintest::gf_children(main());
  // An equal count also catches a child window that has no placement, which the loop over the
  // placements would not notice.
  ASSERT_EQ(children.size(), gf_controlPlacements().size());
  RECT client{};
  GetClientRect(main(), &client);
  for (const ControlPlacement& p : gf_controlPlacements()) {
    const wintest::ControlInfo info = wintest::gf_info(lf_handle(*p.control));
    SCOPED_TRACE(p.key->name);
    EXPECT_EQ(info.id, p.control->controlId);
    EXPECT_EQ(info.rect.left, p.x);
    switch (p.kind) {
      case ControlKind::CheckBox:
        EXPECT_EQ(info.className, u"button");
        // The 12 pixel box sits 2 pixels below the row's y, so it covers y + 2 to y + 14 and is
        // centred beside an edit field, which covers y to y + 16.
        EXPECT_EQ(info.rect.top, p.control->y + 2);
        EXPECT_EQ(info.rect.right - info.rect.left, 12);
        EXPECT_EQ(info.rect.bottom - info.rect.top, 12);
        EXPECT_TRUE(info.enabled);
        // static_cast does not check the downcast; the CheckBox kind is what makes it valid. A
        // placement with the wrong kind would be undefined behaviour here, not a failed
        // expectation.
        EXPECT_EQ(info.checked, static_cast<BoolParameter*>(static_cast<CheckBoxParameter*>(p.control))->value());
        break;
      case ControlKind::Button:
        EXPECT_EQ(info.className, u"button");
        EXPECT_EQ(info.text, gf_u16(p.key->name));
        EXPECT_EQ(info.rect.bottom - info.rect.top, 20);
        // Buttons and edit fields start disabled and are enabled later, unlike the check boxes
        // above.
        EXPECT_FALSE(info.enabled);
        break;
      default:
        EXPECT_EQ(info.className, u"Edit");
        EXPECT_EQ(info.rect.top, p.control->y);
        EXPECT_EQ(info.rect.bottom - info.rect.top, 16);
        EXPECT_EQ(info.rect.right - info.rect.left, p.width);
        EXPECT_FALSE(info.enabled);
        break;
    }
    // Inside the client area (the install path field alone runs past it and is clipped).
    EXPECT_GE(info.rect.top, controlsRect.top);
    EXPECT_LE(info.rect.bottom, controlsRect.bottom);
    if (p.control != &g_allInstallPath) {
      EXPECT_LE(info.rect.right, client.right);
    }
  }
  // No two controls overlap.
  for (std::size_t i = 0; i < children.size(); ++i)
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      const RECT a = wintest::gf_info(children[i]).rect;
      const RECT b = wintest::gf_info(children[j]).rect;
      // The comparisons are strict because right and bottom lie just outside a rectangle: a
      // control ending at x = 100 and one starting at x = 100 touch but do not overlap.
      const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << wintest::gf_info(children[i]).id << " and " << wintest::gf_info(children[j]).id;
    }
}

TEST_F(StatusWindowTest, LabelsEndBeforeTheNextControlOnTheirRow) {
  // Every label ends clear of the control to its right on its row: at least a space's width before it.
  constexpr int kLabelGap = kSpaceAdvance;
  // The labels are not child windows but text drawn by the window, so their positions are taken
  // from the recorded drawing operations.
  const std::vector<wintest::DrawOp> ops = paint();
  for (const wintest::DrawOp& op : ops) {
    if (op.kind != wintest::DrawOp::Kind::text || op.from.y < controlsRect.top || op.from.y >= controlsRect.bottom)
      continue;
    // The recorded operation holds only the starting point, so the end is worked out from the
    // width of the text in the window's font.
    const int end = op.from.x + gf_textWidth(op.text);
    for (const ControlPlacement& p : gf_controlPlacements()) {
      const RECT r = wintest::gf_info(lf_handle(*p.control)).rect;
      // The text's y may lie up to 12 pixels above the control's top and as far down as its
      // bottom. For a field from 100 to 116 that means 88 to 116.
      const bool sameRow = r.top <= op.from.y + 12 && op.from.y <= r.bottom;
      // Controls that start left of the label are left out, since the label belongs after them.
      // One that starts at the same x is checked and fails, because the label would cover it.
      if (sameRow && r.left >= op.from.x) {
        EXPECT_LE(end + kLabelGap, r.left)
            << "label runs into a control: " << std::string(op.text.begin(), op.text.end());
      }
    }
  }
}

TEST_F(StatusWindowTest, SettingsReachTheirControls) {
  // Assigning changes only the stored value; the show call that follows is what passes it on to
  // the edit field. The two steps are needed for each of the three field types.
  g_lateralRange.assign(55);
  gf_showIntParameter(g_lateralRange);
  g_maxFitFl.assign(2.5f);
  gf_showFloatParameter(g_maxFitFl);
  g_blockCallsign.assign("KLM123");
  gf_showStringParameter(g_blockCallsign);
  // This one call covers value, check box and settings: the checks below find the box cleared and
  // LOG saved as false.
  gf_setBoolParameter(g_logKey, false);
  gf_enableControl(g_flushStaticButton, true);
  wintest::gf_pump();
  EXPECT_EQ(lf_fieldText(g_lateralRange), u"55");
  EXPECT_EQ(lf_fieldText(g_maxFitFl), u"2.5");
  EXPECT_EQ(lf_fieldText(g_blockCallsign), u"KLM123");
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_logKey)).checked);
  EXPECT_EQ(savedValue("LOG"), "false");
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_flushStaticButton)).enabled);
}

// A change from another thread touches no control there: the controls show it once the window's own
// thread has run its messages.
TEST_F(StatusWindowTest, ChangesFromAnotherThreadReachTheControlsThroughTheWindow) {
  // The state before the change is kept because it must still be on the controls after the thread
  // has ended.
  const std::u16string maxLiveText = lf_fieldText(g_maxLive);
  const bool logChecked = wintest::gf_info(lf_handle(g_logKey)).checked;
  std::thread other([] {
    g_maxLive.assign(25);
    gf_showIntParameter(g_maxLive);
    gf_enableControl(g_maxLive, true);
    g_logKey.assign(!g_logKey.value());
    g_logKey.setCheck();
    gf_enableControl(g_learnSoft, false);
  });
  // Joining first makes sure the thread has made its changes before anything is compared. This
  // thread has run no messages yet, so the four checks that follow must find the old state.
  other.join();
  EXPECT_EQ(lf_fieldText(g_maxLive), maxLiveText);
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_maxLive)).enabled);
  EXPECT_EQ(wintest::gf_info(lf_handle(g_logKey)).checked, logChecked);
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_learnSoft)).enabled);

  // Running the messages on the window's own thread applies the waiting text, check mark and
  // enabled states together.
  wintest::gf_pump();
  EXPECT_EQ(lf_fieldText(g_maxLive), u"25");
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_maxLive)).enabled);
  EXPECT_EQ(wintest::gf_info(lf_handle(g_logKey)).checked, !logChecked);
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_learnSoft)).enabled);
  EXPECT_EQ(wintest::gf_paintClippedVsFull(main()), 0) << "every change repainted where it shows";
}

// Counts the refresh requests on their way to the window's own sink.
class CountingRefresh : public ControlSink {
 public:
  // Shares ownership of the real sink, so that sink lives as long as this wrapper, whoever else
  // lets go of it.
  explicit CountingRefresh(std::shared_ptr<ControlSink> window) : m_window(std::move(window)) {}
  bool requestRefresh() override {
    // Counted before it is passed on, so a request is included even if the window's sink returns
    // false.
    ++requests;
    return m_window->requestRefresh();
  }
  // Atomic because a refresh can be requested from a thread other than the window's, as in the
  // test above.
  std::atomic<int> requests{0};

 private:
  std::shared_ptr<ControlSink> m_window;
};

// Changes are gathered until the window runs its messages. The test checks that many changes lead
// to one request, that intermediate states never remain, and that a later refresh does not write
// old values again.
TEST_F(StatusWindowTest, ChangesBeforeARefreshAreAppliedOnceAndTheLastStateWins) {
  // Puts a visible text into the field first, so that finding it empty later proves the clearing
  // was applied. The pump also leaves no refresh waiting when the counting starts.
  g_blockCallsign.assign("KLM1");
  gf_showStringParameter(g_blockCallsign);
  wintest::gf_pump();
  ASSERT_EQ(lf_fieldText(g_blockCallsign), u"KLM1");

  auto counting = std::make_shared<CountingRefresh>(gf_makeControlSink());
  // From here on requests pass through the counter and still reach the window, so the pumps below
  // work as before.
  gf_setControlSink(counting);
  for (const std::int32_t value : {5, 9, 12}) {
    g_maxLive.assign(value);
    gf_showIntParameter(g_maxLive);
  }
  for (const bool enabled : {true, false, true}) gf_enableControl(g_flushStaticButton, enabled);
  // Ends where it began, with the field disabled: the enabled state in between must leave no
  // trace.
  for (const bool enabled : {true, false}) gf_enableControl(g_maxLive, enabled);
  const bool week = g_week.value();
  // Goes to the opposite state, back, and to the opposite again, so the last state differs from
  // the box's present one whatever the setting was.
  for (const bool on : {!week, week, !week}) {
    g_week.assign(on);
    g_week.setCheck();
  }
  g_blockCallsign.assign("KLM2");
  gf_showStringParameter(g_blockCallsign);
  gf_clearEdit(g_blockCallsign);  // emptied after it was to show KLM2
  // The thirteen display changes above share one request: the first asks for a refresh and the
  // others join it while it is waiting.
  EXPECT_EQ(counting->requests.load(), 1);

  wintest::gf_pump();
  EXPECT_EQ(lf_fieldText(g_maxLive), u"12");
  EXPECT_FALSE(wintest::gf_info(lf_handle(g_maxLive)).enabled);
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_flushStaticButton)).enabled);
  EXPECT_EQ(wintest::gf_info(lf_handle(g_week)).checked, !week);
  EXPECT_EQ(lf_fieldText(g_blockCallsign), u"");

  // Applied once: what the window shows from now on is its own, until the next change.
  SetWindowTextW(lf_handle(g_maxLive), u"7");
  wintest::gf_pump();
  EXPECT_EQ(lf_fieldText(g_maxLive), u"7");
  // The earlier refresh has been carried out, so this change has to ask for a new one. It marks
  // only the enabled state; the parameter still holds 12, and writing the text as well would
  // replace the 7.
  gf_enableControl(g_maxLive, true);
  EXPECT_EQ(counting->requests.load(), 2);
  wintest::gf_pump();
  EXPECT_EQ(lf_fieldText(g_maxLive), u"7") << "a refresh writes only the fields marked for it";
  EXPECT_TRUE(wintest::gf_info(lf_handle(g_maxLive)).enabled);
}

// ---- number fields ----

struct NumberCase {
  // Becomes part of the test's name through the generator at the end of the list, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  IntEditParameter* key;
  // Assigned directly, without going through the field, so it is neither typed nor confirmed
  // before the case begins.
  std::int32_t before;
  const char* typed;
  std::int32_t after;
  std::optional<std::string> saved;  // value in parameters.xml afterwards; nullopt: not saved
  // An empty string means that no message is expected.
  std::string message;
};

class NumberFieldTest : public StatusWindowTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFieldTest, ValidatesClampsSavesAndConfirms) {
  // One entry is checked in four places: the value in force, the settings file, the message and
  // the field's text. The field is checked too because a refused or clamped entry must not stay in
  // it.
  const NumberCase& c = GetParam();
  c.key->assign(c.before);
  lf_enter(*c.key, c.typed);
  EXPECT_EQ(c.key->value(), c.after);
  EXPECT_EQ(savedValue(c.key->name), c.saved);
  EXPECT_EQ(messageText(), c.message);
  // The field always shows the value in force.
  EXPECT_EQ(lf_fieldText(*c.key), gf_u16(std::to_string(c.after)));
}

// The typed number is compared with the value in force before it is clamped. With 100 in force,
// 150 differs, is clamped to 100 and is confirmed and saved, whereas typing 40 over 40 changes
// nothing. Text without a number is reported as invalid, but a number too large for 32 bits is
// dropped without a message. An empty field gives 40 for LATERAL_RANGE and 0 for
// parking_percentage.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberFieldTest,
    ::testing::Values(
        NumberCase{"EmptyGivesDefault", &g_lateralRange, 55, "", 40, "40", "The new LATERAL_RANGE is 40"},
        NumberCase{"NumberPrefix", &g_lateralRange, 40, "12abc", 12, "12", "The new LATERAL_RANGE is 12"},
        NumberCase{"LeadingBlanks", &g_lateralRange, 40, "  30", 30, "30", "The new LATERAL_RANGE is 30"},
        NumberCase{"NotANumber", &g_lateralRange, 40, "abc", 40, std::nullopt, "invalid input: abc"},
        NumberCase{"AboveMaximum", &g_lateralRange, 40, "150", 100, "100", "The new LATERAL_RANGE is 100"},
        NumberCase{"AtMaximumTypedAbove", &g_lateralRange, 100, "150", 100, "100", "The new LATERAL_RANGE is 100"},
        NumberCase{"OutOfIntegerRange", &g_lateralRange, 40, "99999999999", 40, std::nullopt, ""},
        NumberCase{"Same", &g_lateralRange, 40, "40", 40, std::nullopt, "Same LATERAL_RANGE value 40, no changes made"},
        NumberCase{"MatchingBelowMinimum", &g_matchingDepth, 4, "0", 1, "1", "The new MATCHING_DEPTH is 1"},
        NumberCase{"AutoRangeHeight", &g_autoRangeAboveHeight, 40000, "20000", 20000, "20000",
                   "The new AUTO_RANGE_ABOVE_HEIGHT is 20000"},
        NumberCase{"AutoRangeHeightBelow", &g_autoRangeAboveHeight, 40000, "100", 18000, "18000",
                   "The new AUTO_RANGE_ABOVE_HEIGHT is 18000"},
        NumberCase{"CustomMaxPark", &g_customMaxPark, -1, "120", 120, "120", "The new CUSTOM_MAX_PARK is 120"},
        NumberCase{"MaxLiveNegative", &g_maxLive, 50, "-7", -1, "-1", "The new MAX_LIVE is -1"},
        NumberCase{"AirportRange", &g_airportRange, 20, "5", 8, "8", "The new AIRPORT_RANGE is 8"},
        NumberCase{"AirportHeight", &g_airportHeight, 18000, "+50000", 45000, "45000",
                   "The new AIRPORT_HEIGHT is 45000"},
        NumberCase{"TwoSigns", &g_maxLive, 50, "+-5", 50, std::nullopt, "invalid input: +-5"},
        NumberCase{"ParkingPercentageNotSaved", &g_parkingPercentage, 30, "45", 45, std::nullopt,
                   "The new parking_percentage is 45"},
        NumberCase{"ParkingPercentageEmptyIsZero", &g_parkingPercentage, 30, "", 0, std::nullopt,
                   "The new parking_percentage is 0"}),
    [](const ::testing::TestParamInfo<NumberCase>& c) { return std::string(c.param.name); });

TEST_F(StatusWindowTest, NumberFieldsRequestWhatTheirValueNeeds) {
  lf_enter(g_lateralRange, "25");
  // One entry updates the range in both units: 25 nautical miles are 25 * 1852 = 46300 metres.
  EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), 25.0);
  EXPECT_EQ(g_lateralRangeMetres.load(), 25 * 1852);
  EXPECT_TRUE(g_parameterChanged.load());

  // Lowering the matching depth forgets nothing; raising it makes the misses worth another try.
  g_matchingDepth.assign(4);
  lf_enter(g_matchingDepth, "2");
  EXPECT_FALSE(g_forgetNoMatchRequest.load());
  // The comparison is with the 2 now in force, not with the 4 from before, so 3 counts as raising
  // the depth.
  lf_enter(g_matchingDepth, "3");
  EXPECT_TRUE(g_forgetNoMatchRequest.load());

  // MAX_LIVE is applied by the main loop, which owns the live aircraft.
  lf_enter(g_maxLive, "50");
  // Reads the request and clears it in one step, so the same check after the second entry cannot
  // pass on this one's request.
  EXPECT_TRUE(g_applyMaxLiveRequest.exchange(false));
  EXPECT_EQ(g_userMaxLive.load(), 50);
  g_parkingActive = true;
  // The entries above have already set this flag; clearing it lets the last check show that the 60
  // sets it again.
  g_parameterChanged = false;
  lf_enter(g_maxLive, "60");
  EXPECT_TRUE(g_applyMaxLiveRequest.load());
  EXPECT_EQ(g_userMaxLive.load(), 50);  // a park airport's own limit is not the general one
  EXPECT_TRUE(g_parameterChanged.load());
}

TEST_F(StatusWindowTest, ParkingFieldsTellWhenTheParkingResponds) {
  // Without an active park airport nothing is announced.
  lf_enter(g_customMaxPark, "100");
  EXPECT_EQ(messageText(), "The new CUSTOM_MAX_PARK is 100");
  EXPECT_FALSE(g_parkingRenewal.load());

  struct Case {
    int seconds;
    std::string message;
  };
  // The parking responds on a cycle of 15 seconds, and the wait is 15 - seconds % 15: 14 gives 1,
  // 15 gives a full 15, and 31 gives 14. The first case also covers the singular "second".
  g_parkingActive = true;
  for (const Case& c :
       {Case{14, "Kestrove will respond in 1 second ..."}, Case{15, "Kestrove will respond in 15 seconds ..."},
        Case{31, "Kestrove will respond in 14 seconds ..."}}) {
    g_seconds = c.seconds;
    g_parkingRenewal = false;
    // The seconds serve as the percentage too, which gives each case a value different from the
    // one before. A repeated value would count as no change.
    lf_enter(g_parkingPercentage, std::to_string(c.seconds));
    EXPECT_EQ(messageText(), c.message);
    EXPECT_TRUE(g_parkingRenewal.load());
  }
  // With initial loading only, 90 typed over 100 asks for no renewal, and the message text stays
  // empty even though a park airport is active.
  g_initialLoadOnly.assign(true);
  g_parkingRenewal = false;
  lf_enter(g_customMaxPark, "90");
  EXPECT_EQ(messageText(), "");
  EXPECT_FALSE(g_parkingRenewal.load());
}

TEST_F(StatusWindowTest, MaxFitIsKeptInHalfHours) {
  struct Case {
    const char* typed;
    float shown;
    std::string maxFit;
    std::string confirmation;  // shown before the parking's response time
  };
  // Only while a park airport is active.
  lf_enter(g_maxFitFl, "2.3");
  EXPECT_FLOAT_EQ(g_maxFitFl.value(), 24.0f);
  EXPECT_EQ(savedValue("MAX_FIT"), std::nullopt);

  g_parkingActive = true;
  // The value is kept in steps of half an hour from 0.5 to 24, and MAX_FIT is saved as the step's
  // number counted from zero, 2 * hours - 1: 2.5 gives 4, 0.5 gives 0 and 24 gives 47. The rows
  // build on each other: the empty entry counts as a change because 1.5 is in force, and the 24
  // after it is then the same value. "nan" is refused although it can be read as a floating-point
  // number.
  const Case cases[] = {{"2.3", 2.5f, "4", "The new MAX_FIT_FL is 2.5"},
                        {"0.1", 0.5f, "0", "The new MAX_FIT_FL is 0.5"},
                        {"30", 24.0f, "47", "The new MAX_FIT_FL is 24.0"},
                        {"1.25", 1.5f, "2", "The new MAX_FIT_FL is 1.5"},
                        {"", 24.0f, "47", "The new MAX_FIT_FL is 24.0"},
                        {"24", 24.0f, "47", "Same MAX_FIT_FL value 24, no changes made"},
                        {"abc", 24.0f, "47", ""},
                        {"nan", 24.0f, "47", ""},
                        {"+-1", 24.0f, "47", ""}};
  for (const Case& c : cases) {
    // Drops the messages of the previous row, since the whole list shown is compared below,
    // including its order.
    m_ui->clear();
    lf_enter(g_maxFitFl, c.typed);
    EXPECT_FLOAT_EQ(g_maxFitFl.value(), c.shown) << c.typed;
    EXPECT_EQ(savedValue("MAX_FIT"), c.maxFit) << c.typed;
    // rfind with position 0 is a test for a prefix. Only an accepted change is followed by the
    // response time; "Same" and refused entries are not.
    const bool set = c.confirmation.rfind("The new", 0) == 0;
    std::vector<std::string> expected;
    if (!c.confirmation.empty()) expected.push_back(c.confirmation);
    // The clock is not moved in this test, so the wait is the full 15 seconds each time.
    if (set) expected.push_back("Kestrove will respond in 15 seconds ...");
    EXPECT_EQ(shown(), expected) << c.typed;
    EXPECT_EQ(lf_fieldText(g_maxFitFl), gf_u16(gf_formatNumber(c.shown))) << c.typed;
  }
}

// ---- text fields ----

TEST_F(StatusWindowTest, BlockedCallsign) {
  struct Case {
    const char* typed;
    std::string stored;
    std::string message;
    bool unblockEnabled;
    bool request;
  };
  // The rows run in order on one field, each starting from the callsign the row before left. Three
  // and nine characters are refused, and the refusal repeats the text as typed. An accepted
  // callsign is stored in capitals. Emptying the field asks for the block to be lifted, but
  // emptying it again does nothing.
  const Case cases[] = {
      {"ab1", "", "callsign \"ab1\" is not valid", false, false},
      {"abcdefghi", "", "callsign \"abcdefghi\" is not valid", false, false},
      {"klm123", "KLM123", "live aircraft with callsign \"KLM123\" will be blocked", true, true},
      {"KLM123", "KLM123", "callsign \"KLM123\" was already set ...", true, false},
      {"", "", "no more blocking of live aircraft \"KLM123\"", false, true},
      {"", "", "", false, false},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the flag tells whether this entry made a request; setting the same
    // callsign again must not.
    g_blockCallsignRequest = false;
    lf_enter(g_blockCallsign, c.typed);
    EXPECT_EQ(g_blockCallsign.value(), c.stored) << c.typed;
    EXPECT_EQ(messageText(), c.message) << c.typed;
    EXPECT_EQ(lf_fieldText(g_blockCallsign), gf_u16(c.stored)) << c.typed;
    EXPECT_EQ(wintest::gf_info(lf_handle(g_unblockButton)).enabled, c.unblockEnabled) << c.typed;
    EXPECT_EQ(g_blockCallsignRequest.load(), c.request) << c.typed;
  }
  // Unlike an emptied destination, an emptied callsign is saved, so the block does not return from
  // the settings file.
  EXPECT_EQ(savedValue("BLOCK_CALLSIGN"), "");
}

TEST_F(StatusWindowTest, ObjectIdLookup) {
  // Blanks around the callsign are removed and the letters are made capitals, both in the value
  // and in the field.
  lf_enter(g_callsign2ObjectId, " klm123 ");
  EXPECT_EQ(g_callsign2ObjectId.value(), "KLM123");
  EXPECT_EQ(lf_fieldText(g_callsign2ObjectId), u"KLM123");
  // Cleared while it is read, so the check after the empty entry shows that an empty callsign
  // starts no search.
  EXPECT_TRUE(g_findCallsignRequest.exchange(false));
  EXPECT_EQ(savedValue("CALLSIGN_2_OBJECTID"), std::nullopt);
  lf_enter(g_callsign2ObjectId, "");
  EXPECT_EQ(g_callsign2ObjectId.value(), "");
  EXPECT_FALSE(g_findCallsignRequest.load());
}

TEST_F(StatusWindowTest, Destination) {
  g_airports = {Airport{"EGLL", "LHR", 51.47, -0.45, 83}, Airport{"EHAM", "AMS", 52.31, 4.76, -11}};
  // Puts the list in order of airport code, whatever order the entries above are written in.
  std::sort(g_airports.begin(), g_airports.end(), [](const Airport& a, const Airport& b) { return a.code < b.code; });
  // The button is created disabled. Enabling it here makes it visible that refused entries leave
  // it alone and that a new destination disables it.
  EnableWindow(lf_handle(g_reReadButton), TRUE);
  struct Case {
    const char* typed;
    std::string value;
    std::string message;
    bool request;
    bool reReadEnabled;
  };
  // The order matters: the repeated EHAM needs the one before it, and the empty entry needs a
  // destination to remove. A code of the wrong length is reported as typed, while an unknown one
  // is reported in capitals. Only a new destination makes a request.
  const Case cases[] = {
      {"EHA", "", "destination \"EHA\" is not valid", false, true},
      {"zzzz", "", "destination \"ZZZZ\" is unknown ...", false, true},
      {"eham", "EHAM", "New destination: EHAM", true, false},
      {"EHAM", "EHAM", "destination \"EHAM\" was already set ...", false, false},
      {"", "", "destination set to empty", false, true},
  };
  for (const Case& c : cases) {
    g_destinationRequest = false;
    lf_enter(g_destination, c.typed);
    EXPECT_EQ(g_destination.value(), c.value) << c.typed;
    EXPECT_EQ(messageText(), c.message) << c.typed;
    EXPECT_EQ(g_destinationRequest.load(), c.request) << c.typed;
    EXPECT_EQ(wintest::gf_info(lf_handle(g_reReadButton)).enabled, c.reReadEnabled) << c.typed;
  }
  // The last row emptied the field, yet the code and the latitude in use are still those of EHAM:
  // emptying clears the field's value and not these.
  EXPECT_EQ(g_destinationCode.value(), "EHAM");
  EXPECT_DOUBLE_EQ(g_destinationLatitude.load(), 52.31);
  // An emptied destination is not saved: the file keeps the last one.
  EXPECT_EQ(savedValue("DESTINATION"), "EHAM");
}

TEST_F(StatusWindowTest, InstallPath) {
  namespace fs = std::filesystem;
  const fs::path sim = m_folder / "sim";
  fs::create_directories(sim / "Community");
  fs::create_directories(m_folder / "other");
  struct Case {
    std::string typed;
    bool msfs2020;
    std::string stored2020;
    std::string stored2024;
    std::string message;
    bool restart;
  };
  // A path to Community is stored as the folder above it, and that folder may also be typed
  // itself. A slash after Community makes the path refused. The stored paths carry over from row
  // to row, so the last row must fill the 2024 path and leave the 2020 one as it was.
  const Case cases[] = {
      {(m_folder / "missing").string(), true, "", "",
       "This install path does not exist: " + (m_folder / "missing").string(), false},
      {(m_folder / "other").string(), true, "", "", "This path exists but is not a path to Community ...", false},
      {(sim / "Community").string() + "/", true, "", "", "This path exists but is not a path to Community ...", false},
      {(sim / "Community").string(), true, sim.string(), "", "Community path found, Kestrove will restart ...", true},
      {sim.string(), false, sim.string(), sim.string(), "Community path found, Kestrove will restart ...", true},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so the size and the first entry belong to this path alone.
    m_stops.clear();
    // Selects which of the two install paths the entry is stored in.
    g_msfs2020.assign(c.msfs2020);
    gf_showError("an old error");
    lf_enter(g_allInstallPath, c.typed);
    EXPECT_EQ(errorText(), "") << c.typed;  // a newly typed path clears the error
    EXPECT_EQ(g_msfsInstallPath.value(), c.stored2020) << c.typed;
    EXPECT_EQ(g_msfs2024InstallPath.value(), c.stored2024) << c.typed;
    EXPECT_EQ(messageText(), c.message) << c.typed;
    // Stops the test on a wrong count, because the first entry is read just below and would not
    // exist in an empty list.
    ASSERT_EQ(m_stops.size(), c.restart ? 1u : 0u) << c.typed;
    if (c.restart) {
      EXPECT_EQ(m_stops[0].reason, ExitReason::RestartIpp);
      EXPECT_EQ(m_stops[0].delay, 3);
    }
  }
  EXPECT_EQ(savedValue("MSFS_INSTALL_PATH"), sim.string());
}

TEST_F(StatusWindowTest, EditsPassOtherMessagesToTheField) {
  // Typing goes through the field's own procedure to the built-in edit; only Enter is taken.
  const HWND edit = lf_handle(g_airportRange);
  EnableWindow(edit, TRUE);
  wintest::gf_type(edit, u"12");
  EXPECT_EQ(lf_fieldText(g_airportRange), u"12");
  EXPECT_EQ(g_airportRange.value(), 20);
  wintest::gf_pressEnter(edit);
  EXPECT_EQ(g_airportRange.value(), 12);
  // A disabled field takes nothing.
  EnableWindow(edit, FALSE);
  // 9 is a value the field would accept, its minimum being 8, so an entry that got through would
  // change the 12.
  wintest::gf_type(edit, u"9");
  wintest::gf_pressEnter(edit);
  EXPECT_EQ(g_airportRange.value(), 12);
}

}  // namespace
}  // namespace kvt::test
