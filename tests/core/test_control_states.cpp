// The controls' wanted state and the refresh request that carries it to the window: requests made
// before the window refreshes are one, a request that could not be carried is tried again, and a
// change from any thread is always applied by a refresh after it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/parameter.h"
#include "core/settings_keys.h"

namespace kvt {
namespace {

// The window's side: counts the refresh messages it was sent; a closed one carries none.
class CountingSink : public ControlSink {
 public:
  explicit CountingSink(bool open = true) : m_open(open) {}
  bool requestRefresh() override {
    ++requests;
    return m_open;
  }
  std::atomic<int> requests{0};

 private:
  const bool m_open;
};

class ControlStatesTest : public ::testing::Test {
 protected:
  void SetUp() override { gf_resetAllParametersToDefaults(); }
  void TearDown() override {
    gf_setControlSink(nullptr);
    gf_resetAllParametersToDefaults();
  }
};

TEST_F(ControlStatesTest, ChangesBeforeARefreshAskForItOnce) {
  auto sink = std::make_shared<CountingSink>();
  gf_setControlSink(sink);
  const std::function<void()> changes[] = {
      [] { gf_enableControl(g_maxLive, true); },
      [] { gf_showIntParameter(g_maxLive); },
      [] { gf_showFloatParameter(g_maxFitFl); },
      [] { gf_showStringParameter(g_blockCallsign); },
      [] { g_logKey.setCheck(); },
      [] { gf_enableControl(g_reReadButton, false); },
  };
  for (const auto& change : changes) {
    change();
    EXPECT_EQ(sink->requests.load(), 1);
  }
  EXPECT_TRUE(gf_takeControlsRefresh());
  EXPECT_FALSE(gf_takeControlsRefresh()) << "one refresh for all of them";
  for (const auto& change : changes) change();
  EXPECT_EQ(sink->requests.load(), 2) << "a change after the refresh asks again";

  // A new window does not wait for the old one's refresh.
  auto next = std::make_shared<CountingSink>();
  gf_setControlSink(next);
  gf_enableControl(g_maxLive, false);
  EXPECT_EQ(next->requests.load(), 1);
}

TEST_F(ControlStatesTest, ARequestThatWasNotCarriedIsTriedAgain) {
  auto closed = std::make_shared<CountingSink>(false);
  gf_setControlSink(closed);
  gf_showIntParameter(g_maxLive);
  gf_showIntParameter(g_lateralRange);
  EXPECT_EQ(closed->requests.load(), 2);
  EXPECT_FALSE(gf_takeControlsRefresh());

  gf_setControlSink(nullptr);
  gf_showIntParameter(g_maxLive);  // no window at all: the state stays for one made later
  auto open = std::make_shared<CountingSink>();
  gf_setControlSink(open);
  gf_showIntParameter(g_maxLive);
  EXPECT_EQ(open->requests.load(), 1);
  EXPECT_EQ(g_maxLive.shownMark(), ParameterControl::Shown::value);
  EXPECT_EQ(g_lateralRange.shownMark(), ParameterControl::Shown::value);
}

TEST_F(ControlStatesTest, TheLastStateWinsAndAResetIsThatOfANewWindow) {
  gf_enableControl(g_customMaxPark, true);
  gf_enableControl(g_customMaxPark, false);
  gf_enableControl(g_customMaxPark, true);
  EXPECT_TRUE(g_customMaxPark.enabledWanted());
  gf_showIntParameter(g_customMaxPark);
  g_customMaxPark.markShown(ParameterControl::Shown::blank);
  EXPECT_EQ(g_customMaxPark.takeShown(), ParameterControl::Shown::blank);
  EXPECT_EQ(g_customMaxPark.takeShown(), ParameterControl::Shown::asIs) << "a mark is applied once";

  for (ParameterControl* control : gf_allControls()) {
    gf_enableControl(*control, !control->enabledWanted());
    control->markShown(ParameterControl::Shown::value);
  }
  gf_resetAllParametersToDefaults();
  for (ParameterControl* control : gf_allControls()) {
    const bool checkBox = dynamic_cast<CheckBoxParameter*>(control) != nullptr;
    EXPECT_EQ(control->enabledWanted(), checkBox) << "check boxes start enabled, fields and buttons disabled";
    EXPECT_EQ(control->shownMark(), ParameterControl::Shown::asIs);
  }
}

// Writers on several threads against a window that serves its refresh messages one by one: after the
// last message, the window has shown every control's last value and enabled state.
TEST_F(ControlStatesTest, AChangeFromAnyThreadIsNeverLeftUnapplied) {
  constexpr int kWriters = 4;     // writers side by side with the window: more than one core busy
  constexpr int kChanges = 3000;  // enough interleavings of marks, requests and refreshes
  std::vector<std::unique_ptr<IntEditParameter>> keys;
  for (int i = 0; i < kWriters; ++i)
    keys.push_back(std::make_unique<IntEditParameter>("KEY", 0, 0, kChanges, static_cast<std::uint16_t>(900 + i), 0));

  class QueueSink : public ControlSink {
   public:
    bool requestRefresh() override {
      ++posted;
      return true;
    }
    std::atomic<int> posted{0};
  };
  auto queue = std::make_shared<QueueSink>();
  gf_setControlSink(queue);

  std::array<int, kWriters> shownValue{};
  std::array<bool, kWriters> shownEnabled{};
  std::atomic<bool> writersDone{false};
  std::thread window([&] {
    int handled = 0;
    for (;;) {
      const bool done = writersDone.load();  // read before the count: no message after it is missed
      if (handled == queue->posted.load()) {
        if (done) return;
        std::this_thread::yield();
        continue;
      }
      ++handled;
      gf_takeControlsRefresh();
      for (int i = 0; i < kWriters; ++i) {
        if (keys[static_cast<std::size_t>(i)]->takeShown() == ParameterControl::Shown::value)
          shownValue[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)]->value();
        shownEnabled[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)]->enabledWanted();
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      IntEditParameter& key = *keys[static_cast<std::size_t>(w)];
      for (int i = 1; i <= kChanges; ++i) {
        key.assign(i);
        gf_showIntParameter(key);
        gf_enableControl(key, i % 3 == 0);
      }
    });
  for (std::thread& t : writers) t.join();
  writersDone = true;
  window.join();

  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(shownValue[static_cast<std::size_t>(w)], kChanges) << w;
    EXPECT_EQ(shownEnabled[static_cast<std::size_t>(w)], kChanges % 3 == 0) << w;
    EXPECT_EQ(keys[static_cast<std::size_t>(w)]->shownMark(), ParameterControl::Shown::asIs) << w;
  }
}

}  // namespace
}  // namespace kvt
