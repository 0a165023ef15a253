// The kestrove program as a process: one copy per user, and a real X11 window under Xvfb that
// shows the status window and ends the program when it is closed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"
#include "tools/dbasegen/dbase_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPoll = 20ms;

using kvt::test::gf_occurrences;
using kvt::test::gf_readFile;

using kvt::test::Child;
using kvt::test::gf_waitForFile;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.path();
    fs::create_directories(m_folder / "program" / "docs");
    fs::create_directories(m_folder / "appdata");
    fs::create_directories(m_folder / "locks");
  }
  fs::path program() const { return m_folder / "program"; }

  std::vector<std::string> environment(const std::string& ui, const std::string& display = {}) const {
    std::vector<std::string> env = {"APPDATA=" + (m_folder / "appdata").string(),
                                    "KVT_MUTEX_DIR=" + (m_folder / "locks").string(), "KESTROVE_UI=" + ui,
                                    "HOME=" + m_folder.string(), "PATH=/usr/bin:/bin",
                                    // The start-up's update checks: a closed port on this machine.
                                    "KESTROVE_DOWNLOAD_BASE=http://127.0.0.1:9/"};
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + lsan);
    return env;
  }

  kvt::test::TempDir m_temp;
  fs::path m_folder;  // m_temp's folder
};

TEST_F(ProgramTest, SecondCopyEndsAtOnceWithMinusOne) {
  Child first({KVT_KESTROVE_PATH}, environment("headless"), program());
  ASSERT_TRUE(gf_waitForFile(program() / "Log.txt", 10s)) << "the first copy did not start";
  ASSERT_FALSE(first.waitFor(200ms).has_value()) << "the first copy ended on its own";
  const std::string firstLog = gf_readFile(program() / "Log.txt");

  Child second({KVT_KESTROVE_PATH}, environment("headless"), program(), m_folder / "second.out",
               m_folder / "second.err");
  const std::optional<int> code = second.waitFor(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 255);  // -1 as the process sees it
  EXPECT_EQ(gf_readFile(m_folder / "second.err"), "Kestrove: another copy of Kestrove is already running\n")
      << "the user is told why it ended";
  // The second copy neither rotated nor wrote the log of the first.
  EXPECT_FALSE(fs::exists(program() / "Log0.txt"));
  EXPECT_EQ(gf_readFile(program() / "Log.txt"), firstLog);
  EXPECT_FALSE(first.waitFor(0ms).has_value());
}

