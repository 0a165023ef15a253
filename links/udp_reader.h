#pragma once
// The common part of the two RealTraffic UDP receivers: a socket of its own, a thread that blocks
// on it and hands every datagram to the receiver's handler, and a stop that wakes that thread at
// once from any other thread. The receiver's own thread is the only one that uses and closes the
// socket; the stop only raises the flag and the wake event.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/log_repeats.h"
#include "platform/net/net_socket.h"

namespace kvt {

// Receive buffer size; a datagram that fills it has no room for its end and is dropped.
inline constexpr std::size_t kUdpBufferSize = 16384;
// Receive buffer asked of the system: room for a few thousand traffic lines, so a second's burst of a
// busy region waits in the socket instead of being lost while the parser works.
inline constexpr int kSocketReceiveBufferBytes = 4 * 1024 * 1024;
// Pause after a failed receive, so that a lasting socket error cannot spin the thread (an empty
// datagram is no failure: it is counted and the loop goes on).
inline constexpr int kReceiveErrorPauseMs = 10;

struct UdpReaderSetup {
  std::uint16_t port = 0;       // 0: a free port chosen by the system (tests)
  bool clientOnThisPc = false;  // the RealTraffic client runs on this PC
  std::uint32_t bindHost = net::kAnyHost;
};

class UdpReader {
 public:
  explicit UdpReader(std::string displayName);
  virtual ~UdpReader();
  UdpReader(const UdpReader&) = delete;
  UdpReader& operator=(const UdpReader&) = delete;

  // Handles the current datagram (reader thread).
  virtual void processDatagram() = 0;
  // The receive loop has ended (reader thread).
  virtual void readerStopped() = 0;

  // The thread body: sets the socket up, receives until the stop, and reports
  // a failed set-up through gf_readerStopped. isTrafficReader picks the report's name.
  void run(const UdpReaderSetup& setup, bool isTrafficReader);

  void createSocket();                                      // SysErrorException 30, 31
  void bindSocket(std::uint16_t port, std::uint32_t host);  // SysErrorException 32
  void receiveLoop(bool clientOnThisPc);

  // Any thread: ends the receive loop promptly.
  void requestStop();
  // Clears the stop for the next run, only when no receive loop is running.
  void clearStopWhenIdle();

  const std::string& displayName() const { return m_displayName; }
  // The bound port once the socket is bound, else 0.
  std::uint16_t boundPort() const { return m_boundPort; }
  bool running() const { return m_running; }

  // Datagrams received; read and reset by the main loop's status step.
  std::atomic<std::int32_t> datagramCount{0};
  std::atomic<std::int32_t> datagramCountSeen{0};
  // Datagrams refused because their sender is not on the local network.
  std::atomic<std::uint64_t> foreignDatagrams{0};
  std::atomic<bool> receivingShown{true};

 protected:
  std::string_view datagram;  // the datagram being handled, a view into the buffer (reader thread)

 private:
  void closeSocket();

  const std::string m_displayName;
  RepeatedLine m_overrunLog;  // "buffer overrun" lines: the first of a minute, then counted
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  std::atomic<std::uint16_t> m_boundPort{0};
  net::WakeEvent m_wake;
  std::array<char, kUdpBufferSize> m_buffer{};
  std::string m_lastDatagram;                        // reader thread
  net::SocketHandle m_socket = net::kInvalidSocket;  // reader thread
};

// Whether a datagram from this sender is taken: with the client on this PC the socket is bound to
// loopback; with the client elsewhere only senders of the local network may feed the simulator.
bool gf_senderAllowed(bool clientOnThisPc, std::uint32_t senderHost);

// "{} connected" / "{} disconnected" as continuation lines.
void logConnected(const std::string& name);
void logDisconnected(const std::string& name);

}  // namespace kvt
