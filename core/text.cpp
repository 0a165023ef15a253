// Text helpers.
#include "core/text.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace kvt {

namespace {

// Room reserved for the parts of a traffic line / reference data field list.
constexpr std::size_t kCsvReserve = 24;
constexpr std::size_t kSemicolonReserve = 16;

// Compares directly instead of calling std::isspace, so the locale plays no part and negative char
// values do no harm; vertical tab and form feed are not trimmed.
bool lf_isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The loop ends once start reaches the size, which is why a trailing separator adds no part: "a,
// b," is cut at 1 and 4, then start is 5. reserve is only a starting capacity; longer lists still
// grow the vector.
std::vector<std::string> lf_split(std::string_view text, char separator, std::size_t reserve) {
  std::vector<std::string> parts;
  parts.reserve(reserve);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(gf_trim(text.substr(start)));
      break;
    }
    parts.push_back(gf_trim(text.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

struct SocketText {
  int code;
  const char* text;
};

// Scanned from the front, first match wins: the entries need no order, but a second one for the
// same code would never be reached.
constexpr SocketText kSocketTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Messenger too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send numLines socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

}  // namespace

std::string gf_trim(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && lf_isSpace(text[start])) ++start;
  while (end > start && lf_isSpace(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

std::vector<std::string> gf_splitCsv(std::string_view text) { return lf_split(text, ',', kCsvReserve); }
std::vector<std::string> gf_splitSemicolon(std::string_view text) { return lf_split(text, ';', kSemicolonReserve); }

// A text without white space returns early and keeps a trailing comma: "a,b," stays, while "a, b,"
// becomes "a,b". Blanks inside a part survive: "x y, z" gives "x y,z".
void gf_normalizeCommaList(std::string& text) {
  if (text.find_first_of(" \t\n\r") == std::string::npos) return;
  std::string joined;
  for (const std::string& part : gf_splitCsv(text)) {
    joined += part;
    joined += ',';
  }
  if (!joined.empty()) joined.pop_back();
  text = std::move(joined);
}

// In ab"cd"ef the quotes are at 2 and 5, so 5 - 2 - 1 = 2 characters are taken from index 3. Two
// adjacent quotes give an empty text, just as a lone quote does.
std::string gf_betweenQuotes(std::string_view text) {
  std::size_t first = text.find('"');
  if (first == std::string_view::npos) return std::string(text);
  std::size_t second = text.find('"', first + 1);
  if (second == std::string_view::npos) return {};
  return std::string(text.substr(first + 1, second - first - 1));
}

// "12:30" gives "12" and "30"; "12:30:15" gives "12" and an empty second. text must not view the
// string passed as second, which is overwritten before the first part is copied out.
std::string gf_splitAtColon(std::string_view text, std::string& second) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    second.clear();
    return std::string(text);
  }
  std::string_view rest = text.substr(colon + 1);
  // With a further ':' there is no second part; never leave the caller's old value in it.
  second = rest.find(':') == std::string_view::npos ? std::string(rest) : std::string();
  return std::string(text.substr(0, colon));
}

// Only other is folded, so the arguments cannot be swapped: "ABC" with "abc" is true, "abc" with
// "ABC" is false, and so is "abc" with "abc".
bool gf_equalsUpper(std::string_view text, std::string_view other) {
  if (text.size() != other.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = other[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (text[i] != c) return false;
  }
  return true;
}

bool gf_equalsWithStar(std::string_view text, std::string_view other) {
  // The size test must come first: it ensures other has the character that back() needs. An empty
  // text matches "*".
  return other.size() == text.size() + 1 && other.back() == '*' && other.substr(0, text.size()) == text;
}

std::string gf_formatNumber(float number) {
  // Infinity equals its own truncation, so without the isfinite test it would print here in lower
  // case. The value is tested before rounding: 3 gives "3", but 2.96 gives "3.0".
  if (std::isfinite(number) && number == std::trunc(number)) return fmt::format("{:.0f}", number);
  return fmt::format("{:.1F}", number);
}

std::string gf_socketErrorText(int code) {
  for (const SocketText& entry : kSocketTexts) {
    if (entry.code == code) return fmt::format("{} {}", code, entry.text);
  }
  return fmt::format("{} Unknown errror code", code);
}

}  // namespace kvt