TEST_F(ProgramTest, EndsWithAnErrorWhenItsDataFolderCannotBeMade) {
  // The per-user folder is a file: settings cannot be kept, so the program says why and ends.
  std::ofstream(m_folder / "appdata-file") << "not a folder";
  std::vector<std::string> env = environment("headless");
  for (std::string& e : env)
    if (e.rfind("APPDATA=", 0) == 0) e = "APPDATA=" + (m_folder / "appdata-file").string();
  Child program({KVT_KESTROVE_PATH}, env, this->program());
  const std::optional<int> code = program.waitFor(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_NE(gf_readFile(this->program() / "Log.txt").find("cannot create"), std::string::npos);
}

TEST_F(ProgramTest, HeadlessErrorThatWaitsForTheUserIsPrintedOnTheTerminal) {
  // Without its docs folder the start-up stops at the folder check and waits for the user.
  fs::remove_all(program() / "docs");
  Child kestrove({KVT_KESTROVE_PATH}, environment("headless"), program(), m_folder / "run.out", m_folder / "run.err");
  const std::string expected = "Error 41: Kestrove must be run from the Kestrove folder!\n";
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (gf_readFile(m_folder / "run.err").find(expected) == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kPoll);
  EXPECT_NE(gf_readFile(m_folder / "run.err").find(expected), std::string::npos)
      << "stderr: " << gf_readFile(m_folder / "run.err");
  EXPECT_FALSE(kestrove.waitFor(0ms).has_value()) << "the program waits for the user";
  kestrove.signal(SIGTERM);
  EXPECT_TRUE(kestrove.waitFor(15s).has_value());
}

TEST_F(ProgramTest, RunEndingInASystemErrorExitsWithAFailure) {
  // The download server is a closed port: the data base cannot be fetched, the start-up stops
  // with SYSTEM ERROR, and the program ends on its own after showing the error.
  Child kestrove({KVT_KESTROVE_PATH}, environment("headless"), program());
  const std::optional<int> code = kestrove.waitFor(60s);
  ASSERT_TRUE(code.has_value()) << "kestrove did not end after its system error";
  EXPECT_EQ(*code, 1);
  const std::string log = gf_readFile(program() / "Log.txt");
  EXPECT_EQ(gf_occurrences(log, "Exiting: SYSTEM ERROR"), 1) << log;
}

// ---- stop signals ----

TEST_F(ProgramTest, StopDuringAStalledDownloadCutsItShortAndSaysSo) {
  // The download server takes the update check's request and never answers.
  kvt::test::LoopbackHttpServer server;
  server.serve("release/version.json", kvt::test::HttpAnswer{200, "10.7.1", kvt::test::HttpAnswer::Mode::Stall, {}});
  std::vector<std::string> env = environment("headless");
  for (std::string& e : env)
    if (e.rfind("KESTROVE_DOWNLOAD_BASE=", 0) == 0) e = "KESTROVE_DOWNLOAD_BASE=" + server.base();
  Child kestrove({KVT_KESTROVE_PATH}, env, program());
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kPoll);
  ASSERT_FALSE(server.requests().empty()) << "the update check never asked";
  kestrove.signal(SIGTERM);
  const std::optional<int> code = kestrove.waitFor(30s);
  ASSERT_TRUE(code.has_value()) << "kestrove did not end";
  EXPECT_EQ(*code, 0);
  const std::string log = gf_readFile(program() / "Log.txt");
  // Written before the log closed: the stop waited for the start-up, which the cut ended at once.
  EXPECT_NE(log.find("release/version.json cut short: the program stops"), std::string::npos) << log;
  EXPECT_EQ(log.find("threads still running at exit"), std::string::npos) << log;
  EXPECT_EQ(gf_occurrences(log, "Exiting: USER CLOSED SIM"), 1) << log;
}

struct SignalCase {
  const char* name;
  std::vector<int> signals;  // sent one after the other, the later ones while the stop runs
  const char* firstLogged;
};

class StopSignalTest : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StopSignalTest, HeadlessRunEndsAsWhenItsWindowIsClosed) {
  const SignalCase& c = GetParam();
  // Without its docs folder the start-up stops at the folder check and the program stays idle:
  // only a stop request ends it.
  fs::remove_all(program() / "docs");
  Child kestrove({KVT_KESTROVE_PATH}, environment("headless"), program());
  // Sent as soon as the log is open: a signal before the message loop runs is not lost.
  ASSERT_TRUE(gf_waitForFile(program() / "Log.txt", 10s)) << "the program did not start";
  ASSERT_FALSE(kestrove.waitFor(0ms).has_value()) << "the program ended on its own";

  for (const int number : c.signals) {
    kestrove.signal(number);
    std::this_thread::sleep_for(kPoll);
  }
  const std::optional<int> code = kestrove.waitFor(15s);
  ASSERT_TRUE(code.has_value()) << "kestrove did not end after the signal";
  EXPECT_EQ(*code, 0) << "not the ordinary exit";

