#pragma once
// A stand-in for the download server's airport archive: answers from a table of addresses (any
// other is absent, those marked failing break off) and records what was asked.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "airports/airport_sources.h"
#include "refdata/download.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

class FakeArchive {
 public:
  FakeArchive() {
    gf_resetArchiveAnswers();
    gf_setArchiveDownloader([this](const std::string& url, const std::filesystem::path& target) {
      // The transfer threads call one after the other: each call waits for its own.
      std::unique_lock lock(m_mutex);
      m_released.wait(lock, [this] { return !m_held; });
      asked.push_back(url);
      if (failing.count(url) != 0) return ArchiveFetch::Failed;
      const auto it = files.find(url);
      if (it == files.end()) return ArchiveFetch::Absent;
      gf_writeBytes(target, it->second);
      return ArchiveFetch::Received;
    });
  }
  ~FakeArchive() {
    release();
    gf_endArchiveTransfers();
    gf_setArchiveDownloader(nullptr);
  }
  // The file at path below the base ("MSFS/archive/stock/EGLL.xml").
  void serve(const std::string& path, std::string body) { files[g_downloadBase + path] = std::move(body); }
  std::string url(const std::string& path) const { return g_downloadBase + path; }

  // Transfers wait from hold() to release(), as over a slow link.
  void hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
  }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_held = false;
    }
    m_released.notify_all();
  }
  // Addresses whose transfer breaks off (a failure, not an absence).
  void fail(const std::string& path) { failing.insert(g_downloadBase + path); }

  std::map<std::string, std::string> files;
  std::set<std::string> failing;
  std::vector<std::string> asked;

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
};

}  // namespace kvt::test
