#pragma once
// Shared helpers of the core tests: a temporary folder and a log captured into it.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"

namespace kvt::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("kvt-test-" + std::to_string(rd()) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The what() text of the std::filesystem::filesystem_error that fn throws; empty when it
// throws none.
template <typename Fn>
std::string fsErrorText(Fn&& fn) {
  try {
    fn();
  } catch (const std::filesystem::filesystem_error& e) {
    return e.what();
  }
  return "";
}

// Opens the log in its own temp folder for one test and reads it back.
class CapturedLog {
 public:
  CapturedLog() { gf_openLogFileAt(m_dir / "Log.txt"); }
  ~CapturedLog() { gf_closeLogFile(); }
  std::string text() {
    gf_flushLog();
    return readFile(m_dir / "Log.txt");
  }
  // The lines after the header line.
  std::vector<std::string> lines() {
    auto all = splitLines(text());
    if (!all.empty()) all.erase(all.begin());
    return all;
  }

 private:
  TempDir m_dir;
};

}  // namespace kvt::test
