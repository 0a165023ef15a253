#include "links/rt_text.h"

namespace kvt {

namespace {
// Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7e).
bool lf_printable(char c) { return c >= 0x20 && c <= 0x7e; }
}  // namespace

bool gf_isPrintableText(std::string_view text) {
  for (const char c : text) {
    if (!lf_printable(c)) {
      return false;
    }
  }
  return true;
}

std::string gf_printableCopy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) {
    if (!lf_printable(c)) {
      c = '?';
    }
  }
  return copy;
}

}  // namespace kvt
