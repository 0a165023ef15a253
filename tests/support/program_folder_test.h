#pragma once
// A temporary program folder (input/, airports/, a per-user folder) with the log written into it and
// the message line captured, so a test can check files, log lines and messages of one operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "input");
    std::filesystem::create_directories(m_dir.path() / "airports");
    std::filesystem::create_directories(m_dir.path() / "user");
    gf_setProgramFolder(m_dir.path());
    gf_setDataFolder(m_dir.path() / "user");
    gf_resetAllParametersToDefaults();
    gf_openLogFileAt(m_dir.path() / "Log.txt");
    m_sink = std::make_shared<RecordingUi>();
    gf_setUiSink(m_sink);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
  }
  void TearDown() override {
    gf_setUiSink(nullptr);
    gf_closeLogFile();
    gf_setProgramFolder({});
    gf_setDataFolder({});
  }

  const std::filesystem::path& folder() const { return m_dir.path(); }
  std::filesystem::path at(const std::string& relative) const { return m_dir.path() / relative; }

  // The log lines written since SetUp, without the header line.
  std::vector<std::string> logLines() const { return gf_logLinesOf(m_dir.path() / "Log.txt"); }
  bool logHas(const std::string& line) const {
    const auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string logText() const {
    std::string text;
    for (const auto& line : logLines()) text += line + "\n";
    return text;
  }
  // The texts shown on the message line (messages and errors), in order.
  std::vector<std::string> messages() const { return m_sink->shown(); }

  // The files and folders below the program folder, relative, sorted (the log and the user folder left out).
  std::vector<std::string> tree() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.path())) {
      auto rel = std::filesystem::relative(e.path(), m_dir.path()).string();
      if (rel == "Log.txt" || rel.starts_with("user")) continue;
      names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void writeFile(const std::string& relative, const std::string& bytes) const { gf_writeBytes(at(relative), bytes); }

 private:
  TempDir m_dir;
  std::shared_ptr<RecordingUi> m_sink;
};

}  // namespace kvt::test
