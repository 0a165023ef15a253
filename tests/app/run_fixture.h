#pragma once
// Shared fixture of the run tests: a temp program folder and data folder, the log in the
// temp folder, a recording message line, a fast clock, the run services table reset, and a
// journal that hooks append to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/run_clock.h"
#include "app/run_services.h"
#include "app/startup.h"
#include "app/stop.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"

namespace kvt::test {

// Thread-safe list of what happened, in order.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }
  int count(const std::string& entry) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_entries.begin(), m_entries.end(), entry));
  }
  // Position of the first entry, or -1.
  int indexOf(const std::string& entry) const {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

// The message line as the window would keep it, with every call recorded.
class RecordingUi : public UiSink {
 public:
  void showMessage(std::string_view text, bool log) override {
    journal.add("message:" + std::string(text));
    if (log && !text.empty()) gf_logLine(text);
  }
  void showError(std::string_view text) override {
    journal.add("error:" + std::string(text));
    gf_logLine("Error " + std::string(text));
  }
  void clearMessage() override {}
  void requestRepaint(UiArea) override {}
  Journal journal;
};

// Waits (real time, bounded) until the predicate holds.
template <class P>
bool waitFor(P predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RunFixture : public ::testing::Test {
 protected:
  // Pauses of the sequences run this many times faster than real time.
  static constexpr double kClockFactor = 200;

  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("kvt_run_" + std::to_string(rd()));
    std::filesystem::create_directories(root / "program" / "docs");
    std::filesystem::create_directories(root / "appdata" / "Kestrove");
    gf_setProgramFolder(root / "program");
    gf_setDataFolder(root / "appdata" / "Kestrove");
    gf_openLogFileAt(root / "program" / "Log.txt");
    gf_resetAllParametersToDefaults();
    ui = std::make_shared<RecordingUi>();
    gf_setUiSink(ui);
    clock = std::make_unique<ScaledRunClock>(kClockFactor);
    gf_setRunClock(clock.get());
    gf_runServices() = RunServices{};
    g_stopping = false;
    g_userClosed = false;
    g_restarting = false;
    g_exitReason = ExitReason::NotYetSet;
    g_threadCount = 0;
    gf_resetMainLoopState();
    gf_reopenMainLoopData();  // an exit of the last test keeps the door shut
    gf_installStopHandler();
  }

  void TearDown() override {
    // Nothing of a sequence may outlive the test.
    EXPECT_TRUE(waitFor([] { return g_threadCount.load() == 0; })) << "threads still running";
    gf_joinStopThread();
    gf_setStopHandler(nullptr);
    gf_setRunClock(nullptr);
    gf_setUiSink(nullptr);
    gf_runServices() = RunServices{};
    // A failed run leaves its log in the test's output, so a failure seen only once can be read.
    if (::testing::Test::HasFailure()) std::cout << "---- program log ----\n" << logText() << "---- end ----\n";
    gf_closeLogFile();
    gf_setProgramFolder(".");
    gf_setDataFolder({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::string logText() const {
    gf_flushLog();
    std::ifstream in(root / "program" / "Log.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
  }

  std::filesystem::path root;
  std::shared_ptr<RecordingUi> ui;
  std::unique_ptr<ScaledRunClock> clock;
  Journal journal;
};

}  // namespace kvt::test
