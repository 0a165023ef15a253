// The message line: a message gives way to nothing but an error, an error stays until it is cleared,
// a message expires with running time, every text is logged once, and the sink is told after the line
// holds the new text (it reads the line from its calls, which would never return were the guard held).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/message_line.h"
#include "core/ui_seam.h"
#include "tests/support/captured_log.h"

namespace kvt {
namespace {

// Every call the line makes to its sink, with the line as the sink then reads it: "[message|error]".
class LineReadingSink : public UiSink {
 public:
  void requestRepaint(UiArea area) override {
    add(area == UiArea::Message ? std::string("repaint") : fmt::format("repaint {}", static_cast<int>(area)));
  }
  void lineTextGiven(LineText kind, std::string_view text) override {
    const char* what = kind == LineText::Message ? "message" : (kind == LineText::Error ? "error" : "clear");
    add(fmt::format("{} {}", what, text));
  }
  std::vector<std::string> calls() {
    const std::lock_guard lock(m_mutex);
    return m_calls;
  }
  void clear() {
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
  }

 private:
  void add(std::string call) {
    const MessageLine line = gf_messageLine();
    const std::lock_guard lock(m_mutex);
    m_calls.push_back(fmt::format("{} [{}|{}]", call, line.message, line.error));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;  // guarded by m_mutex
};

class MessageLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetMessageLine();
    gf_setUiSink(m_sink);
  }
  void TearDown() override {
    gf_setUiSink(nullptr);
    gf_resetMessageLine();
  }
  std::shared_ptr<LineReadingSink> m_sink = std::make_shared<LineReadingSink>();
};

TEST_F(MessageLineTest, AnErrorHoldsTheLineUntilItIsCleared) {
  struct Step {
    std::function<void()> call;
    std::vector<std::string> sinkCalls;  // what the sink is told, with the line it reads then
  };
  const Step steps[] = {
      {[] { gf_showMessage("Scanning for addon airports ...", false); },
       {"message Scanning for addon airports ... [Scanning for addon airports ...|]",
        "repaint [Scanning for addon airports ...|]"}},
      {[] { gf_showMessage("RealTraffic detected at this PC", true); },
       {"message RealTraffic detected at this PC [RealTraffic detected at this PC|]",
        "repaint [RealTraffic detected at this PC|]"}},
      {[] { gf_showError("48: no livery folders"); },
       {"error 48: no livery folders [|48: no livery folders]", "repaint [|48: no livery folders]"}},
      // Kept off the line and out of the log; the sink still hears of it, but nothing is repainted.
      {[] { gf_showMessage("New destination: EHAM", true); },
       {"message New destination: EHAM [|48: no livery folders]"}},
      {[] { gf_clearMessage(); }, {"clear  [|48: no livery folders]"}},
      // Said in the log (and headless on the terminal) while the error keeps the line.
      {[] { gf_showMessageOrSayIt("closing Kestrove ...", true); }, {}},
      {[] { gf_countMessageSecond(); }, {}},
      {[] { gf_clearError(); }, {"repaint [|]"}},
      {[] { gf_clearError(); }, {}},
      {[] { gf_showMessageOrSayIt("closing Kestrove ...", true); },
       {"message closing Kestrove ... [closing Kestrove ...|]", "repaint [closing Kestrove ...|]"}},
      {[] { gf_clearMessage(); }, {"clear  [|]", "repaint [|]"}},
      {[] { gf_showMessage("", true); }, {"message  [|]", "repaint [|]"}},
  };
  test::CapturedLog log;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    m_sink->clear();
    steps[i].call();
    EXPECT_EQ(m_sink->calls(), steps[i].sinkCalls) << "step " << i;
  }
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"RealTraffic detected at this PC", "Error 48: no livery folders",
                                                   "closing Kestrove ...", "closing Kestrove ..."}));
}

TEST_F(MessageLineTest, AMessageExpiresAfterItsLifetimeAndAsksForOneRepaint) {
  gf_showMessage("The new MAX_LIVE is 120", false);
  for (int i = 0; i < kMessageLifetimeSeconds; ++i) gf_countMessageSecond();
  EXPECT_EQ(gf_messageLine().message, "The new MAX_LIVE is 120");
  m_sink->clear();
  gf_countMessageSecond();
  gf_countMessageSecond();
  EXPECT_EQ(m_sink->calls(), (std::vector<std::string>{"repaint [|]"}));

  // A newer message starts its own lifetime.
  gf_showMessage("first", false);
  for (int i = 0; i < kMessageLifetimeSeconds - 1; ++i) gf_countMessageSecond();
  gf_showMessage("second", false);
  gf_countMessageSecond();
  EXPECT_EQ(gf_messageLine().message, "second");

  // The restart starts the line and its clock anew, and asks for the repaint.
  m_sink->clear();
  gf_showError("bad");
  gf_resetMessageLine();
  EXPECT_EQ(g_messageClock.load(), 0);
  EXPECT_EQ(m_sink->calls(), (std::vector<std::string>{"error bad [|bad]", "repaint [|bad]", "repaint [|]"}));
}

TEST_F(MessageLineTest, WithoutASinkTheLineStillKeepsAndLogsItsTexts) {
  gf_setUiSink(nullptr);
  test::CapturedLog log;
  gf_showMessage("shown and logged", true);
  gf_showMessage("shown only", false);
  EXPECT_EQ(gf_messageLine().message, "shown only");
  gf_showError("bad thing");
  gf_showMessage("kept off", true);
  EXPECT_EQ(gf_messageLine().error, "bad thing");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"shown and logged", "Error bad thing"}));
}

TEST_F(MessageLineTest, TextsFromManyThreadsAreEachLoggedAndToldOnce) {
  constexpr int kThreads = 4;
  constexpr int kTexts = 50;
  test::CapturedLog log;
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([t] {
        for (int i = 0; i < kTexts; ++i) gf_showMessage(fmt::format("writer {} text {}", t, i), true);
      });
    // A reader meanwhile always finds one whole text.
    for (int i = 0; i < 200; ++i) {
      const MessageLine line = gf_messageLine();
      EXPECT_TRUE(line.error.empty());
      EXPECT_TRUE(line.message.empty() || line.message.starts_with("writer ")) << line.message;
    }
  }
  std::vector<std::string> logged = log.lines();
  std::vector<std::string> told;
  for (const std::string& call : m_sink->calls())
    if (call.starts_with("message ")) told.push_back(call.substr(8, call.find(" [") - 8));
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kTexts; ++i) expected.push_back(fmt::format("writer {} text {}", t, i));
  std::sort(logged.begin(), logged.end());
  std::sort(told.begin(), told.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(logged, expected);
  EXPECT_EQ(told, expected);
}

}  // namespace
}  // namespace kvt
