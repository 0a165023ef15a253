#pragma once
// Reading text files in the encodings found in simulator packages, and writing text files.
// Every reader takes CR LF line ends like LF ones. Writers replace the target atomically and durably
// (temporary file in the same folder, flushed to disk, then renamed; see platform/system/durable_files.h)
// and report any write error.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

enum TextEncoding : int {
  kEncodingNarrow = 0,     // no byte-order mark
  kEncodingUtf16Le = 1,    // FF FE
  kEncodingUtf16Be = 2,    // FE FF
  kEncodingUtf8Bom = 3,    // EF BB BF
  kEncodingNotOpened = 5,  // the file did not open
};

// Looks at the first bytes: 1 FF FE, 2 FE FF, 3 EF BB BF, else 0 (also for short files).
// A file that does not open logs "cannot open file {} for character encoding, err: {}" and gives 5.
int gf_detectEncoding(const std::filesystem::path& path);

// Appends the file's lines as UTF-8 without line ends. UTF-16 (codes 1 and 2) is decoded in
// the file's byte order (big endian without a mark); a conversion failure shows
// "conversion from error from utf16 to utf8, code: {}" on the message line (logged) and gives
// false, keeping the lines read so far. Code 3 drops the byte-order mark. False when the file
// did not open.
bool gf_readTextLines(int encoding, const std::filesystem::path& path, std::vector<std::string>& lines);

// Splits UTF-16 text at line feeds (a final one adds no line; a CR before it is dropped) and
// appends each line converted to UTF-8. Throws win32::Utf8ConversionException (direction 1).
void gf_wideLinesToUtf8(std::u16string_view text, std::vector<std::string>& lines);

// All lines of a narrow text file, or nothing when it did not open or holds no line.
std::optional<std::vector<std::string>> gf_readAllLines(const std::filesystem::path& path,
                                                        std::size_t expectedLines = 0);

// A path and its lines.
struct TextFile {
  std::filesystem::path path;
  std::vector<std::string> lines;
  // Fills lines; the lines, or nothing (see gf_readAllLines).
  std::optional<std::vector<std::string>> readAllLines(std::size_t expectedLines = 0);
};

// Writes the text (and a line end when asked) into the file, replacing it. False when the file
// could not be written completely; the old content then stays.
bool gf_writeFile(std::string_view text, const std::filesystem::path& path, bool withLineEnd);
// Every line followed by a line end.
bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path);
// The atomic replace behind the writers: write() fills a temporary file beside the target,
// which is flushed to disk and then replaces it; temporaries left by interrupted saves of the
// target are removed first. False (target untouched, temporary removed) on any failure.
bool gf_replaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& write);

}  // namespace kvt
