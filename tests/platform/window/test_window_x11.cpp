// The window layer in a real X11 window: the test starts its own Xvfb server (skipped when the
// binary is missing), shows a window through the layer and looks at it from a second connection.
#include "window_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvt::testing_window {
namespace {

using namespace wintest;
using Clock = std::chrono::steady_clock;

// How long the server may take to start, and the window to show what is asked of it.
constexpr auto kServerStartLimit = std::chrono::seconds(10);
// Used by lf_pumpUntil as the longest wait for one condition. A condition that holds sooner ends
// the wait at once, so only a failing test takes the full five seconds.
constexpr auto kWaitLimit = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr int kBoxId = 32790;
constexpr int kEditId = 32819;
// The client area that a captioned window of outer size 880 by 516 has: the full width stays, and
// 516 - 476 = 40 rows go to the frame.
constexpr int kClientWidth = 880;
constexpr int kClientHeight = 476;

std::string lf_findXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The test is <= so that an empty entry after a trailing colon is tried too. With "a:" the
  // second round starts at 2, the size of the string, and the empty directory gives the relative
  // path "Xvfb", meaning the current folder.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// An Xvfb server of the test's own on a display number it picks itself (-displayfd).
class XvfbServer {
 public:
  // Forks and runs the server, then reads the display number it writes to descriptor 3. Returns
  // false when the pipe or the fork fails or no number arrives; a child that was started is still
  // ended by the destructor.
  bool start(const std::string& binary) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fdText = "3";
    // Built before the fork, so the child only has to hand it to execv. The pointers go into
    // `binary` and `fdText`, which both outlive the call, and the null ends the list as execv
    // requires.
    const char* argv[] = {binary.c_str(), "-displayfd", fdText.c_str(), "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp",          nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test process, even when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      // The write end has to become descriptor 3, the number given to -displayfd. If the read end
      // already is 3, dup2 closes it and puts the write end there; if the write end already is 3,
      // dup2 changes nothing.
      if (fds[0] != 3) close(fds[0]);
      dup2(fds[1], 3);
      execv(binary.c_str(), const_cast<char* const*>(argv));
      // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
      // the stdio buffers copied from the test process.
      _exit(127);
    }
    // The parent must drop its copy of the write end. Otherwise read would not see the end of the
    // pipe when the child exits early, and the loop would wait for the whole start limit.
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    std::string number;
    Clock::time_point deadline = Clock::now() + kServerStartLimit;
    while (Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      // Waits in steps of 100 ms so that the deadline is looked at again even when the server
      // writes nothing.
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      // The number ends with a newline: the bytes "1", "2", newline give "12" and so display
      // ":12". A closed pipe also ends the loop, and with no digit read the start counts as
      // failed.
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  const std::string& display() const { return display_; }

  ~XvfbServer() {
    // pid_ is -1 before a start and after a failed fork, and kill(-1) would signal every process
    // the user may signal. The waitpid then collects the child so that no zombie stays behind.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Errors on the observer's connection become test failures instead of Xlib's exit. Only the test's
// thread makes Xlib calls, so the record needs no guard.
std::vector<std::string> g_observerErrors;
Display* g_observerDisplay = nullptr;
XErrorHandler g_previousErrorHandler = nullptr;

int lf_onObserverError(Display* display, XErrorEvent* error) {
  // Xlib has one error handler for the whole process, so the connection decides here. Errors from
  // a display other than the observer's go to the handler that was set before this one.
  if (display != g_observerDisplay) return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  g_observerErrors.push_back(std::string(text) + " on request " + std::to_string(error->request_code));
  return 0;
}

// Pumps the layer's messages until `done` holds or the wait limit passes.
template <typename Done>
bool lf_pumpUntil(Done done) {
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    // The layer works on this same thread, so nothing moves on unless it is pumped before each
    // look at the condition.
    gf_pump();
    if (done()) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  // One last pump and check, so that something that arrived during the final sleep still counts.
  gf_pump();
  return done();
}

// Runs each test against its own server with two connections: the layer's, which is under test,
// and observer_, which looks at the windows and sends input as another client would.
class X11WindowTest : public WindowTest {
 protected:
  void SetUp() override {
    std::string binary = lf_findXvfb();
    // The skip leaves SetUp here, but gtest still calls TearDown, which is why that checks
    // observer_ for null.
    if (binary.empty()) GTEST_SKIP() << "no Xvfb binary";
    ASSERT_TRUE(server_.start(binary)) << "Xvfb did not start";
    observer_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(observer_, nullptr);
    g_observerErrors.clear();
    g_observerDisplay = observer_;
    // Once per process, before the layer's first connection: the layer's handler then passes the
    // observer's errors on to this one.
    static const bool s_installed = [] {
      g_previousErrorHandler = XSetErrorHandler(lf_onObserverError);
      return true;
    }();
    (void)s_installed;
    WindowTest::SetUp();
    // Has to come before the test creates its first window, since the window must open on this
    // test's server and not on the display of the user's session.
    gf_selectWindowBackend(WindowBackend::x11, server_.display());
  }

  void TearDown() override {
    WindowTest::TearDown();  // closes the layer's connection first
    if (observer_) {
      // The round trip brings in errors of earlier requests while g_observerDisplay still names
      // this connection, so they are recorded. The pointer is cleared only after the close for the
      // same reason.
      XSync(observer_, False);
      XCloseDisplay(observer_);
      g_observerDisplay = nullptr;
    }
    for (const std::string& e : g_observerErrors) ADD_FAILURE() << "X error on the observer's connection: " << e;
  }

  // Shows a top-level window through the layer and pumps until the server shows its X window
  // `xwin`; `attributes` are its last ones.
  void show(HWND top, ::Window& xwin, XWindowAttributes& attributes) {
    ShowWindow(top, SW_SHOWNORMAL);
    UpdateWindow(top);
    // X window ids belong to the server and not to a connection, so the observer can use the
    // layer's id directly. Zero means that there is no X window.
    xwin = static_cast<::Window>(gf_nativeWindowId(top));
    ASSERT_NE(xwin, 0u);
    // Waits for IsViewable because XGetImage on a window that is not viewable is a BadMatch error,
    // which the observer's handler would turn into a test failure.
    ASSERT_TRUE(lf_pumpUntil(
        [&] { return XGetWindowAttributes(observer_, xwin, &attributes) && attributes.map_state == IsViewable; }));
  }

  // The window as the X server shows it.
  Image screenshot(::Window window) {
    // The rectangle must lie inside the window, or the server answers with an error. It fits
    // windows with the client size of the constants above.
    XImage* image = XGetImage(observer_, window, 0, 0, kClientWidth, kClientHeight, AllPlanes, ZPixmap);
    Image out;
    if (!image) return out;
    out.width = image->width;
    out.height = image->height;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        out.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffu));
    XDestroyImage(image);
    return out;
  }

  // Sends a synthetic left button event at a position in the window's client area. The mask
  // follows the type, because the server delivers the event only to clients that selected that
  // kind.
  void sendButton(::Window window, int type, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = observer_;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(observer_);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(observer_, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    // Xlib buffers requests. A caller that then polls only the layer's state makes no further call
    // on this connection, so without the flush the event might never leave.
    XFlush(observer_);
  }

  // Sends a key press without a release. An event carries a keycode and not a symbol, so the
  // symbol is looked up in the server's keyboard map; the modifier state stays zero.
  void sendKey(::Window window, KeySym sym) {
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = observer_;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(observer_);
    e.xkey.keycode = XKeysymToKeycode(observer_, sym);
    e.xkey.same_screen = True;
    XSendEvent(observer_, window, True, KeyPressMask, &e);
    XFlush(observer_);
  }

  // Sends the WM_DELETE_WINDOW message with which a window manager asks a program to close. With
  // an empty event mask the server delivers it to the client that created the window. Format 32
  // means that the data is read as longs.
  void sendClose(::Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(observer_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(observer_, "WM_DELETE_WINDOW", False));
    XSendEvent(observer_, window, False, NoEventMask, &e);
    XFlush(observer_);
  }

  // Destroyed with the fixture object, after TearDown has closed both connections, so the server
  // outlives its clients.
  XvfbServer server_;
  Display* observer_ = nullptr;
};

TEST_F(X11WindowTest, WindowMapsAtItsSizeShowsTheSnapshotAndTakesClicksKeysAndClose) {
  HBRUSH lightBlue = CreateSolidBrush(RGB(153, 204, 255));
  std::vector<char16_t> typed;
  WNDPROC editPrevious = nullptr;
  // The replacement edit procedure further down has to be a plain function pointer and so cannot
  // capture. It reaches this test's locals through these two statics.
  static std::vector<char16_t>* s_typed = nullptr;
  static WNDPROC* s_previous = nullptr;
  s_typed = &typed;
  s_previous = &editPrevious;
  // The program's own procedure: paints, toggles check boxes on their command and keeps the close.
  g_hook = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    switch (m) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT controls{0, 112, 880, 392};
        FillRect(dc, &controls, lightBlue);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(50, 205, 50));
        TextOutW(dc, 3, 7, u"Version 1.0", 11);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutW(dc, 23, 119, u"Install path:", 13);
        EndPaint(h, &ps);
        return 0;
      }
      case WM_COMMAND: {
        int id = LOWORD(w);
        // A BS_CHECKBOX button does not change its own mark; the parent has to do it when the
        // command arrives. A mark that changes therefore proves that the click passed through this
        // procedure.
        CheckDlgButton(h, id, IsDlgButtonChecked(h, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return 0;
      }
      // Answering here keeps the message from DefWindowProcW, which would destroy the window. The
      // last check of the test relies on it.
      case WM_CLOSE: return 0;
      default: return std::nullopt;
    }
  };
  // Created without WS_VISIBLE, so the children and the edit procedure are in place before show()
  // brings the window up.
  HWND top = CreateWindowExW(0, kRecordingClass, u"Kestrove", WS_CAPTION | WS_SYSMENU, 40, 30, 880, 516, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(gf_windowBackendIsX11());
  // The box covers x 5 to 17 and y 121 to 133, so the clicks at (11, 127) below hit its centre.
  HWND box = makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, kBoxId, RECT{5, 121, 17, 133});
  // Runs past the right edge of the 880 wide client area, so only part of it can be seen. The
  // click at (300, 127) lands in the visible part.
  HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, kEditId, RECT{111, 119, 1311, 135});
  makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 32838, RECT{758, 341, 848, 361}, u"Re-read");
  // Puts a recording procedure in front of the edit control's own and keeps the old one to pass
  // messages on. The unary plus turns the lambda into a function pointer, which the cast needs.
  editPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CHAR) s_typed->push_back(static_cast<char16_t>(w));
        // Return is recorded but not handed to the control, so it cannot change the text.
        if (m == WM_CHAR && w == 13) return 0;
        return CallWindowProcW(*s_previous, h, m, w, l);
      })));
  ::Window xwin = 0;
  XWindowAttributes attributes{};
  ASSERT_NO_FATAL_FAILURE(show(top, xwin, attributes));
  EXPECT_EQ(attributes.width, kClientWidth);
  EXPECT_EQ(attributes.height, kClientHeight);
  EXPECT_TRUE(lf_pumpUntil([&] { return screenshot(xwin) == gf_snapshot(top); }))
      << "the X window shows the headless snapshot";

  sendButton(xwin, ButtonPress, 11, 127);
  sendButton(xwin, ButtonRelease, 11, 127);
  ASSERT_TRUE(lf_pumpUntil([&] { return IsDlgButtonChecked(top, kBoxId) == BST_CHECKED; }))
      << "the click toggled the box through the window procedure";
  EXPECT_EQ(gf_seenOf(top, WM_COMMAND).size(), 1u);
  EXPECT_TRUE(gf_info(box).checked);
  EXPECT_TRUE(lf_pumpUntil([&] { return screenshot(xwin) == gf_snapshot(top); })) << "and shows the mark";

  EnableWindow(box, FALSE);
  sendButton(xwin, ButtonPress, 11, 127);
  sendButton(xwin, ButtonRelease, 11, 127);
  EnableWindow(edit, TRUE);
  sendButton(xwin, ButtonPress, 300, 127);
  sendButton(xwin, ButtonRelease, 300, 127);
  // The events come from one connection in order. Once the edit has the focus, the earlier click
  // on the disabled box has been handled too, which gives the command count below its meaning.
  ASSERT_TRUE(lf_pumpUntil([&] { return gf_info(edit).focused; }));
  // The text goes "4", "40", "4", "42"; Return leaves it alone. All five keys arrive as WM_CHAR,
  // with backspace as 8 and Return as 13.
  for (KeySym key : {XK_4, XK_0, XK_BackSpace, XK_2, XK_Return}) sendKey(xwin, key);
  ASSERT_TRUE(lf_pumpUntil([&] { return typed.size() == 5; }));
  EXPECT_EQ(typed, (std::vector<char16_t>{u'4', u'0', 8, u'2', 13}));
  EXPECT_EQ(gf_info(edit).text, u"42");
  EXPECT_EQ(gf_seenOf(top, WM_COMMAND).size(), 1u) << "the disabled box took no click";

  sendClose(xwin);
  EXPECT_TRUE(lf_pumpUntil([&] { return !gf_seenOf(top, WM_CLOSE).empty(); }));
  EXPECT_TRUE(IsWindow(top)) << "the procedure kept the window";
}

