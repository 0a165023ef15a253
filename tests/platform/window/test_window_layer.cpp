// Windows, messages and controls of the window layer, driven headless on the test's thread.
#include "window_fixture.h"

#include <algorithm>

namespace kvt::testing_window {
namespace {

using namespace wintest;

// The window tests build a top-level window, drive it with API calls or simulated input, and
// compare the outcome with what the window reports and with g_seen, the shared record of messages
// that reached the recording procedure. A test sets g_hook to answer chosen messages itself;
// std::nullopt leaves a message to the usual handling. Creation and the first paint leave entries
// too, so tests that count messages pump and clear g_seen first where those would disturb the
// count. ControlsTest adds a check box, a push button and an edit, and SubclassTest extends it for
// typed text.
constexpr int kBoxId = 32790;
constexpr int kEditId = 32819;
constexpr int kButtonId = 32838;
constexpr DWORD kCheckBoxStyle = WS_CHILD | WS_VISIBLE | BS_CHECKBOX;
constexpr DWORD kPushStyle = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;

// The string is built from the returned count, so an empty text gives an empty string. The buffer
// also holds the final 0, which limits the result to 511 characters.
std::u16string lf_text(HWND h) {
  char16_t buffer[512];
  int n = GetWindowTextW(h, buffer, 512);
  return std::u16string(buffer, static_cast<std::size_t>(n));
}

// Copies the WM_COMMAND entries out of g_seen in arrival order. The result covers what came since
// the last clear, so callers clear g_seen just before the action they count.
std::vector<MSG> lf_commands() {
  std::vector<MSG> out;
  for (const MSG& m : g_seen)
    if (m.message == WM_COMMAND) out.push_back(m);
  return out;
}

// ---- Creation ----

using CreationTest = WindowTest;

TEST_F(CreationTest, CreateMessageArrivesInsideCreationWithItsParametersAndChildrenWork) {
  int marker = 0;
  HWND seenInCreate = nullptr;
  CREATESTRUCTW seen;
  HWND boxInCreate = nullptr;
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // seenInCreate is set before any child is made, so a WM_CREATE that arrives during the
    // children's creation falls through here instead of making children again.
    if (m != WM_CREATE || seenInCreate) return std::nullopt;
    seenInCreate = h;
    // The structure is copied because the pointer in lParam serves only while the message is
    // handled, and the checks run after creation. The copy is shallow: lpszName stays the pointer
    // that came with the message.
    seen = *reinterpret_cast<CREATESTRUCTW*>(l);
    // Children are made while the parent is still being created.
    makeChild(h, u"button", kCheckBoxStyle, kBoxId, RECT{5, 121, 17, 133});
    makeChild(h, u"Edit", kEditStyle, kEditId, RECT{217, 231, 251, 247});
    // The lookup happens before CreateWindowExW has returned, which shows that a child can be
    // found by id while its parent is still being created.
    boxInCreate = GetDlgItem(h, kBoxId);
    return 0;
  };
  // The address of marker is the creation parameter and must come back unchanged as
  // lpCreateParams. Position and size are those of the outer window, caption included.
  HWND top = CreateWindowExW(0, kRecordingClass, u"Kestrove", WS_CAPTION | WS_SYSMENU, 400, 20, 880, 516, nullptr,
                             nullptr, GetModuleHandleW(nullptr), &marker);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(seenInCreate, top);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front().message, WM_CREATE) << "WM_CREATE is the first message of a window";
  EXPECT_EQ(seen.lpCreateParams, &marker);
  EXPECT_EQ(seen.hwndParent, nullptr);
  EXPECT_EQ(seen.x, 400);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.cx, 880);
  EXPECT_EQ(seen.cy, 516);
  EXPECT_EQ(std::u16string(seen.lpszName), u"Kestrove");
  ASSERT_NE(boxInCreate, nullptr);
  EXPECT_EQ(GetDlgItem(top, kBoxId), boxInCreate);
  EXPECT_EQ(gf_info(GetDlgItem(top, kEditId)).className, u"Edit");
  EXPECT_EQ(gf_children(top).size(), 2u);
}

