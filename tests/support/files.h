#pragma once
// File and text helpers of the tests: whole files in and out, lines, counts, filesystem error texts.
#include <filesystem>
#include <string>
#include <vector>

namespace kvt::test {

// The file's bytes; empty when it cannot be read.
std::string gf_readFile(const std::filesystem::path& path);
// Writes the bytes as the whole file, making its folders first.
void gf_writeBytes(const std::filesystem::path& path, const std::string& bytes);
// The lines of the text without their "\n"; a last line without one counts too.
std::vector<std::string> gf_splitLines(const std::string& text);
// How often `what` occurs in the text, without overlaps.
int gf_occurrences(const std::string& text, const std::string& what);

// The what() text of the std::filesystem::filesystem_error that fn throws; empty when it
// throws none.
template <typename Fn>
std::string gf_fsErrorText(Fn&& fn) {
  try {
    fn();
  } catch (const std::filesystem::filesystem_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace kvt::test
