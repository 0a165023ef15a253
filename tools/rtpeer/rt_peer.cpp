#include "tools/rtpeer/rt_peer.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace kvt::rtpeer {

namespace {

// Pause between the two pieces of a split answer: long enough that they arrive apart.
constexpr std::chrono::milliseconds kPiecePause{150};
// Pause between connection attempts while the server is not yet listening.
constexpr std::chrono::milliseconds kConnectRetry{20};

constexpr double kPi = 3.141592653589793;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kNmPerDegree = 60.0;
constexpr double kMetresPerNm = 1852.0;

int lf_msLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::string gf_versionReply(Edition edition, std::string_view version) {
  return fmt::format(R"({{"version":"{}","level":{}}})", version, edition == Edition::Professional ? 2 : 1);
}

TcpPeer::~TcpPeer() { drop(); }

bool TcpPeer::connect(std::uint16_t port, int timeoutMs) {
  drop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    m_socket = net::gf_connect(net::Ipv4Address{net::kLoopbackHost, port});
    if (m_socket != net::kInvalidSocket) {
      return true;
    }
    if (lf_msLeft(deadline) == 0) {
      return false;
    }
    std::this_thread::sleep_for(kConnectRetry);
  }
}

bool TcpPeer::answerVersion(Edition edition, VersionAnswer answer, int timeoutMs, std::string_view version) {
  const std::optional<std::string> request = readLine(timeoutMs);
  if (!request || *request != "Qs999=version") {
    return false;
  }
  return sendAnswer(edition, answer, version);
}

TcpPeer::Greeting TcpPeer::greet(Edition edition, VersionAnswer answer, int timeoutMs, std::string_view version) {
  const std::optional<std::string> first = readLine(timeoutMs);
  if (!first) {
    return Greeting::Nothing;
  }
  if (*first == "Qs999=version") {
    return sendAnswer(edition, answer, version) ? Greeting::VersionAnswered : Greeting::Nothing;
  }
  if (first->starts_with("Qs121=") || first->starts_with("Qs123=")) {
    m_pending.insert(0, *first + "\r\n");  // read again as the first line of the link
    return Greeting::AlreadyKnown;
  }
  return Greeting::Nothing;
}

bool TcpPeer::sendAnswer(Edition edition, VersionAnswer answer, std::string_view version) {
  const std::string reply = gf_versionReply(edition, version);
  switch (answer) {
    case VersionAnswer::AtOnce: return net::gf_sendAll(m_socket, reply);
    case VersionAnswer::InPieces: {
      const std::size_t half = reply.size() / 2;
      if (!net::gf_sendAll(m_socket, std::string_view(reply).substr(0, half))) {
        return false;
      }
      std::this_thread::sleep_for(kPiecePause);
      return net::gf_sendAll(m_socket, std::string_view(reply).substr(half));
    }
    case VersionAnswer::Never: return true;
    case VersionAnswer::Garbage: return net::gf_sendAll(m_socket, "version 9 prof");
  }
  return false;
}

std::optional<std::string> TcpPeer::readLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      if (line.empty() || line.back() != '\r') {
        m_wellEnded = false;
      } else {
        line.pop_back();
      }
      return line;
    }
    if (m_socket == net::kInvalidSocket ||
        net::gf_waitReadable(m_socket, nullptr, lf_msLeft(deadline)) != net::WaitResult::Ready) {
      return std::nullopt;
    }
    char chunk[4096];
    const long count = net::gf_receive(m_socket, chunk, sizeof chunk);
    if (count <= 0) {
      drop();
      return std::nullopt;
    }
    m_pending.append(chunk, static_cast<std::size_t>(count));
  }
}

void TcpPeer::drop() {
  net::gf_close(m_socket);
  m_socket = net::kInvalidSocket;
  m_pending.clear();
}

UdpSender::UdpSender() : m_socket(net::gf_udpSocket()) {}

UdpSender::~UdpSender() { net::gf_close(m_socket); }

bool UdpSender::send(std::string_view datagram, std::uint16_t port) {
  return net::gf_sendTo(m_socket, datagram, net::Ipv4Address{net::kLoopbackHost, port});
}