TEST_F(CreationTest, AnsweringCreateWithMinusOneFailsTheCreation) {
  g_hook = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // An answer of -1 to WM_CREATE refuses the window, and CreateWindowExW must then return null.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  HWND top = CreateWindowExW(0, kRecordingClass, u"", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(top, nullptr);
  ASSERT_FALSE(g_seen.empty());
  // The caller got no handle, so the one recorded with the first message is used to show that the
  // refused window is gone. WM_DESTROY still has to come last.
  EXPECT_FALSE(IsWindow(g_seen.front().hwnd));
  EXPECT_EQ(g_seen.back().message, WM_DESTROY);
}

TEST_F(CreationTest, ClassesAreFoundIgnoringCaseAndRegisteredOnce) {
  HWND top = makeTop();
  // The names cover the two built-in control classes and the recording class, each in a spelling
  // that may differ from the registered one.
  for (const char16_t* name : {u"button", u"BUTTON", u"Button", u"edit", u"EDIT", u"kvtrecording"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    EXPECT_NE(CreateWindowExW(0, name, u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr), nullptr);
  }
  // No such class is registered in this layer, so this is the unknown-name case: creation returns
  // null rather than falling back to another class.
  EXPECT_EQ(CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr), nullptr);
  WNDCLASSEXW again;
  again.lpfnWndProc = &gf_recordingProc;
  again.lpszClassName = u"KVTRECORDING";
  EXPECT_EQ(RegisterClassExW(&again), 0) << "a class name is taken once, in any case";
}

TEST_F(CreationTest, DestroyTellsTheWindowThenItsChildrenAndForgetsTheirHandles) {
  HWND top = makeTop();
  HWND child = makeChild(top, kRecordingClass, WS_CHILD | WS_VISIBLE, 7, RECT{0, 0, 10, 10});
  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // The creation messages were cleared above, so exactly two entries remain: the parent's
  // WM_DESTROY first, then the child's.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].hwnd, top);
  EXPECT_EQ(g_seen[0].message, WM_DESTROY);
  EXPECT_EQ(g_seen[1].hwnd, child);
  // Calls on a dead handle must fail with FALSE. Other threads may still hold such a handle after
  // the window is gone.
  for (HWND h : {top, child}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageW(h, WM_APP + 1, 0, 0));
    EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
    EXPECT_FALSE(EnableWindow(h, FALSE));
  }
}

TEST_F(CreationTest, CloseGoesToTheProcedureAndOnlyTheDefaultDestroys) {
  HWND top = makeTop();
  g_hook = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CLOSE) return 0;  // the program turns it into a stop request
    return std::nullopt;
  };
  PostMessageW(top, WM_CLOSE, 0, 0);
  gf_pump();
  EXPECT_EQ(gf_seenOf(top, WM_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(top));
  // Without the hook the same message reaches the default handling, which does destroy the window.
  g_hook = nullptr;
  PostMessageW(top, WM_CLOSE, 0, 0);
  gf_pump();
  EXPECT_FALSE(IsWindow(top));
}

// ---- Buttons ----

struct ControlsTest : WindowTest {
  // SetUp makes these handles anew for each test; the three controls are children of top.
  HWND top = nullptr;
  HWND box = nullptr;
  HWND push = nullptr;
  HWND edit = nullptr;

  // The base fixture has to be set up before any window is made. Pumping delivers the first
  // paints, and clearing g_seen afterwards lets a test count from zero.
  void SetUp() override {
    WindowTest::SetUp();
    top = makeTop(880, 516);
    box = makeChild(top, u"button", kCheckBoxStyle, kBoxId, RECT{5, 121, 17, 133});
    push = makeChild(top, u"button", kPushStyle, kButtonId, RECT{758, 341, 848, 361}, u"Re-read");
    edit = makeChild(top, u"Edit", kEditStyle, kEditId, RECT{217, 231, 251, 247});
    gf_pump();
    g_seen.clear();
  }
};