  const std::string log = gf_readFile(program() / "Log.txt");
  EXPECT_NE(log.find(std::string(c.firstLogged) + " received"), std::string::npos) << log;
  EXPECT_EQ(gf_occurrences(log, "Exiting: USER CLOSED SIM"), 1) << log;
  EXPECT_EQ(gf_occurrences(log, "User closed Kestrove"), 1) << log;
  // The exit message ran: the window position went to the settings file.
  EXPECT_NE(log.find("MAIN_WINDOW_X=400"), std::string::npos) << log;
  EXPECT_NE(gf_readFile(m_folder / "appdata" / "Kestrove" / "parameters.xml").find("MAIN_WINDOW_X"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(SignalCase{"Terminate", {SIGTERM}, "SIGTERM"},
                                           SignalCase{"Interrupt", {SIGINT}, "SIGINT"},
                                           SignalCase{"SecondDuringStop", {SIGTERM, SIGINT, SIGTERM}, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<SignalCase>& c) { return std::string(c.param.name); });

// ---- headless first start ----

// A first start on a machine without the simulator, headless: the update checks find nothing (no
// such files on the server), the data base is there, and no packages folder is found.
class HeadlessFirstStartTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directories(program() / "input");
    std::ofstream(program() / "input" / "fixes.xml") << "<?xml version=\"1.0\"?>\n<fixes/>\n";
    const std::string dbase = kvt::dbasegen::expandScrambleMarks(
        R"~(<aircrafts><aircraft types="SCR(A320),SCR(B744)"/></aircrafts>
<high_performance><hpf types="SCR(F16)"/></high_performance><heavy><hvy types="SCR(B744)"/></heavy>
<large><lar types="SCR(A320)"/></large><buzjet><bzj types="SCR(GLF6)"/></buzjet><rotorcraft><rot types="SCR(EC35)"/></rotorcraft>
<cargo_types><cargo_type types="SCR(B744)"/></cargo_types><ICAO_airlines><ICAO codes="SCR6(DLH)"/></ICAO_airlines>
<cargo_operators><ICAO codes="SCR6(BOX)"/></cargo_operators><simaddons20><simaddon20 arpts="EGLL"/></simaddons20>
<dbase><db reg="SCRR(D-AIZA)" airl="SCR6(DLH)" type="SCR(A320)"/></dbase>)~");
    m_server.serveFile("dbase.zip", kvt::test::ZipBuilder().file("dbase.xml", dbase).bytes(m_folder / "scratch.zip"));
  }
  std::vector<std::string> environment() const {
    std::vector<std::string> env = ProgramTest::environment("headless");
    for (std::string& e : env)
      if (e.rfind("KESTROVE_DOWNLOAD_BASE=", 0) == 0) e = "KESTROVE_DOWNLOAD_BASE=" + m_server.base();
    return env;
  }
  // Waits until the file holds the text; false when it did not within the limit.
  static bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (gf_readFile(file).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }

  kvt::test::LoopbackHttpServer m_server;
};

TEST_F(HeadlessFirstStartTest, NoInstallPathNamesTheLineOfTheFileToEditAndCtrlCSaysSoOnce) {
  Child kestrove({KVT_KESTROVE_PATH}, environment(), program(), m_folder / "run.out", m_folder / "run.err");
  // There is no install-path box "above" the terminal: the text names the key and the file's full path.
  const fs::path parameters = fs::absolute(m_folder / "appdata" / "Kestrove" / "parameters.xml").lexically_normal();
  const std::string expected =
      "Error 150: No install path detected: stop Kestrove, put the full path to your "
      "Community folder into the value of the MSFS_INSTALL_PATH line of " +
      parameters.string() + ", and start Kestrove again\n";
  EXPECT_TRUE(waitForText(m_folder / "run.err", expected, 60s)) << "stderr: " << gf_readFile(m_folder / "run.err");
  EXPECT_NE(gf_readFile(parameters).find("name=\"MSFS_INSTALL_PATH\""), std::string::npos)
      << "the file named has no such line to edit";
  // Ctrl+C in a terminal, and the run script passing a termination on: one line names the signal.
  kestrove.signal(SIGINT);
  std::this_thread::sleep_for(kPoll);
  kestrove.signal(SIGTERM);
  const std::optional<int> code = kestrove.waitFor(30s);
  ASSERT_TRUE(code.has_value()) << "kestrove did not end after the signal";
  EXPECT_EQ(*code, 0);
  const std::string out = gf_readFile(m_folder / "run.out");
  EXPECT_EQ(gf_occurrences(out, "SIGINT received, closing Kestrove ...\n"), 1) << out;
  EXPECT_EQ(gf_occurrences(out, "received, closing Kestrove"), 1) << out;
  EXPECT_EQ(gf_occurrences(out, "Close window button clicked"), 0) << out;
}

// ---- Xvfb ----

std::optional<fs::path> lf_findXvfb() {
  for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (fs::exists(candidate)) return fs::path(candidate);
  return std::nullopt;
}

// A display number with neither a lock file nor a socket.
int lf_freeDisplay() {
  std::random_device random;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int n = 100 + static_cast<int>(random() % 800);
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
  }
  return -1;
}

