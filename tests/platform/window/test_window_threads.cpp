// The window layer under several threads: the test's thread is the GUI thread and runs the message
// loop; workers post, invalidate and set control state the way the program's other threads do.
#include "window_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace kvt::testing_window {
namespace {

using namespace wintest;

// Worker threads call window functions while the test's thread sits in lf_runLoop. In the load
// tests a worker posts kDoneMessage last and g_hook answers it with the quit that ends the loop.
// Plain variables filled by the window side are read on that same thread, while values both sides
// touch are atomic or under a mutex. A quit overtakes a waiting paint, so tests that count on the
// last paint pump once more after the loop. The wake-up test relies on a Watchdog instead, because
// a sleeping loop could not report its own failure.
constexpr UINT kWorkMessage = WM_APP + 1;
constexpr UINT kDoneMessage = WM_APP + 2;
constexpr int kBoxId = 32790;
constexpr int kEditId = 32819;

// Runs the program-style message loop until WM_QUIT and returns its exit code.
WPARAM lf_runLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // msg still holds the WM_QUIT that ended the loop, and its wParam is the code given to
  // PostQuitMessage.
  return msg.wParam;
}

// Takes the mutex unless it stays busy past `limit` (a deadlock would otherwise hang the test).
bool lf_lockWithin(std::mutex& mutex, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The lock is tried before the clock is read, so a free mutex is taken even with a limit of 0.
  // On false the caller does not own the mutex and must not unlock it.
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

using ThreadsTest = WindowTest;

TEST_F(ThreadsTest, PostsFromSeveralThreadsArriveInOrderAndAPaintFollowsTheLastInvalidate) {
  constexpr int kThreads = 4;
  constexpr int kPostsPerThread = 2500;
  // Each thread invalidates at i = 0, 50, ... 2450, which is 50 times, so latest ends at 200 after
  // 10000 posts.
  constexpr int kInvalidateEvery = 50;
  std::atomic<int> latest{0};
  int painted = -1;
  std::vector<std::vector<LPARAM>> received(kThreads);
  HWND top = makeTop(880, 516);
  g_hook = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    switch (m) {
      case kWorkMessage: received.at(w).push_back(l); return 0;
      case kDoneMessage: PostQuitMessage(5); return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        // Read after BeginPaint on purpose. A change that comes later marks the window again and
        // brings another paint; reading before BeginPaint could miss a change whose invalidation
        // BeginPaint then clears.
        painted = latest.load();
        EndPaint(h, &ps);
        return 0;
      }
      default: return std::nullopt;
    }
  };
  g_seen.reserve(kThreads * kPostsPerThread * 2);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPostsPerThread; ++i) {
        EXPECT_TRUE(PostMessageW(top, kWorkMessage, static_cast<WPARAM>(t), i));
        if (i % kInvalidateEvery == 0) {
          // The counter goes up before the invalidation, so the paint this call causes sees at
          // least the new value.
          latest.fetch_add(1);
          RECT area{0, 448, 880, 476};
          InvalidateRect(top, &area, TRUE);
        }
      }
    });
  }
  // Joining needs its own thread because the test's thread is busy in the loop. Once all workers
  // have ended, the done message lies behind every post, so none is cut off by the quit.
  std::thread closer([&] {
    for (std::thread& w : workers) w.join();
    PostMessageW(top, kDoneMessage, 0, 0);
  });
  EXPECT_EQ(lf_runLoop(), 5u);
  closer.join();
  gf_pump();  // the quit came before the last paint
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kPostsPerThread)) << "thread " << t;
    // Order is checked within each sender only; how the threads' messages interleave is left open.
    for (int i = 0; i < kPostsPerThread; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
  EXPECT_EQ(painted, latest.load()) << "the last invalidation was followed by a paint";
}

TEST_F(ThreadsTest, OtherThreadsSetChecksTextsAndEnabledStatesWhileTheWindowPaints) {
  constexpr int kRounds = 2000;
  HWND top = makeTop(880, 516);
  HWND box = makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, kBoxId, RECT{5, 121, 17, 133});
  HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, kEditId, RECT{217, 231, 317, 247});
  g_hook = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kDoneMessage) {
      PostQuitMessage(0);
      return 0;
    }
    return std::nullopt;
  };
  std::thread worker([&] {
    char16_t buffer[64];
    for (int i = 0; i < kRounds; ++i) {
      bool on = i % 2 == 0;
      CheckDlgButton(top, kBoxId, on ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), on ? BST_CHECKED : BST_UNCHECKED);
      // Sets the opposite of the mark just written, so each round changes it twice by two routes.
      // The read in between is reliable because no other thread sets it.
      SendMessageW(box, BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
      std::u16string text = on ? u"KLM123" : u"40";
      SetWindowTextW(edit, text.c_str());
      EXPECT_EQ(GetWindowTextW(edit, buffer, 64), static_cast<int>(text.size()));
      EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(top, kEditId)), static_cast<int>(text.size()));
      EnableWindow(edit, on ? TRUE : FALSE);
      SetWindowPos(top, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // The final states: last round had i odd.
    PostMessageW(top, kDoneMessage, 0, 0);
  });
  lf_runLoop();
  worker.join();
  // The last round is i = 1999, where on is false: BM_SETCHECK leaves the box checked, the text is
  // "40", the edit is disabled and the window is not topmost.
  EXPECT_EQ(IsDlgButtonChecked(top, kBoxId), BST_CHECKED);
  EXPECT_EQ(gf_info(edit).text, u"40");
  EXPECT_FALSE(IsWindowEnabled(edit));
  EXPECT_FALSE(gf_isTopmost(top));
  EXPECT_EQ(gf_paintClippedVsFull(top), 0) << "every change was invalidated where it shows";
}