TEST_F(ControlsTest, CheckBoxClickReachesTheParentAsCommandAndDoesNotToggle) {
  // Both starting marks are tried, so an unwanted toggle would show in either direction.
  for (UINT state : {BST_UNCHECKED, BST_CHECKED}) {
    CheckDlgButton(top, kBoxId, state);
    g_seen.clear();
    ASSERT_TRUE(gf_click(box));
    std::vector<MSG> commands = lf_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, top);
    // WM_COMMAND packs the control's id into the low word of wParam and the notification code into
    // the high word; lParam carries the control's handle.
    EXPECT_EQ(LOWORD(commands[0].wParam), kBoxId);
    EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), state) << "a plain check box leaves the mark to its parent";
  }
}

TEST_F(ControlsTest, ParentTogglingOnCommandFlipsTheMark) {
  g_hook = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_COMMAND) return std::nullopt;
    int id = LOWORD(w);
    // The parent reads the mark and writes its opposite, so the first click gives checked and the
    // second unchecked. A button that also toggled itself would cancel this out.
    CheckDlgButton(h, id, IsDlgButtonChecked(h, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    return 0;
  };
  gf_click(box);
  EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), BST_CHECKED);
  gf_click(box);
  EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, PushButtonAndHitTestingReachTheRightControl) {
  // Points are in the parent's client area. The push button spans x 758 to 848 and y 341 to 361,
  // so (760, 345) hits it; the check box spans 5 to 17 and 121 to 133, so (10, 126) hits that.
  ASSERT_TRUE(gf_clickAt(top, 760, 345));  // inside the push button
  ASSERT_TRUE(gf_clickAt(top, 10, 126));   // inside the check box
  ASSERT_TRUE(gf_clickAt(top, 300, 20));   // no control: the window itself
  std::vector<MSG> commands = lf_commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(LOWORD(commands[0].wParam), kButtonId);
  EXPECT_EQ(LOWORD(commands[1].wParam), kBoxId);
  // Clicks on the controls go to the controls, so the parent sees a button-up only from the third
  // click.
  EXPECT_EQ(gf_seenOf(top, WM_LBUTTONUP).size(), 1u);
}