TrafficLine::TrafficLine()
    : fields{"X",    "4840384", "52.3086", "4.7639", "3500",       "-704",  "", "270.5",     "180", "KLM1234",
             "B738", "PHBXA",   "EGLL",    "EHAM",   "1710000000", "X",     "", "adsb_icao", "",    "",
             "185",  "",        "",        "-2.5",   "",           "271.0", "", "",          "A3"} {}

TrafficLine& TrafficLine::set(std::size_t field, std::string value) {
  fields.at(field) = std::move(value);
  return *this;
}

std::string TrafficLine::text() const {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) {
      line += ',';
    }
    line += fields[i];
  }
  return line;
}

std::vector<std::string> gf_generateTraffic(double latitude, double longitude, int count, double timestamp) {
  std::vector<std::string> lines;
  constexpr double kGroundSpeedKt = 180.0;
  // Inside the 10 nm of the automatic range's smallest step and below the 3000 ft above the park
  // airport up to which that step keeps airborne traffic: every flight is taken at once.
  constexpr double kInnerRadiusNm = 3.0;
  constexpr double kRadiusStepNm = 1.25;  // five rings: 3 to 8 nm
  constexpr int kAltitudeLowFt = 1500;
  constexpr int kAltitudeStepFt = 250;  // six levels: 1500 to 2750 ft
  const double lonScale = std::cos(latitude / kRadToDeg);
  for (int i = 0; i < count; ++i) {
    // A ring of flights, each with its own id and callsign, flying its own circle around the
    // position at 180 kt: the position follows the timestamp, so lines sent one after the other
    // show the flights moving.
    const double start = 2.0 * kPi * i / (count > 0 ? count : 1);
    const double radiusNm = kInnerRadiusNm + kRadiusStepNm * (i % 5);
    const double radiusDeg = radiusNm / kNmPerDegree;
    const double angle = start + kGroundSpeedKt / radiusNm * (timestamp / 3600.0);
    const double track = std::fmod(angle * kRadToDeg + 90.0, 360.0);
    TrafficLine line;
    line.set(1, std::to_string(4000000 + i))
        .set(2, fmt::format("{:.5f}", latitude + radiusDeg * std::cos(angle)))
        .set(3, fmt::format("{:.5f}", longitude + radiusDeg * std::sin(angle) / lonScale))
        .set(4, std::to_string(kAltitudeLowFt + kAltitudeStepFt * (i % 6)))
        .set(5, "0")
        .set(7, fmt::format("{:.1f}", track))
        .set(8, fmt::format("{:.0f}", kGroundSpeedKt))
        .set(9, fmt::format("TST{}", 100 + i))
        .set(10, "E190")
        .set(11, fmt::format("PH-T{:02}", i % 100))
        .set(14, fmt::format("{:.2f}", timestamp))
        .set(25, fmt::format("{:.1f}", std::fmod(track + 0.5, 360.0)));
    lines.push_back(line.text());
  }
  return lines;
}

