// The UTF-8 / UTF-16 converters and the line splitting of UTF-16 text. Invalid input is refused with
// the conversion exception, never replaced; whatever converts one way converts back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_files.h"
#include "core/utf.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = kvt::fuzz::gf_text(data, size);
  try {
    const std::u16string wide = kvt::gf_utf8ToUtf16(bytes);
    if (kvt::gf_utf16ToUtf8(wide) != bytes) std::abort();
  } catch (const kvt::win32::Utf8ConversionException&) {}
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  try {
    const std::string narrow = kvt::gf_utf16ToUtf8(wide);
    if (kvt::gf_utf8ToUtf16(narrow) != wide) std::abort();
  } catch (const kvt::win32::Utf8ConversionException&) {}
  std::vector<std::string> lines;
  try {
    kvt::gf_wideLinesToUtf8(wide, lines);
  } catch (const kvt::win32::Utf8ConversionException&) {}
  return 0;
}