TEST_F(X11WindowTest, ProtocolErrorsOnTheLayersConnectionAreLoggedAndPassedOver) {
  HWND top = makeTop(880, 516, WS_CAPTION | WS_SYSMENU);
  ASSERT_TRUE(gf_windowBackendIsX11());
  ::Window xwin = 0;
  XWindowAttributes attributes{};
  ASSERT_NO_FATAL_FAILURE(show(top, xwin, attributes));
  // Another client removes the window behind the layer's back; the layer's next requests name a window
  // that is gone.
  std::uint64_t before = gf_windowProtocolErrors();
  XDestroyWindow(observer_, xwin);
  // Makes sure the server has destroyed the window before the layer sends its next requests on the
  // other connection.
  XSync(observer_, False);
  SetWindowTextW(top, u"Renamed");
  InvalidateRect(top, nullptr, TRUE);
  UpdateWindow(top);
  // X reports errors asynchronously, some time after the request that caused them, so the counter
  // is polled while pumping.
  EXPECT_TRUE(lf_pumpUntil([&] { return gf_windowProtocolErrors() > before; }))
      << "the errors reached the layer's handler";
  EXPECT_TRUE(IsWindow(top));
  EXPECT_TRUE(DestroyWindow(top)) << "the layer goes on working after the errors";
  EXPECT_FALSE(IsWindow(top));
}