TEST_F(ControlsTest, ReleaseOutsideTheButtonIsNoClick) {
  SendMessageW(push, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  // Coordinates are relative to the button, which is 90 wide, so x = 200 lies outside. This
  // release also ends the press, which is why the next one, though inside, has nothing to
  // complete.
  SendMessageW(push, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  SendMessageW(push, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // no press before it any more
  SendMessageW(push, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  // The cast packs -1 into the low word as 0xFFFF. Read as a signed coordinate it is one pixel
  // left of the button, so this release is outside too.
  SendMessageW(push, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-1), 5));
  EXPECT_TRUE(lf_commands().empty());
}

TEST_F(ControlsTest, DisabledControlsIgnoreClicksAndKeys) {
  struct Case {
    const char* name;
    // A pointer to member lets the table name a control, and this->* fetches the handle from the
    // running fixture.
    HWND ControlsTest::*control;
  };
  for (Case c : {Case{"check box", &ControlsTest::box}, Case{"push button", &ControlsTest::push},
                 Case{"edit", &ControlsTest::edit}}) {
    SCOPED_TRACE(c.name);
    HWND h = this->*c.control;
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // worked: FALSE the first time, TRUE the second.
    EXPECT_FALSE(EnableWindow(h, FALSE)) << "was enabled";
    EXPECT_TRUE(EnableWindow(h, FALSE)) << "was disabled";
    EXPECT_FALSE(IsWindowEnabled(h));
    g_seen.clear();
    RECT r = gf_info(h).rect;
    EXPECT_FALSE(gf_click(h));
    // The second click goes through the parent's hit testing, one pixel inside the control's
    // corner, so both ways of clicking are covered.
    EXPECT_FALSE(gf_clickAt(top, r.left + 1, r.top + 1));
    // Even input that reaches the procedure directly does nothing.
    SendMessageW(h, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    SendMessageW(h, WM_CHAR, u'7', 0);
    gf_type(h, u"12");
    EXPECT_TRUE(lf_commands().empty());
    EXPECT_FALSE(gf_info(h).focused);
    EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), BST_UNCHECKED);
    EXPECT_EQ(lf_text(edit), u"");
    // Enabling the control again keeps the cases independent and lets the final click on the check
    // box count.
    EnableWindow(h, TRUE);
  }
  EXPECT_TRUE(gf_click(box));
  EXPECT_EQ(lf_commands().size(), 1u);
}

TEST_F(ControlsTest, ChecksAndTextsAreReadBack) {
  EXPECT_TRUE(CheckDlgButton(top, kBoxId, BST_CHECKED));
  EXPECT_TRUE(gf_info(box).checked);
  // The message and the dialog functions must work on one and the same mark: it is set by one
  // route and read by the other.
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), BST_UNCHECKED);
  // No control has id 4711. Setting its mark fails, and reading it gives the unchecked value
  // rather than an error.
  EXPECT_FALSE(CheckDlgButton(top, 4711, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(top, 4711), BST_UNCHECKED);

  EXPECT_EQ(lf_text(push), u"Re-read");
  SetWindowTextW(edit, u"C:/Games/Community");
  EXPECT_EQ(GetWindowTextLengthW(edit), 18);
  char16_t small[8];
  // Of the 8 places one goes to the final 0, so 7 of the 18 characters fit: "C:/Game".
  EXPECT_EQ(GetWindowTextW(edit, small, 8), 7) << "cut to the buffer, with room for the final 0";
  EXPECT_EQ(std::u16string(small), u"C:/Game");
  // With a size of 0 there is not even room for the final 0, and the count is 0.
  EXPECT_EQ(GetWindowTextW(edit, small, 0), 0);
  // A null text empties the edit, just as an empty string would.
  SetWindowTextW(edit, nullptr);
  EXPECT_EQ(lf_text(edit), u"");
}

// ---- Edits ----

struct SubclassTest : ControlsTest {
  // A window procedure is a plain function pointer and cannot carry the fixture, so what it
  // records and the procedure it forwards to are static. They outlive a test, hence the reset in
  // SetUp.
  static inline std::vector<char16_t> s_chars;
  static inline std::vector<std::u16string> s_enterTexts;
  static inline WNDPROC s_previous = nullptr;

  // Records each character, then keeps Enter for itself after noting the text at that moment.
  // Everything else goes on to s_previous, which must be set before a message arrives here;
  // without that forwarding the edit would neither store text nor paint.
  static LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CHAR) s_chars.push_back(static_cast<char16_t>(w));
    if (m == WM_CHAR && w == 13) {
      s_enterTexts.push_back(lf_text(h));
      return 0;
    }
    return CallWindowProcW(s_previous, h, m, w, l);
  }

  void SetUp() override {
    ControlsTest::SetUp();
    s_chars.clear();
    s_enterTexts.clear();
    s_previous = nullptr;
  }
};

TEST_F(SubclassTest, TypedCharactersAndEnterReachTheSubclassedEdit) {
  // Read before the swap, so that the value SetWindowLongPtrW returns can be compared with it.
  auto builtIn = GetWindowLongPtrW(edit, GWLP_WNDPROC);
  s_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassTest::subclassProc)));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(s_previous), builtIn) << "the previous procedure is the built-in one";
  gf_type(edit, u"12");
  gf_pressEnter(edit);
  // Enter arrives as character 13 after the two digits. The subclass swallows it, so the text
  // stays "12".
  EXPECT_EQ(s_chars, (std::vector<char16_t>{u'1', u'2', 13}));
  ASSERT_EQ(s_enterTexts.size(), 1u);
  EXPECT_EQ(s_enterTexts[0], u"12");
  EXPECT_EQ(lf_text(edit), u"12");
}

