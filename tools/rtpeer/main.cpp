// rtpeer: plays the RealTraffic client towards a running Kestrove on this PC, for trying the program
// without the live service. Everything goes to and from 127.0.0.1.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "tools/rtpeer/rt_peer.h"

namespace {

using namespace kvt::rtpeer;

// How often generated traffic and the weather datagram are sent.
constexpr std::chrono::seconds kTrafficInterval{1};
// Counted in passes of the one-second tick, so the first datagram goes out at tick 0, then at
// ticks 10, 20 and so on.
constexpr int kWeatherEverySeconds = 10;
// How long the peer waits for the server, the request and each line.
constexpr int kConnectTimeoutMs = 60000;
constexpr int kRequestTimeoutMs = 10000;
// Without TCP this is also the length of the loop's sleep. Traffic and replay are looked at
// between waits, so a datagram can leave about this much late.
constexpr int kLineTimeoutMs = 100;
// Pause before a dropped link comes back.
constexpr std::chrono::seconds kReconnectPause{2};

// Zero switches a feature off: no weather with qnh 0, no dropped link with dropAfter 0. An empty
// replay path means no recording.
struct Options {
  std::uint16_t port = 10747;
  bool tcp = true;
  Edition edition = Edition::Professional;
  VersionAnswer answer = VersionAnswer::AtOnce;
  std::uint16_t trafficPort = 49005;
  std::uint16_t weatherPort = 49004;
  std::string replay;
  bool generate = false;
  double latitude = 0.0;
  double longitude = 0.0;
  int count = 0;
  int qnh = 0;
  int seconds = 60;
  int dropAfter = 0;
};

// Exits with 2 for a bad command line, while main returns 1 when the link or the recording fails.
// Being noreturn, it lets callers go on as if the value were valid.
[[noreturn]] void lf_usage() {
  std::fputs(
      "usage: rtpeer [--port N] [--no-tcp] [--edition prof|stnd] [--answer now|pieces|never|garbage]\n"
      "              [--traffic-port N] [--weather-port N] [--replay FILE | --generate LAT,LON,COUNT]\n"
      "              [--qnh HPA] [--seconds N] [--drop-after LINES]\n",
      stderr);
  std::exit(2);
}

std::uint16_t lf_port(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  // The range is checked before narrowing, since 65536 would wrap to 0. Text without a leading
  // number parses as 0 and is refused here too.
  if (value < 1 || value > 65535) lf_usage();
  return static_cast<std::uint16_t>(value);
}

Options lf_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own index on, so that a value is not read again as an option.
    const auto next = [&]() -> const char* {
      if (i + 1 >= argc) lf_usage();
      return argv[++i];
    };
    if (a == "--port") o.port = lf_port(next());
    else if (a == "--no-tcp") o.tcp = false;
    else if (a == "--edition") {
      const std::string e = next();
      if (e != "prof" && e != "stnd") lf_usage();
      o.edition = e == "prof" ? Edition::Professional : Edition::Standard;
    } else if (a == "--answer") {
      const std::string v = next();
      if (v == "now") o.answer = VersionAnswer::AtOnce;
      else if (v == "pieces") o.answer = VersionAnswer::InPieces;
      else if (v == "never") o.answer = VersionAnswer::Never;
      else if (v == "garbage") o.answer = VersionAnswer::Garbage;
      else lf_usage();
    } else if (a == "--traffic-port") o.trafficPort = lf_port(next());
    else if (a == "--weather-port") o.weatherPort = lf_port(next());
    else if (a == "--replay") o.replay = next();
    else if (a == "--generate") {
      // All three values must convert: "52.3,4.76" gives 2 and ends in the usage text.
      if (std::sscanf(next(), "%lf,%lf,%d", &o.latitude, &o.longitude, &o.count) != 3 || o.count < 1) lf_usage();
      o.generate = true;
    } else if (a == "--qnh") o.qnh = std::atoi(next());
    else if (a == "--seconds") o.seconds = std::atoi(next());
    else if (a == "--drop-after") o.dropAfter = std::atoi(next());
    else lf_usage();
  }
  return o;
}