namespace {

// One state of a scripted ground flight, offsets in metres from the generator's position.
struct GroundPoint {
  double t = 0;  // seconds after the peer's start
  double northM = 0;
  double eastM = 0;
  double altitudeFt = 0;  // 0: on the ground
  double speedKt = 0;
  double trackDeg = 0;  // what the line reports: the nose's direction, also while pushed back
  double verticalFpm = 0;
};

// Builds a script leg by leg: each leg moves along a bearing for some seconds, the speed changing
// evenly to its end value.
class GroundScript {
 public:
  explicit GroundScript(const GroundPoint& start) { m_points.push_back(start); }
  // Stands still until the time.
  GroundScript& holdUntil(double t) {
    GroundPoint p = m_points.back();
    p.t = t;
    p.speedKt = 0;
    m_points.push_back(p);
    return *this;
  }
  // Moves along the bearing; the line reports `trackDeg` (NaN: the bearing).
  GroundScript& leg(double seconds, double bearingDeg, double endSpeedKt, double endAltitudeFt = 0,
                    double verticalFpm = 0, double trackDeg = std::numeric_limits<double>::quiet_NaN()) {
    GroundPoint p = m_points.back();
    const double metres = (p.speedKt + endSpeedKt) / 2.0 * kMetresPerNm / 3600.0 * seconds;
    p.t += seconds;
    p.northM += metres * std::cos(bearingDeg / kRadToDeg);
    p.eastM += metres * std::sin(bearingDeg / kRadToDeg);
    p.speedKt = endSpeedKt;
    p.altitudeFt = endAltitudeFt;
    p.verticalFpm = verticalFpm;
    p.trackDeg = std::isnan(trackDeg) ? bearingDeg : trackDeg;
    m_points.push_back(p);
    return *this;
  }
  double lastTime() const { return m_points.back().t; }
  // The state at the time, between the points in a straight line; nothing before the start.
  std::optional<GroundPoint> at(double t) const {
    if (t < m_points.front().t) return std::nullopt;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
      const GroundPoint& a = m_points[i - 1];
      const GroundPoint& b = m_points[i];
      if (t > b.t) continue;
      const double x = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0;
      return GroundPoint{t,
                         a.northM + (b.northM - a.northM) * x,
                         a.eastM + (b.eastM - a.eastM) * x,
                         a.altitudeFt + (b.altitudeFt - a.altitudeFt) * x,
                         a.speedKt + (b.speedKt - a.speedKt) * x,
                         b.trackDeg,
                         b.verticalFpm};
    }
    return m_points.back();
  }

 private:
  std::vector<GroundPoint> m_points;
};

struct GroundFlight {
  const char* callsign;
  const char* registration;
  const char* origin;
  const char* destination;
  GroundScript script;
  bool reportsAfterScript;  // keeps reporting its last state (it stands at a stand)
};

// The stands of the sample airport file (tools/samples/EHAM.xml) from its reference point, the
// given position, where the stand-in's user aircraft stands (A1, nose north): A2 and A3 east of it
// (nose east), D1 farther east (nose west). The flights keep east of the user aircraft: one on the
// ground right ahead of it or behind it would be taken out for the user's sake, and one first seen
// on the ground within 150 m of that line is not shown before it leaves the ground.
constexpr double kStandA2EastM = 68.0;
constexpr double kStandA3EastM = 136.0;
constexpr double kStandD1EastM = 346.0;
// The taxiway south of the A stands, which is also the runway line, east of them.
constexpr double kTaxiwayNorthM = -178.0;
// An arrival stops this far short of its stand; the engine takes it in.
constexpr double kStopShortM = 17.0;
// Where the arrival's final begins: 3700 m of approach, touchdown and roll-out, then 400 m of taxi
// to the stand's longitude.
constexpr double kFinalEastM = kStandA2EastM + 400.0 + 3700.0;
// Metres a second at one knot.
constexpr double kMetresPerSecondKt = kMetresPerNm / 3600.0;