TEST_F(SubclassTest, BuiltInEditKeepsOneLineOfText) {
  struct Case {
    std::u16string typed;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"eham", u"eham"},
      {u"ab\bc", u"ac"},         // backspace takes the last character
      {u"\b\bx", u"x"},          // at the start it does nothing
      {u"a\rb\nc\td", u"abcd"},  // Enter and other control characters are not text
      {u"Z\u00fcrich", u"Z\u00fcrich"},
      {u"x\U0001F600\b", u"x"},  // a surrogate pair goes as one character
  };
  for (const Case& c : cases) {
    // Each case starts from an empty edit; otherwise the text of the previous one would be in
    // front.
    SetWindowTextW(edit, u"");
    gf_type(edit, c.typed);
    EXPECT_EQ(lf_text(edit), c.expected);
  }
}

TEST_F(SubclassTest, ClickGivesTheEditTheFocusAndDisablingTakesIt) {
  EXPECT_TRUE(gf_click(edit));
  EXPECT_TRUE(gf_info(edit).focused);
  EXPECT_TRUE(lf_commands().empty()) << "an edit sends no notifications";
  // A disabled control cannot take keys, so it must give up the focus as well.
  EnableWindow(edit, FALSE);
  EXPECT_FALSE(gf_info(edit).focused);
}

// ---- Messages ----

using MessageTest = WindowTest;

TEST_F(MessageTest, PostedMessagesComeFirstThenQuitThenPaint) {
  HWND top = makeTop();
  gf_pump();
  // The paint is requested before anything is posted and still has to come out last: the order is
  // WM_APP + 1, WM_APP + 2, quit, paint.
  InvalidateRect(top, nullptr, TRUE);
  PostMessageW(top, WM_APP + 1, 1, 0);
  PostMessageW(top, WM_APP + 2, 2, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_APP + 1);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_APP + 2);
  EXPECT_EQ(msg.wParam, 2u);
  PostQuitMessage(0);
  // GetMessageW returns 0 for WM_QUIT, which is what ends a message loop. The quit is used up by
  // this call, so the next one can deliver the waiting paint.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, top);
  // With no accelerator table nothing is translated, and the result 0 tells a loop to go on and
  // dispatch the message.
  EXPECT_EQ(TranslateAcceleratorW(top, nullptr, &msg), 0);
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  EXPECT_EQ(gf_seenOf(top, WM_PAINT).size(), 2u) << "the paint after creation and this one";
}

TEST_F(MessageTest, QuitCodeIsReturnedInWParamAndPumpLeavesItForTheLoop) {
  makeTop();
  PostQuitMessage(3);
  // The pump must stop at the quit without using it up, or the loop after it would never see code
  // 3.
  gf_pump();
  MSG msg;
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageTest, OnlyOnePaintForManyInvalidationsAndNoneWhenNothingChanged) {
  HWND top = makeTop();
  gf_pump();
  g_seen.clear();
  for (int i = 0; i < 10; ++i) {
    // The rectangles run from (0, 0, 5, 5) to (9, 9, 14, 14), so the box around them ends at 14.
    RECT r{i, i, i + 5, i + 5};
    InvalidateRect(top, &r, TRUE);
  }
  gf_pump();
  // A second pump would reveal a paint left over from the ten calls.
  gf_pump();
  EXPECT_EQ(gf_seenOf(top, WM_PAINT).size(), 1u);
  EXPECT_EQ(gf_lastPaint(top).clip.right, 14) << "the update area is the box around every rectangle";
}

TEST_F(MessageTest, ProcedureThatDoesNotPaintIsNotAskedAgain) {
  HWND top = makeTop();
  g_hook = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_PAINT) return 0;  // no BeginPaint
    return std::nullopt;
  };
  gf_pump();
  InvalidateRect(top, nullptr, TRUE);
  g_seen.clear();
  // The hook never validates the update area, yet one request has to be the end of it; asking
  // again would repeat for as long as the pump ran.
  gf_pump();
  EXPECT_EQ(gf_seenOf(top, WM_PAINT).size(), 1u);
}

