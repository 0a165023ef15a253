// Messages of the program's exception types.
#include "core/errors.h"

#include <fmt/format.h>

namespace kvt {

// Both constructors build the whole what() text while initialising the base, because a
// runtime_error's message cannot change afterwards: user error 5 with "disk full" reads "5: disk
// full".
UserErrorException::UserErrorException(std::int32_t code, const std::string& text)
    : std::runtime_error(code == kPlainUserErrorCode ? text : fmt::format("{}: {}", code, text)) {}

SysErrorException::SysErrorException(std::int32_t code, const std::string& text)
    : std::runtime_error(fmt::format("sys error {}: {}", code, text)) {}

std::overflow_error gf_utf8OverflowError() {
  return std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
}

}  // namespace kvt