// Restores an environment variable at the end of a test.
class EnvironmentValue {
 public:
  explicit EnvironmentValue(const char* name) : name_(name) {
    // Copies the value, since a later setenv may overwrite what getenv points to. An empty old_
    // means that the variable was not set, and the destructor then removes it instead of setting
    // it to an empty text.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvironmentValue() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(X11WindowTest, AutomaticChoiceFollowsDisplayAndTheHeadlessSwitch) {
  EnvironmentValue display("DISPLAY");
  EnvironmentValue ui("KESTROVE_UI");
  struct Case {
    const char* display;
    const char* ui;
    bool x11;
  };
  const Case cases[] = {
      {server_.display().c_str(), nullptr, true},
      {server_.display().c_str(), "headless", false},
      {nullptr, nullptr, false},
      {":999", nullptr, false},  // set but not reachable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(no DISPLAY)") + " " + (c.ui ? c.ui : ""));
    // Starts each case with a fresh layer. The calls name the base class on purpose: the overrides
    // would close the observer and start another server.
    WindowTest::TearDown();
    WindowTest::SetUp();
    gf_selectWindowBackend(WindowBackend::automatic);
    display.set(c.display);
    ui.set(c.ui);
    // Asking for the screen chooses the backend as the first window would: the display's screen.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.x11 ? 1280 : 1920);
    // 1280 by 1024 is the size passed to Xvfb with -screen; 1920 by 1080 is what the headless
    // backend reports.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.x11 ? 1024 : 1080);
    HWND top = makeTop(880, 516, WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(gf_windowBackendIsX11(), c.x11);
    EXPECT_EQ(gf_nativeWindowId(top) != 0, c.x11);
  }
}

TEST_F(X11WindowTest, StayOnTopBecomesTheWindowManagersAboveState) {
  HWND top = makeTop(880, 516, WS_CAPTION | WS_SYSMENU);
  ASSERT_TRUE(gf_windowBackendIsX11());
  auto xwin = static_cast<::Window>(gf_nativeWindowId(top));
  Atom state = XInternAtom(observer_, "_NET_WM_STATE", False);
  Atom above = XInternAtom(observer_, "_NET_WM_STATE_ABOVE", False);
  auto hasAbove = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Asks for at most 16 items of the list. A window without the property still gives Success but
    // no data, which counts as not above.
    if (XGetWindowProperty(observer_, xwin, state, 0, 16, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      // Xlib hands out format 32 items as longs, the size of an Atom, whatever the width on the
      // wire.
      for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == above;
      XFree(data);
    }
    return found;
  };
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // before the window is shown
  EXPECT_TRUE(lf_pumpUntil(hasAbove));
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(lf_pumpUntil([&] { return !hasAbove(); }));
}

}  // namespace
}  // namespace kvt::testing_window