TEST_F(MessageTest, ShowAndUpdatePaintAtOnce) {
  // The style lacks WS_VISIBLE, so the window starts hidden.
  HWND top = makeTop(200, 140, WS_CAPTION | WS_SYSMENU);
  EXPECT_TRUE(gf_seenOf(top, WM_PAINT).empty()) << "a hidden window is not painted";
  // ShowWindow returns the earlier visibility, so FALSE here means it was hidden, not that the
  // call failed.
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
  EXPECT_TRUE(UpdateWindow(top));
  // No pump runs in this test, so the paint can only have been made directly by the calls above.
  EXPECT_EQ(gf_seenOf(top, WM_PAINT).size(), 1u);
  EXPECT_TRUE(gf_info(top).visible);
}

// ---- Geometry, topmost, resources ----

using GeometryTest = WindowTest;

TEST_F(GeometryTest, CaptionedWindowHasItsOuterSizeAndAClientAreaFortyLess) {
  HWND top = makeTop(880, 516);
  HWND child = makeChild(top, u"Edit", kEditStyle, kEditId, RECT{111, 119, 1311, 135});
  RECT r;
  ASSERT_TRUE(GetWindowRect(top, &r));
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 536);
  ASSERT_TRUE(GetClientRect(top, &r));
  EXPECT_EQ(r.right, 880);
  // The caption takes 40 of the 516 rows, leaving 476; the width of 880 is not reduced.
  EXPECT_EQ(r.bottom, 476);
  Image shot = gf_snapshot(top);
  EXPECT_EQ(shot.width, 880);
  EXPECT_EQ(shot.height, 476);
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 400 + 111);
  // A child is placed relative to the client area, so its screen position adds the window's top of
  // 20 and the 40 rows of caption: 20 + 40 + 119 = 179.
  EXPECT_EQ(r.top, 20 + 40 + 119);
}

TEST_F(GeometryTest, TopmostAndMovingKeepWhatTheFlagsProtect) {
  HWND top = makeTop(880, 516);
  // Position and size are given as 1, 2, 3, 4 so that they would show if the flags failed to
  // protect the old values.
  EXPECT_TRUE(SetWindowPos(top, HWND_TOPMOST, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(gf_isTopmost(top));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.right - r.left, 880);
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(gf_isTopmost(top));
  // A place far off the screen must be kept as it is, without being pulled back into view or
  // changing the size.
  gf_moveWindow(top, -30000, 5);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, -30000);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.bottom - r.top, 516);
  EXPECT_FALSE(gf_isTopmost(top)) << "moving leaves the z order";
}

TEST_F(GeometryTest, ScreenSizeIsTheHeadlessScreensUntilTheDriverSetsAnother) {
  struct Case {
    int width, height;  // 0: as after a reset
    int expectedWidth, expectedHeight;
  };
  for (const Case& c : {Case{0, 0, 1920, 1080}, Case{1024, 600, 1024, 600}}) {
    // The reset comes first in each round, so a screen size set by an earlier case cannot leak
    // into the next.
    gf_resetAll();
    if (c.width != 0) gf_setScreenSize(c.width, c.height);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.expectedWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.expectedHeight);
    // There is a single screen, so the virtual screen starts at (0, 0) and has the same size.
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), c.expectedWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), c.expectedHeight);
    EXPECT_EQ(GetSystemMetrics(-1), 0) << "an index the layer does not know";
  }
}

TEST_F(GeometryTest, StringResourcesFitTheirBufferAndIconsAreTokens) {
  gf_registerStringResource(101, u"Kestrove");
  char16_t title[100];
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 101, title, 100), 8);
  EXPECT_EQ(std::u16string(title), u"Kestrove");
  // A buffer of 4 holds 3 characters and the final 0, and the returned count leaves the 0 out.
  EXPECT_EQ(LoadStringW(nullptr, 101, title, 4), 3);
  EXPECT_EQ(std::u16string(title), u"Kes");
  EXPECT_EQ(LoadStringW(nullptr, 102, title, 100), 0);
  // An unknown id still writes the final 0, so the "Kes" of the previous call does not remain as a
  // stale title.
  EXPECT_EQ(title[0], 0);
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(100)), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
}  // namespace kvt::testing_window
