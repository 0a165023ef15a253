/*
 * Turns one weather datagram into an optional QNH in hPa and the log lines that explain what was
 * found. The value passes through one variable: taken from whatever JSON type the member has,
 * converted when it is too large for hPa, then checked against the plausible range. Nothing is
 * thrown for a bad datagram, as parse errors end up as a log line.
 */
#include "links/rt_qnh.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/bounded_documents.h"
#include "core/log_repeats.h"

namespace kvt {

namespace {

// Values beyond this are certainly not a QNH; keeps every conversion below defined.
constexpr double kMaxConvertible = 1e12;

enum class TextNumber { Ok, NoDigits, OutOfRange };

// The decimal integer at the start of a text: blanks skipped, an optional sign, digits.
TextNumber lf_leadingInteger(const std::string& text, long long& value) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // "1013 hPa" gives 1013, while "", "abc" and "+-5" have no digit where one must stand.
  if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
    return TextNumber::NoDigits;
  }
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    v = v * 10 + (text[i] - '0');
    // Checked at each digit, so a long run of digits cannot overflow v. 2147483648 still passes
    // here because its negative fits an int; the check after the sign refuses the positive one.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
      return TextNumber::OutOfRange;
    }
  }
  v = negative ? -v : v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) {
    return TextNumber::OutOfRange;
  }
  value = v;
  return TextNumber::Ok;
}

}  // namespace

QnhReading gf_readQnhDatagram(std::string_view datagram) {
  QnhReading reading;
  const std::string shown = gf_quoted(datagram);
  try {
    const nlohmann::json j = gf_parseBoundedJson(datagram);
    // JSON that is no object, or an object without the member, becomes null and leaves by the same
    // early return as a null member.
    const nlohmann::json member = j.is_object() && j.contains("QNH") ? j.at("QNH") : nlohmann::json();
    long long q = kStandardQnh;
    if (member.is_null() || ((member.is_object() || member.is_array()) && member.empty())) {
      reading.log.push_back({false, fmt::format("no QNH {}", shown), QnhNote::NoQnh});
      return reading;
    }
    if (member.is_number_integer()) {
      if (member.is_number_unsigned()) {
        const auto u = member.get<unsigned long long>();
        // Capped before the cast, since a value above the signed range would turn negative; the
        // cap itself fails the range check later.
        q = u > static_cast<unsigned long long>(kMaxConvertible) ? static_cast<long long>(kMaxConvertible)
                                                                 : static_cast<long long>(u);
      } else {
        q = member.get<long long>();
      }
    } else if (member.is_number_float()) {
      const double d = member.get<double>();
      q = std::fabs(d) > kMaxConvertible ? static_cast<long long>(kMaxConvertible) : std::lround(static_cast<float>(d));
    } else if (member.is_string()) {
      switch (lf_leadingInteger(member.get<std::string>(), q)) {
        case TextNumber::Ok: break;
        case TextNumber::NoDigits:
          reading.log.push_back({true, "QNH string invalid arg: invalid stoi argument", QnhNote::StringInvalid});
          // Unlike a missing QNH, an unreadable string does not return: 1013 goes on through the
          // checks and is stored.
          q = kStandardQnh;
          break;
        case TextNumber::OutOfRange:
          reading.log.push_back(
              {true, "QNH string out of range: stoi argument out of range", QnhNote::StringOutOfRange});
          q = kStandardQnh;
          break;
      }
    } else {
      reading.log.push_back({false, fmt::format("no QNH {}", shown), QnhNote::NoQnh});
    }
    // 2992 becomes 1013 (1013.25 rounded). After conversion 2745 to 3190 are plausible, while 1081
    // turns into 366 and is refused below.
    if (q > kMaxHpaQnh) {
      q = std::llround(static_cast<double>(q) * kHpaPerHundredthInHg);
    }
    if (q < kMinHpaQnh || q > kMaxHpaQnh) {
      reading.log.push_back({false, fmt::format("? Strange QNH {} found in {}", q, shown), QnhNote::Strange});
      return reading;
    }
    reading.qnh = static_cast<int>(q);
  } catch (const std::exception& e) {
    reading.log.push_back({false, fmt::format("Exception {}, in {}", gf_quoted(e.what()), shown), QnhNote::Exception});
  }
  return reading;
}

}  // namespace kvt
