// UTF-8 <-> UTF-16 conversion through the system stand-in's converters.
#include "core/utf.h"

#include <limits>

#include "core/errors.h"
#include "platform/system/winsys.h"

namespace kvt {

namespace {

// The longest text the system's conversions take: they count in int.
constexpr std::size_t kMaxSystemLength = static_cast<std::size_t>(std::numeric_limits<int>::max());

// Call it straight after the failed conversion: it reads GetLastError before building any string,
// since another system call could overwrite the code. lengthQuery only changes the wording for
// failures other than invalid input; invalid input gets the same message from either call.
[[noreturn]] void lf_throw(std::int32_t direction, bool lengthQuery) {
  std::uint32_t code = win32::GetLastError();
  std::string message;
  if (code == win32::ERROR_NO_UNICODE_TRANSLATION) {
    message = direction == win32::kFromUtf8 ? "Invalid UTF-8 sequence found in input string."
                                            : "Invalid UTF-16 sequence found in input string.";
  } else if (direction == win32::kFromUtf8) {
    message = lengthQuery
                  ? "Cannot get result string length when converting from UTF-8 to UTF-16 (MultiByteToWideChar failed)."
                  : "Cannot convert from UTF-8 to UTF-16 (MultiByteToWideChar failed).";
  } else {
    message = lengthQuery
                  ? "Cannot get result string length when converting from UTF-16 to UTF-8 (WideCharToMultiByte failed)."
                  : "Cannot convert from UTF-16 to UTF-8 (WideCharToMultiByte failed).";
  }
  throw win32::Utf8ConversionException(message, code, direction);
}

}  // namespace

std::u16string gf_utf8ToUtf16(std::string_view text) {
  // The system call fails on a zero length, so empty text is answered here and a result of 0 below
  // can only mean failure.
  if (text.empty()) return {};
  if (text.size() > kMaxSystemLength) throw gf_utf8OverflowError();
  int size = static_cast<int>(text.size());
  // With no buffer the call only measures. Because size is passed, no terminator is needed or
  // counted: the three bytes E2 82 AC give length 1.
  int length = win32::MultiByteToWideChar(win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length == 0) lf_throw(win32::kFromUtf8, true);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  if (win32::MultiByteToWideChar(win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS, text.data(), size, out.data(), length) ==
      0) {
    lf_throw(win32::kFromUtf8, false);
  }
  return out;
}

std::string gf_utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // The limit counts 16-bit units here, not bytes.
  if (text.size() > kMaxSystemLength) throw gf_utf8OverflowError();
  int size = static_cast<int>(text.size());
  // For CP_UTF8 the last two arguments, default character and used-default flag, must be null or
  // the call fails. The length is in bytes and can exceed size: a surrogate pair, two units, gives
  // 4.
  int length = win32::WideCharToMultiByte(win32::CP_UTF8, win32::WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0,
                                          nullptr, nullptr);
  if (length == 0) lf_throw(win32::kToUtf8, true);
  std::string out(static_cast<std::size_t>(length), '\0');
  if (win32::WideCharToMultiByte(win32::CP_UTF8, win32::WC_ERR_INVALID_CHARS, text.data(), size, out.data(), length,
                                 nullptr, nullptr) == 0) {
    lf_throw(win32::kToUtf8, false);
  }
  return out;
}

}  // namespace kvt
