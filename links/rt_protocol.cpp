#include "links/rt_protocol.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/bounded_documents.h"
#include "core/geo.h"
#include "core/log_repeats.h"

namespace kvt {

namespace {

// Pitch and bank travel in hundred-thousandths of a radian, altitude and speed in thousandths.
constexpr double kAngleScale = 100000.0;
constexpr double kThousand = 1000.0;

// A whole number without decimals or exponent; a value beyond 64 bits is no value at all.
long long lf_whole(double value) { return std::isfinite(value) && std::fabs(value) < 9.2e18 ? std::llround(value) : 0; }

// The shortest text that reads back to the same value, in plain or exponent form, whichever is
// shorter: 300000 is "3e+05", 250500 stays "250500" (fmt's "{}" keeps the plain form below 1e16).
std::string lf_shortest(double value) {
  char text[64];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// A member that names nothing: null, or an empty object or array.
bool lf_emptyMember(const nlohmann::json& member) {
  return member.is_null() || ((member.is_object() || member.is_array()) && member.empty());
}

}  // namespace

std::string gf_positionLine(const RtUserPosition& p) {
  return fmt::format("Qs121={};{};{:.6f};{};{};{:.6f};{:.6f}\r\n", lf_whole(p.pitch * kAngleScale),
                     lf_whole(p.bank * kAngleScale), p.heading, lf_whole(p.altitudeFt * kThousand),
                     lf_shortest(p.groundSpeedKt * kThousand), p.latitudeDeg * kDegToRad, p.longitudeDeg * kDegToRad);
}

std::string gf_timeLine(std::int64_t seconds) { return fmt::format("Qs123={}\r\n", seconds * 1000); }

bool gf_isCompleteReply(std::string_view reply) { return nlohmann::json::accept(reply); }

RtVersionReply gf_readVersionReply(std::string_view reply) {
  RtVersionReply result;
  result.version = "?";
  if (reply.empty()) {
    result.problem = "empty reply";
    return result;
  }
  try {
    const nlohmann::json j = gf_parseBoundedJson(reply);
    if (!j.is_object()) {
      result.problem = "not a JSON object: " + gf_quoted(reply);
      return result;
    }
    if (j.contains("version")) {
      const nlohmann::json& v = j.at("version");
      if (v.is_string()) {
        if (!v.get<std::string>().empty()) {
          result.version = gf_quoted(v.get<std::string>());
        }
      } else if (v.is_number()) {
        result.version = v.dump();
      } else if (!lf_emptyMember(v)) {
        result.problem = "version of another type: " + gf_quoted(reply);
        return result;
      }
    }
    bool professional = true;
    if (j.contains("level")) {
      const nlohmann::json& level = j.at("level");
      if (!lf_emptyMember(level) && !(level.is_string() && level.get<std::string>().empty())) {
        if (level.is_number_integer()) {
          professional = level.get<long long>() == 2;
        } else if (level.is_number_float()) {
          professional = std::trunc(level.get<double>()) == 2.0;  // its whole part, as 2.0
        } else {
          result.problem = "level of another type: " + gf_quoted(reply);
          return result;
        }
      }
    }
    result.professional = professional;
    result.understood = true;
  } catch (const std::exception& e) {
    result.problem = gf_quoted(e.what());
  }
  return result;
}

std::string gf_editionText(const RtVersionReply& reply) {
  return fmt::format("RT{} edition: {}", reply.professional ? " prof" : " stnd", reply.version);
}

}  // namespace kvt
