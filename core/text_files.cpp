// Text file readers and atomic writers.
#include "core/text_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/log.h"
#include "core/text_in_file.h"
#include "core/ui_seam.h"
#include "core/utf.h"
#include "platform/system/durable_files.h"

namespace kvt {

namespace {

// A byte-order mark overrules bigEndianDefault and is skipped. FF FE 41 00 sets little endian and
// pos 2, then takes 00 as the high and 41 as the low byte, giving U+0041. An odd byte at the end
// is dropped.
std::u16string lf_decodeUtf16(const std::string& bytes, bool bigEndianDefault) {
  std::size_t pos = 0;
  bool bigEndian = bigEndianDefault;
  if (bytes.size() >= 2) {
    auto b0 = static_cast<unsigned char>(bytes[0]);
    auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      bigEndian = false;
      pos = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      bigEndian = true;
      pos = 2;
    }
  }
  std::u16string out;
  out.reserve((bytes.size() - pos) / 2);
  for (; pos + 1 < bytes.size(); pos += 2) {
    // Goes through unsigned char because a negative char would spread its sign bits into the
    // combined value.
    auto hi = static_cast<unsigned char>(bytes[bigEndian ? pos : pos + 1]);
    auto lo = static_cast<unsigned char>(bytes[bigEndian ? pos + 1 : pos]);
    out.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  return out;
}

}  // namespace

int gf_detectEncoding(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    gf_log(fmt::format("cannot open file {} for character encoding, err: {}", path.string(), errno));
    return kEncodingNotOpened;
  }
  unsigned char head[3] = {0, 0, 0};
  in.read(reinterpret_cast<char*>(head), 3);
  // A file under three bytes makes the read fail, but gcount still tells how many bytes of head
  // are real, so a UTF-16 mark alone is recognised.
  std::streamsize got = in.gcount();
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) return kEncodingUtf16Le;
  if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) return kEncodingUtf16Be;
  // Only the full mark: EF BB followed by another byte is real text (U+FEC0..U+FEFF).
  if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return kEncodingUtf8Bom;
  return kEncodingNarrow;
}

void gf_wideLinesToUtf8(std::u16string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    std::u16string_view line =
        text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    // Also takes a CR off a last line that has no line feed.
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(gf_utf16ToUtf8(line));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
}

bool gf_readTextLines(int encoding, const std::filesystem::path& path, std::vector<std::string>& lines) {
  if (encoding == kEncodingUtf16Le || encoding == kEncodingUtf16Be) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      // The true matters only for text without a mark; otherwise the mark in the bytes, not the
      // encoding argument, sets the order.
      gf_wideLinesToUtf8(lf_decodeUtf16(bytes, true), lines);
    } catch (const win32::Utf8ConversionException& e) {
      gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", e.errorCode()), true);
      return false;
    } catch (const std::runtime_error& e) {
      gf_showMessage(fmt::format("conversion from error from utf16 to utf8: {}", e.what()), true);
      return false;
    }
    return true;
  }
  TextInFile file;
  if (!file.open(path)) return false;
  // The caller's vector may already hold lines, so the mark is looked for in the first line this
  // file adds, not in the vector's first.
  std::size_t first = lines.size();
  gf_readLines(file, lines);
  if (encoding == kEncodingUtf8Bom && lines.size() > first && lines[first].rfind("\xEF\xBB\xBF", 0) == 0) {
    lines[first].erase(0, 3);
  }
  return true;
}

// An empty file gives nothing, like one that did not open, but a lone line feed succeeds with one
// empty line. A UTF-8 byte-order mark stays in the first line.
std::optional<std::vector<std::string>> gf_readAllLines(const std::filesystem::path& path, std::size_t expectedLines) {
  std::vector<std::string> lines;
  lines.reserve(expectedLines);
  TextInFile file;
  if (!file.open(path)) return std::nullopt;
  gf_readLines(file, lines);
  if (lines.empty()) return std::nullopt;
  return lines;
}

std::optional<std::vector<std::string>> TextFile::readAllLines(std::size_t expectedLines) {
  auto result = gf_readAllLines(path, expectedLines);
  // A failed read empties lines, so none from an earlier call remain; the returned lines are a
  // separate copy.
  lines = result ? *result : std::vector<std::string>{};
  return result;
}

bool gf_replaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& write) {
  return gf_replaceFileDurably(path, [&](const std::filesystem::path& temporary) {
    // Binary mode keeps '\n' a single LF on Windows.
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return false;
    bool ok = write(out);
    // Flush before testing, since buffered bytes may fail only when written out; close can fail
    // too, hence the last test. Closing here also ends this stream's hold on the temporary before
    // it replaces the target.
    out.flush();
    ok = ok && out.good();
    out.close();
    return ok && !out.fail();
  });
}

bool gf_writeFile(std::string_view text, const std::filesystem::path& path, bool withLineEnd) {
  return gf_replaceFile(path, [&](std::ostream& out) {
    out << text;
    if (withLineEnd) out << '\n';
    // A failed write shows in the stream's state, which gf_replaceFile tests after this returns,
    // so returning true does not hide it.
    return true;
  });
}

bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  return gf_replaceFile(path, [&](std::ostream& out) {
    for (const std::string& line : lines) out << line << '\n';
    return true;
  });
}

}  // namespace kvt
