#pragma once
// Three-number versions of the program and of its downloaded data.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt {

struct Version {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;

  Version() = default;
  constexpr Version(std::int32_t ma, std::int32_t mi, std::int32_t pa) : major(ma), minor(mi), patch(pa) {}
  // "N.N.N" (whole text, literal dots, each number within int32), else a JSON object with
  // integer members "major", "minor", "patch" (true/false count as 1/0). Anything else gives
  // 0.0.0; a number that does not fit or a member that is no number ends the reading, and the
  // fields read before it keep their values ("1.99999999999.1" is 1.0.0). Never throws;
  // linear in the text's length.
  explicit Version(std::string_view text);

  std::string toString() const;  // "{}.{}.{}"
  auto operator<=>(const Version&) const = default;
};

// The version of a text in the stored "N.N.N" form only (the whole text, each number within int32);
// empty for any other text.
std::optional<Version> gf_dottedVersion(std::string_view text);

// The running program's version.
inline constexpr Version g_programVersion{10, 7, 1};

}  // namespace kvt
