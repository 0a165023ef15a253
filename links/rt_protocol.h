#pragma once
// The lines the program sends its RealTraffic client over TCP, and the client's version reply.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvt {

inline constexpr std::string_view kVersionRequestLine = "Qs999=version\r\n";
inline constexpr std::string_view kExitLine = "exit\r\n";

// The user aircraft as the position line carries it.
struct RtUserPosition {
  double pitch = 0.0;    // radians, as the simulator reports it
  double bank = 0.0;     // radians
  double heading = 0.0;  // true heading, radians
  double altitudeFt = 0.0;
  double groundSpeedKt = 0.0;
  double latitudeDeg = 0.0;
  double longitudeDeg = 0.0;
};

// "Qs121=pitch;bank;heading;altitude;speed;lat;lon\r\n".
std::string gf_positionLine(const RtUserPosition& position);
// "Qs123=<milliseconds since 1970>\r\n".
std::string gf_timeLine(std::int64_t seconds);

struct RtVersionReply {
  bool understood = false;  // a JSON object with usable members
  bool professional = false;
  std::string version;  // printable; "?" when the reply names none
  std::string problem;  // why the reply was not understood, printable, for the log
};

// The reply to the version request. A missing or empty "level" means the professional edition,
// 2 professional, any other number standard. An empty, malformed or ill-typed reply is not understood (standard).
RtVersionReply gf_readVersionReply(std::string_view reply);
// "RT{} edition: {}" with " prof" or " stnd" and the version.
std::string gf_editionText(const RtVersionReply& reply);
// The reply so far is a complete JSON value (the client may send it in pieces).
bool gf_isCompleteReply(std::string_view reply);

}  // namespace kvt
