#include "tools/rtpeer/rt_peer.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace kvt::rtpeer {

namespace {

// Pause between the two pieces of a split answer: long enough that they arrive apart.
constexpr std::chrono::milliseconds kPiecePause{150};
// Pause between connection attempts while the server is not yet listening.
constexpr std::chrono::milliseconds kConnectRetry{20};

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
  constexpr double kPi = 3.141592653589793;
  constexpr double kRadToDeg = 57.29577951308232;
  constexpr double kGroundSpeedKt = 180.0;
  const double lonScale = std::cos(latitude / kRadToDeg);
  for (int i = 0; i < count; ++i) {
    // A ring of flights within about 20 nm, each with its own id and callsign, flying its own
    // circle around the position at 180 kt: the position follows the timestamp, so lines sent
    // one after the other show the flights moving.
    const double start = 2.0 * kPi * i / (count > 0 ? count : 1);
    const double radiusDeg = 0.1 + 0.2 * ((i % 5) / 5.0);
    const double radiusNm = radiusDeg * 60.0;
    const double angle = start + kGroundSpeedKt / radiusNm * (timestamp / 3600.0);
    const double track = std::fmod(angle * kRadToDeg + 90.0, 360.0);
    TrafficLine line;
    line.set(1, std::to_string(4000000 + i))
        .set(2, fmt::format("{:.5f}", latitude + radiusDeg * std::cos(angle)))
        .set(3, fmt::format("{:.5f}", longitude + radiusDeg * std::sin(angle) / lonScale))
        .set(4, std::to_string(1500 + 500 * (i % 20)))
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
