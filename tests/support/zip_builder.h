#pragma once
// Builds zip archives for tests with libzip's write API: file and directory entries, stored or deflated,
// with any entry name (also hostile ones).
#include <filesystem>
#include <string>
#include <vector>

namespace kvt::test {

class ZipBuilder {
 public:
  ZipBuilder& file(std::string name, std::string content, bool stored = false);
  ZipBuilder& directory(std::string name);
  // Writes the archive; throws std::runtime_error when libzip refuses.
  void write(const std::filesystem::path& path) const;
  // The archive's bytes, written through a temporary file next to hint.
  std::string bytes(const std::filesystem::path& scratch) const;

 private:
  struct Entry {
    std::string name;
    std::string content;
    bool directory = false;
    bool stored = false;
  };
  std::vector<Entry> m_entries;
};

// Flips one byte of the first stored entry's data (found by its content), so its CRC no longer matches.
std::string gf_corruptStoredContent(std::string archive, const std::string& content);

}  // namespace kvt::test