// The program's message writers hold their own lock while they invalidate, and the paint takes that
// lock: the layer must not hold its lock while the paint runs.
TEST_F(ThreadsTest, WorkerHoldingItsOwnLockWhileInvalidatingDoesNotDeadlockThePaint) {
  constexpr int kRounds = 3000;
  constexpr auto kDeadlockWait = std::chrono::milliseconds(5000);
  std::mutex messageMutex;
  std::u16string messageText;
  std::atomic<int> paintsTimedOut{0};
  int paints = 0;
  HWND top = makeTop(880, 516);
  HWND box = makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, kBoxId, RECT{5, 121, 17, 133});
  g_hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kDoneMessage) {
      PostQuitMessage(0);
      return 0;
    }
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // The worker replaces messageText under this mutex, so the text may be read only while holding
    // it. A timeout is counted instead of blocking, which turns a deadlock into a failed check.
    if (lf_lockWithin(messageMutex, kDeadlockWait)) {
      TextOutW(dc, 3, 455, messageText.c_str(), static_cast<int>(messageText.size()));
      messageMutex.unlock();
    } else {
      paintsTimedOut.fetch_add(1);
    }
    ++paints;
    EndPaint(h, &ps);
    return 0;
  };
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Held through all the calls of the round. If one of them waited for the GUI thread, or for
      // a layer lock held during the paint, both threads would wait for each other.
      std::lock_guard lock(messageMutex);
      messageText = i % 2 ? u"Flight not running" : u"Flight resumed";
      RECT area{0, 448, 880, 476};
      InvalidateRect(top, &area, TRUE);
      SendMessageW(box, BM_SETCHECK, i % 2 ? BST_CHECKED : BST_UNCHECKED, 0);
      PostMessageW(top, WM_APP + 7, 0, 0);
    }
    PostMessageW(top, kDoneMessage, 0, 0);
  });
  lf_runLoop();
  worker.join();
  // The quit may have overtaken the last paint; pumping delivers it before paints is checked.
  gf_pump();
  EXPECT_EQ(paintsTimedOut.load(), 0);
  EXPECT_GT(paints, 0);
}

// Ends the whole test program when the GUI thread stays asleep: a lost wake-up would otherwise
// hang the message loop for good.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          // The predicate keeps a spurious wake-up from counting as the end. The result is false
          // only when finished_ is still unset at the limit.
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "the message loop was never woken\n");
            // The blocked thread cannot be unwound, so the process ends at once, without running
            // destructors that might wait for it.
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      // Setting the flag under the mutex closes the gap between the watcher's check and its wait,
      // where a notification would be lost.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last because members are initialised in this order: the thread uses the mutex, the
  // condition and the flag as soon as it starts.
  std::thread thread_;
};

struct WakeTest : ThreadsTest {
  static inline WNDPROC s_previous = nullptr;
  // A control that ends the message loop when it is painted.
  static LRESULT quitOnPaint(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The quit is only noted here; the paint still goes on to the control's own procedure and is
    // completed.
    if (m == WM_PAINT) PostQuitMessage(0);
    return CallWindowProcW(s_previous, h, m, w, l);
  }
};

TEST_F(WakeTest, ChangesFromAnotherThreadWakeABlockedMessageLoop) {
  constexpr auto kLetTheLoopSleep = std::chrono::milliseconds(20);
  struct Case {
    const char* name;
    std::function<void(HWND top, HWND box, HWND edit)> change;
    // Chooses which control gets quitOnPaint: the box if true, otherwise the edit. In the "post"
    // case nothing is repainted and the hook ends the loop.
    bool paintsTheBox;
  };
  const Case cases[] = {
      {"invalidate", [](HWND top, HWND, HWND) { InvalidateRect(top, nullptr, TRUE); }, true},
      {"check", [](HWND top, HWND, HWND) { CheckDlgButton(top, kBoxId, BST_CHECKED); }, true},
      {"disable", [](HWND, HWND box, HWND) { EnableWindow(box, FALSE); }, true},
      {"text", [](HWND, HWND, HWND edit) { SetWindowTextW(edit, u"EHAM"); }, false},
      {"post", [](HWND top, HWND, HWND) { PostMessageW(top, kDoneMessage, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so it is undone before each case starts afresh.
    // The framework's own TearDown matches the last SetUp.
    TearDown();
    SetUp();
    HWND top = makeTop(880, 516);
    HWND box = makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, kBoxId, RECT{5, 121, 17, 133});
    HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, kEditId, RECT{217, 231, 317, 247});
    // The first paints must be gone before quitOnPaint is installed; otherwise they would end the
    // loop without any change from the worker.
    gf_pump();
    s_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(c.paintsTheBox ? box : edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&quitOnPaint)));
    g_hook = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == kDoneMessage) PostQuitMessage(0);
      return std::nullopt;
    };
    Watchdog watchdog(std::chrono::seconds(10));
    std::thread worker([&] {
      // Gives the loop time to fall asleep inside GetMessageW. If it is not asleep by then, the
      // case still passes but does not test the wake-up.
      std::this_thread::sleep_for(kLetTheLoopSleep);
      c.change(top, box, edit);
    });
    lf_runLoop();
    worker.join();
  }
}

}  // namespace
}  // namespace kvt::testing_window
