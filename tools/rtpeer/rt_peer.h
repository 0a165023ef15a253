#pragma once
// A test peer that plays the RealTraffic client's side towards the program: it connects to the
// program's TCP server on 127.0.0.1, answers the version request as the standard or the professional
// edition (or misbehaves: never answers, answers in pieces, answers with garbage), reads the
// position and time lines, drops the link and comes back, and sends traffic and weather datagrams
// to 127.0.0.1. Used by the rtpeer program and by the link tests. One thread per peer object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_socket.h"

namespace kvt::rtpeer {

enum class Edition { Standard, Professional };
enum class VersionAnswer {
  AtOnce,    // the whole JSON object in one segment
  InPieces,  // the object in two segments with a pause between
  Never,     // reads the request and stays silent
  Garbage,   // a reply that is not JSON
};

// {"version":"<version>","level":1|2}
std::string gf_versionReply(Edition edition, std::string_view version);

class TcpPeer {
 public:
  TcpPeer() = default;
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  // Connects to the program on 127.0.0.1, retrying until timeoutMs has passed.
  bool connect(std::uint16_t port, int timeoutMs);
  // Waits for "Qs999=version" and answers it as asked. False when the request did not come.
  bool answerVersion(Edition edition, VersionAnswer answer, int timeoutMs, std::string_view version = "9.0");
  // What the program said first after a connect: a version request (answered as asked), or a
  // position or time line, when the program had lost its client and knows its edition already (the
  // line stays to be read); Nothing when no line came in time or it was something else.
  enum class Greeting { VersionAnswered, AlreadyKnown, Nothing };
  Greeting greet(Edition edition, VersionAnswer answer, int timeoutMs, std::string_view version = "9.0");
  // The next line the program sent, without its "\r\n"; empty when none came in time or the link
  // closed.
  std::optional<std::string> readLine(int timeoutMs);
  // Closes the link at once (the program sees a lost client).
  void drop();
  bool connected() const { return m_socket != net::kInvalidSocket; }
  // Whether every line so far ended in "\r\n" exactly.
  bool linesWellEnded() const { return m_wellEnded; }

 private:
  bool sendAnswer(Edition edition, VersionAnswer answer, std::string_view version);

  net::SocketHandle m_socket = net::kInvalidSocket;
  std::string m_pending;
  bool m_wellEnded = true;
};

// Sends datagrams to the program's readers on 127.0.0.1.
class UdpSender {
 public:
  UdpSender();
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;
  bool send(std::string_view datagram, std::uint16_t port);

 private:
  net::SocketHandle m_socket;
};

// One traffic line: 29 fields, the defaults an airborne ADS-B flight; set any field by its number.
struct TrafficLine {
  std::vector<std::string> fields;
  TrafficLine();
  TrafficLine& set(std::size_t field, std::string value);
  std::string text() const;
};

// count flights spread around a position (degrees), stamped with the given time; each flies its own
// circle around the position, 3 to 8 nm out at 1500 to 2750 ft, so its place follows the time.
std::vector<std::string> gf_generateTraffic(double latitude, double longitude, int count, double timestamp);

// Three flights at the airport whose reference point is the position (degrees), where they are the
// given seconds after the peer's start, stamped with the given time. At the default position
// (Amsterdam, the stand-in's user aircraft on stand A1) they use the stands of tools/samples/EHAM.xml:
// TST901 stands at D1, pushes back at 60 s, taxis out, takes off at about 180 s and ends; TST902
// taxis along the taxiway south of the stands to A3 and stays there; TST903 comes in on a short
// final from 30 s, lands at about 70 s, taxis to A2 and stays there.
std::vector<std::string> gf_generateGroundTraffic(double latitude, double longitude, double secondsSinceStart,
                                                  double timestamp);

// {"QNH":<qnh>}
std::string gf_weatherDatagram(int qnh);

// A recorded traffic stream: one line per datagram, "<seconds after start><TAB><datagram>".
struct RecordedDatagram {
  double offsetSeconds = 0.0;
  std::string datagram;
};
// Lines without a tab or with an unreadable offset are skipped.
std::vector<RecordedDatagram> gf_readRecording(const std::string& path);

}  // namespace kvt::rtpeer