// The observer looks at another process's windows, which may go away between two requests (a
// listed child gone before its name is read, a window not viewable for its pixels): those errors are
// passed over and the caller's loop tries again. Any other error fails the test instead of Xlib's exit.
int lf_onObserverError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadMatch) return 0;
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  ADD_FAILURE() << "X error on the observer's connection: " << text << " on request "
                << static_cast<int>(error->request_code);
  return 0;
}

Window lf_findNamedWindow(Display* display, Window parent, const char* name) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* windowName = nullptr;
    if (XFetchName(display, children[i], &windowName) && windowName != nullptr) {
      if (std::string(windowName) == name) found = children[i];
      XFree(windowName);
    }
    if (found == 0) found = lf_findNamedWindow(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::uint32_t lf_pixel(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFFu;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<std::uint32_t>(p & 0xFFFFFFu);
}

TEST_F(ProgramTest, ShowsItsWindowUnderXvfbAndEndsWhenClosed) {
  const std::optional<fs::path> xvfb = lf_findXvfb();
  if (!xvfb) GTEST_SKIP() << "no Xvfb on this machine";
  const int n = lf_freeDisplay();
  ASSERT_GE(n, 0);
  const std::string name = ":" + std::to_string(n);
  Child server({xvfb->string(), name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
               {"PATH=/usr/bin:/bin", "HOME=" + m_folder.string()}, m_folder);

  XSetErrorHandler(lf_onObserverError);
  Display* display = nullptr;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while ((display = XOpenDisplay(name.c_str())) == nullptr && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(display, nullptr) << "Xvfb did not come up on " << name;

  Child kestrove({KVT_KESTROVE_PATH}, environment("x11", name), program());
  Window window = 0;
  XWindowAttributes attributes{};
  const auto shown = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < shown) {
    window = lf_findNamedWindow(display, DefaultRootWindow(display), "Kestrove");
    if (window != 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) break;
    window = 0;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(window, 0u) << "no Kestrove window appeared";
  EXPECT_EQ(attributes.width, 880);
  // The outer window is 880 x 516: a 40-pixel caption above the 880 x 476 client area.
  EXPECT_TRUE(attributes.height == 476 || attributes.height == 516) << attributes.height;
  const int top = attributes.height - 476;

  struct Sample {
    const char* area;
    int x, y;
    std::uint32_t colour;
  };
  const Sample samples[] = {{"title strip", 870, 20, 0x000000},
                            {"status area", 870, 50, 0x000000},
                            {"Sim box", 410, 100, 0xFF0000},
                            {"controls area", 870, 137, 0x99CCFF},
                            {"airport area", 870, 440, 0x000000}};
  // Painting may lag the mapping a little.
  const auto painted = std::chrono::steady_clock::now() + 5s;
  auto messageLinePainted = [&] {
    const std::uint32_t c = lf_pixel(display, window, 870, top + 470);
    return c == 0x32CD32 || c == 0xFF0000;
  };
  while (!messageLinePainted() && std::chrono::steady_clock::now() < painted) std::this_thread::sleep_for(50ms);
  for (const Sample& s : samples) EXPECT_EQ(lf_pixel(display, window, s.x, top + s.y), s.colour) << s.area;
  // The message line: green, or red once the start-up shows why it cannot go on in this bare
  // program folder (no reference data).
  const std::uint32_t messageLine = lf_pixel(display, window, 870, top + 470);
  EXPECT_TRUE(messageLine == 0x32CD32 || messageLine == 0xFF0000) << messageLine;

  // The window manager's close: WM_DELETE_WINDOW.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);

  const std::optional<int> code = kestrove.waitFor(15s);
  ASSERT_TRUE(code.has_value()) << "kestrove did not end after its window was closed";
  const std::string log = gf_readFile(program() / "Log.txt");
  EXPECT_NE(log.find("Kestrove version"), std::string::npos);
  // The close is an ordinary end, unless the start-up's failure here (no reference data) was the
  // stop that came first.
  EXPECT_EQ(*code, log.find("Exiting: SYSTEM ERROR") != std::string::npos ? 1 : 0) << log;
  EXPECT_EQ(gf_occurrences(log, "Exiting: "), 1) << log;
  XCloseDisplay(display);
}

}  // namespace
