// Narrow text file reader.
#include "core/text_in_file.h"

namespace kvt {

TextInFile::~TextInFile() {
  try {
    if (m_stream.is_open()) m_stream.close();
  } catch (...) {  // a failing close only loses what we no longer need
  }
}

bool TextInFile::open(const std::filesystem::path& path) {
  if (m_stream.is_open()) m_stream.close();
  m_stream.clear();
  m_stream.open(path, std::ios::in | std::ios::binary);
  bool ok = m_stream.is_open();
  m_stream.clear();
  return ok;
}

void TextInFile::readLines(std::vector<std::string>& lines) {
  if (!m_stream.is_open()) return;
  std::string line;
  while (std::getline(m_stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF reads like LF
    lines.push_back(std::move(line));
    line.clear();
  }
  m_stream.clear();
}

void gf_readLines(TextInFile& file, std::vector<std::string>& lines) { file.readLines(lines); }

}  // namespace kvt
