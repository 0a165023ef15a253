#pragma once
// The program's own exception types.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvt {

// A failure the user must act on; shown on the message line, the program goes on.
// Message: "{code}: {text}", or the text alone for code 99.
class UserErrorException : public std::runtime_error {
 public:
  UserErrorException(std::int32_t code, const std::string& text);
};

// A failure of the system or of input data. Message: "sys error {code}: {text}".
class SysErrorException : public std::runtime_error {
 public:
  SysErrorException(std::int32_t code, const std::string& text);
};

// The error code that a user error with code 99 leaves out of its message.
inline constexpr std::int32_t kPlainUserErrorCode = 99;

namespace win32 {

// A failed conversion between UTF-8 and UTF-16.
class Utf8ConversionException : public std::runtime_error {
 public:
  // direction: 0 UTF-8 -> UTF-16, 1 UTF-16 -> UTF-8.
  Utf8ConversionException(const std::string& message, std::uint32_t errorCode, std::int32_t direction)
      : std::runtime_error(message), m_errorCode(errorCode), m_direction(direction) {}
  std::uint32_t errorCode() const noexcept { return m_errorCode; }
  std::int32_t direction() const noexcept { return m_direction; }

 private:
  std::uint32_t m_errorCode;
  std::int32_t m_direction;
};

inline constexpr std::int32_t kFromUtf8 = 0;
inline constexpr std::int32_t kToUtf8 = 1;

}  // namespace win32

// "Input string too long: size_t-length doesn't fit into int."
std::overflow_error gf_utf8OverflowError();

}  // namespace kvt
