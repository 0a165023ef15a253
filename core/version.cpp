// Version parsing and printing.
#include "core/version.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/bounded_documents.h"

namespace kvt {

namespace {

// Longest text tried as JSON: a version file holds one short object; longer texts are
// refused so that outside input cannot make the parser work without bound.
constexpr std::size_t kMaxJsonVersionLength = 4096;

bool lf_isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits "digits.digits.digits" (the whole text, literal dots) into its three numbers.
bool lf_splitDotted(std::string_view text, std::string_view (&parts)[3]) {
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t start = pos;
    while (pos < text.size() && lf_isDigit(text[pos])) ++pos;
    if (pos == start) return false;
    parts[i] = text.substr(start, pos - start);
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
  }
  return pos == text.size();
}

bool lf_toInt(std::string_view digits, std::int32_t& out) {
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && ptr == digits.data() + digits.size();
}

bool lf_jsonMember(const nlohmann::json& object, const char* name, std::int32_t& out) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (it->is_boolean()) {
    out = it->get<bool>() ? 1 : 0;
    return true;
  }
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(value);
    return true;
  }
  if (it->is_number_integer()) {
    auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
  }
  if (it->is_number_float()) {  // read as an integer, like any number, when it fits
    double value = it->get<double>();
    if (!(value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0)) {
      return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
  }
  return false;  // texts, arrays, objects, null: not a number
}

}  // namespace

// Fields are filled one after the other; the first that fails ends the reading and the
// fields read before it keep their values.
Version::Version(std::string_view text) {
  if (text.empty()) return;
  std::string_view parts[3];
  if (lf_splitDotted(text, parts)) {
    if (lf_toInt(parts[0], major) && lf_toInt(parts[1], minor)) lf_toInt(parts[2], patch);
    return;
  }
  if (text.size() > kMaxJsonVersionLength) return;
  nlohmann::json json = gf_parseBoundedJsonOrDiscarded(text);
  if (json.is_discarded() || !json.is_object()) return;
  if (lf_jsonMember(json, "major", major) && lf_jsonMember(json, "minor", minor)) {
    lf_jsonMember(json, "patch", patch);
  }
}

std::optional<Version> gf_dottedVersion(std::string_view text) {
  std::string_view parts[3];
  Version version;
  if (!lf_splitDotted(text, parts) || !lf_toInt(parts[0], version.major) || !lf_toInt(parts[1], version.minor) ||
      !lf_toInt(parts[2], version.patch)) {
    return std::nullopt;
  }
  return version;
}

std::string Version::toString() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace kvt
