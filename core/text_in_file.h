#pragma once
// The program's small reader of narrow text files: a local object of the function that reads.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvt {

class TextInFile {
 public:
  TextInFile() = default;
  virtual ~TextInFile();
  TextInFile(const TextInFile&) = delete;
  TextInFile& operator=(const TextInFile&) = delete;

  // Opens the file for reading; false when it cannot be opened (the object stays usable).
  bool open(const std::filesystem::path& path);
  bool isOpen() const { return m_stream.is_open(); }
  // Appends every line, without its line end (LF or CR LF), in file order. A last line
  // without a line feed is appended too; a final line feed adds no empty line. Bytes are kept
  // as they are. Nothing happens on a stream that is not open.
  void readLines(std::vector<std::string>& lines);

 private:
  std::ifstream m_stream;
};

// Appends the lines of an open file (see TextInFile::readLines).
void gf_readLines(TextInFile& file, std::vector<std::string>& lines);

}  // namespace kvt
