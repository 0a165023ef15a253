/*
 * Reads and writes whole files as raw bytes, and splits or searches text already in memory.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace kvt::test {

std::string gf_readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void gf_writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> gf_splitLines(const std::string& text) {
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
  // "a\nb" gives two lines and "a\n" gives one; an empty line in the middle is kept.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int gf_occurrences(const std::string& text, const std::string& what) {
  // An empty text would be found again at the same position without end, as the search moves on by
  // its size.
  if (what.empty()) return 0;
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace kvt::test
