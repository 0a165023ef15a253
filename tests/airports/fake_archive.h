#pragma once
// A stand-in for the download server's airport archive: answers from a table of addresses and
// records what was asked.
#include <filesystem>
#include <map>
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
      asked.push_back(url);
      const auto it = files.find(url);
      if (it == files.end()) return false;
      gf_writeBytes(target, it->second);
      return true;
    });
  }
  ~FakeArchive() {
    gf_setArchiveDownloader(nullptr);
    gf_resetArchiveAnswers();
  }
  // The file at path below the base ("MSFS/archive/stock/EGLL.xml").
  void serve(const std::string& path, std::string body) { files[g_downloadBase + path] = std::move(body); }
  std::string url(const std::string& path) const { return g_downloadBase + path; }

  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
};

}  // namespace kvt::test
