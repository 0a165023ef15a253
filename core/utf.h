#pragma once
// UTF-8 <-> UTF-16 at the system boundary. Invalid input is refused, never replaced.
#include <string>
#include <string_view>

namespace kvt {

// Throws win32::Utf8ConversionException (direction 0, error 1113 for invalid UTF-8) or
// gf_utf8OverflowError() for a text longer than 2147483647 bytes.
std::u16string gf_utf8ToUtf16(std::string_view text);
// Throws win32::Utf8ConversionException (direction 1, error 1113 for invalid UTF-16, such as
// an unpaired surrogate) or gf_utf8OverflowError().
std::string gf_utf16ToUtf8(std::u16string_view text);

}  // namespace kvt
