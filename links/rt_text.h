#pragma once
// Texts that arrive from the network reach log lines, the window and files only as printable ASCII.
#include <string>
#include <string_view>

namespace kvt {

// Every byte is printable ASCII (blank to "~").
bool gf_isPrintableText(std::string_view text);
// A copy with every byte outside blank..."~" replaced by "?".
std::string gf_printableCopy(std::string_view text);

}  // namespace kvt