std::vector<GroundFlight> lf_groundFlights() {
  std::vector<GroundFlight> flights;
  // TST901: standing at D1, pushed back east with the nose swinging north, a taxi north, the
  // line-up on 090, the take-off roll and the climb-out; then its reports end. It pushes back a
  // minute after the peer's start: by then a program started with the peer has chosen its park
  // airport, and has taken the flight at its stand.
  flights.push_back({"TST901", "PH-G01", "EHAM", "EGLL",
                     GroundScript({0, 0, kStandD1EastM, 0, 0, 270, 0})
                         .holdUntil(60)
                         .leg(18, 90, 3, 0, 0, 270)
                         .leg(12, 90, 3, 0, 0, 300)
                         .leg(3, 90, 0, 0, 0, 0)
                         .holdUntil(105)
                         .leg(30, 0, 15)
                         .leg(10, 90, 5)
                         .leg(32, 90, 145)
                         .leg(6, 90, 160, 150, 1500)
                         .leg(60, 90, 180, 2150, 2000),
                     false});
  // TST902: taxiing from the east along the taxiway to A3, where it stops and stays.
  constexpr double kTaxiInM = 450.0;
  flights.push_back({"TST902", "PH-G02", "EGLL", "EHAM",
                     GroundScript({0, kTaxiwayNorthM, kStandA3EastM + kTaxiInM, 0, 15, 270, 0})
                         .leg(kTaxiInM / (15 * kMetresPerSecondKt), 270, 15)
                         .leg((-kTaxiwayNorthM - kStopShortM) / (11.5 * kMetresPerSecondKt), 0, 8)
                         .leg(4, 0, 0)
                         .holdUntil(140),
                     true});
  // TST903: from 30 s after the peer's start on a short final at 480 ft onto the runway line (track
  // 270), the touchdown, the roll-out, a taxi west and north to A2, where it stops and stays. The
  // program replays a flight 30 s behind its reports and shows it in the air only while all it holds
  // of it is in the air: its first report must reach a program started with the peer, whose reader
  // listens some 20 s after the start.
  constexpr double kFinalStart = 30.0;
  GroundScript arrival({kFinalStart, kTaxiwayNorthM, kFinalEastM, 480, 140, 270, -750});
  arrival.leg(36, 270, 132, 30, -700).leg(3, 270, 128).leg(25, 270, 20);
  // The rest of the way west to A2 at an average 17.5 kt.
  const std::optional<GroundPoint> rolled = arrival.at(arrival.lastTime());
  const double westLeft = rolled->eastM - kStandA2EastM;
  arrival.leg(westLeft / (17.5 * kMetresPerSecondKt), 270, 15)
      .leg((-kTaxiwayNorthM - kStopShortM) / (11.5 * kMetresPerSecondKt), 0, 8)
      .leg(4, 0, 0)
      .holdUntil(arrival.lastTime() + 10);
  flights.push_back({"TST903", "PH-G03", "EGLL", "EHAM", arrival, true});
  return flights;
}

}  // namespace

std::vector<std::string> gf_generateGroundTraffic(double latitude, double longitude, double secondsSinceStart,
                                                  double timestamp) {
  static const std::vector<GroundFlight> flights = lf_groundFlights();
  const double metresPerDegLat = kNmPerDegree * kMetresPerNm;
  const double metresPerDegLon = metresPerDegLat * std::cos(latitude / kRadToDeg);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < flights.size(); ++i) {
    const GroundFlight& f = flights[i];
    if (!f.reportsAfterScript && secondsSinceStart > f.script.lastTime()) continue;
    const std::optional<GroundPoint> p = f.script.at(secondsSinceStart);
    if (!p) continue;
    const double track = std::fmod(p->trackDeg + 360.0, 360.0);
    TrafficLine line;
    line.set(1, std::to_string(4100001 + i))
        .set(2, fmt::format("{:.6f}", latitude + p->northM / metresPerDegLat))
        .set(3, fmt::format("{:.6f}", longitude + p->eastM / metresPerDegLon))
        .set(4, fmt::format("{:.0f}", p->altitudeFt))
        .set(5, fmt::format("{:.0f}", p->verticalFpm))
        .set(7, fmt::format("{:.1f}", track))
        .set(8, fmt::format("{:.1f}", p->speedKt))
        .set(9, f.callsign)
        .set(10, "E190")
        .set(11, f.registration)
        .set(12, f.origin)
        .set(13, f.destination)
        .set(14, fmt::format("{:.2f}", timestamp))
        .set(20, fmt::format("{:.0f}", p->speedKt))
        .set(23, "0")
        .set(25, fmt::format("{:.1f}", track == 0 ? 360.0 : track));
    lines.push_back(line.text());
  }
  return lines;
}

std::string gf_weatherDatagram(int qnh) { return fmt::format(R"({{"QNH":{}}})", qnh); }

std::vector<RecordedDatagram> gf_readRecording(const std::string& path) {
  std::vector<RecordedDatagram> recording;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      continue;
    }
    try {
      std::size_t used = 0;
      const double offset = std::stod(line.substr(0, tab), &used);
      if (used != tab || !std::isfinite(offset) || offset < 0) {
        continue;
      }
      recording.push_back({offset, line.substr(tab + 1)});
    } catch (const std::exception&) {
      continue;
    }
  }
  return recording;
}

}  // namespace kvt::rtpeer