// Shows a line from the program with anything unprintable as "?".
void lf_print(const std::string& line) {
  std::string shown = line;
  for (char& c : shown) {
    // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, the second catches them.
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  std::printf("< %s\n", shown.c_str());
  std::fflush(stdout);
}

// The program's first words after a connect: a version request on its first connect of a run, or
// straight the position lines when it had lost its client and takes it back.
bool lf_greet(TcpPeer& peer, const Options& o) {
  // A position line read here is put back by greet, so the main loop still prints and counts it.
  // With the answer "never", a received request still counts as answered.
  switch (peer.greet(o.edition, o.answer, kRequestTimeoutMs)) {
    case TcpPeer::Greeting::VersionAnswered: std::puts("version request answered"); return true;
    case TcpPeer::Greeting::AlreadyKnown: std::puts("re-connected: the program knows the edition already"); return true;
    case TcpPeer::Greeting::Nothing: break;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = lf_options(argc, argv);
  TcpPeer peer;
  if (o.tcp) {
    std::printf("connecting to 127.0.0.1:%u ...\n", static_cast<unsigned>(o.port));
    if (!peer.connect(o.port, kConnectTimeoutMs)) {
      std::fputs("no server\n", stderr);
      return 1;
    }
    if (!lf_greet(peer, o)) {
      std::fputs("no version request\n", stderr);
      return 1;
    }
  }
  UdpSender sender;
  const std::vector<RecordedDatagram> recording =
      o.replay.empty() ? std::vector<RecordedDatagram>{} : gf_readRecording(o.replay);
  if (!o.replay.empty() && recording.empty()) {
    std::fprintf(stderr, "nothing to replay in %s\n", o.replay.c_str());
    return 1;
  }
  // Taken after the greeting, so waiting for the server uses up none of the run time, and replay
  // offsets and ground scripts start from here.
  const auto start = std::chrono::steady_clock::now();
  std::size_t replayed = 0;
  int positionLines = 0;
  auto nextTraffic = start;
  int second = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(o.seconds)) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Sends everything due, in file order. With offsets 0.5, 3.0, 1.0 the last one waits behind
    // the 3.0.
    while (replayed < recording.size() && recording[replayed].offsetSeconds <= elapsed) {
      sender.send(recording[replayed++].datagram, o.trafficPort);
    }
    if (std::chrono::steady_clock::now() >= nextTraffic) {
      // Stepping from the planned time keeps the line waits from adding up. Ticks missed during a
      // reconnect are made up one per pass.
      nextTraffic += kTrafficInterval;
      if (o.generate) {
        // The circling flights take their position from this wall-clock time; the ground flights
        // move by elapsed time and only carry it as their timestamp.
        const double now = static_cast<double>(std::time(nullptr));
        for (const std::string& line : gf_generateTraffic(o.latitude, o.longitude, o.count, now)) {
          sender.send(line, o.trafficPort);
        }
        for (const std::string& line : gf_generateGroundTraffic(o.latitude, o.longitude, elapsed, now)) {
          sender.send(line, o.trafficPort);
        }
      }
      if (o.qnh != 0 && second % kWeatherEverySeconds == 0) {
        sender.send(gf_weatherDatagram(o.qnh), o.weatherPort);
      }
      ++second;
    }
    if (o.tcp) {
      // This wait also paces the loop. No line can mean a timeout or a closed link, which the
      // connected() test below tells apart.
      const std::optional<std::string> line = peer.readLine(kLineTimeoutMs);
      if (line) {
        lf_print(*line);
        if (*line == "exit") {
          return 0;
        }
        // The order of the tests matters: only position lines count, and only when dropping is
        // asked for. With dropAfter 3, the third one drops the link.
        if (line->starts_with("Qs121=") && o.dropAfter > 0 && ++positionLines == o.dropAfter) {
          std::puts("dropping the link");
          // Lines received but not yet read are lost with the link. The pause holds up the UDP
          // traffic too, as everything runs in this one thread.
          peer.drop();
          std::this_thread::sleep_for(kReconnectPause);
          if (!peer.connect(o.port, kConnectTimeoutMs)) return 1;
          std::puts("connected again");
          if (!lf_greet(peer, o)) return 1;
          // Counting starts afresh, so the link drops again after every further dropAfter position
          // lines.
          positionLines = 0;
        }
      } else if (!peer.connected()) {
        std::puts("the program closed the link");
        return 0;
      }
    } else {
      // Takes the place of the wait in readLine; without it the loop would spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(kLineTimeoutMs));
    }
  }
  return 0;
}
