#include "links/rt_server.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"
#include "links/rt_text.h"
#include "platform/net/net_errors.h"
#include "platform/net/net_socket.h"

namespace kvt {

namespace {

// Guards both socket handles: a handle is closed exactly once, and never used after.
std::mutex g_socketMutex;
net::SocketHandle g_listenSocket = net::kInvalidSocket;  // guarded by g_socketMutex
net::SocketHandle g_clientSocket = net::kInvalidSocket;  // guarded by g_socketMutex
std::uint16_t g_listenPort = 0;                          // guarded by g_socketMutex
// Output the client has not taken yet (its side and the system's send buffer are full), sent ahead
// of the next line, and since when some has been waiting. Guarded by g_socketMutex.
std::string g_unsentOutput;
std::chrono::steady_clock::time_point g_unsentSince;
// Raised by the close: ends every blocked accept and read of the server.
net::WakeEvent g_serverWake;

std::atomic<int> g_versionReplyTimeoutMs{kVersionReplyTimeoutMs};

// Connections refused or found dead at the accept: the first of a minute is logged, the rest counted.
RepeatedLine g_refusedPeerLog("RealTraffic connection refused");
RepeatedLine g_deadPeerLog("RealTraffic connection closed before it was served");

std::mutex g_lostLinkMutex;
std::function<void()> g_lostLinkHandler;  // guarded by g_lostLinkMutex

std::string lf_lastErrorText() { return gf_socketErrorText(net::gf_lastSocketError()); }

void lf_closeClientLocked() {
  net::gf_close(g_clientSocket);
  g_clientSocket = net::kInvalidSocket;
  g_unsentOutput.clear();
}

// Hands the client what is still waiting and then the line, never waiting for room: what the system
// cannot take now waits for the next send. False, with the socket error code, when the send failed
// or output has waited kSendTimeoutMs for a client that takes nothing (it stopped reading).
bool lf_sendLocked(std::string_view line, int& errorCode) {
  if (g_clientSocket == net::kInvalidSocket) {
    errorCode = net::gf_lastSocketError();
    return false;
  }
  const bool wasWaiting = !g_unsentOutput.empty();
  g_unsentOutput.append(line);
  std::string_view rest(g_unsentOutput);
  while (!rest.empty()) {
    const long sent = net::gf_sendWithoutWaiting(g_clientSocket, rest);
    if (sent < 0) {
      errorCode = net::gf_lastSocketError();
      return false;
    }
    if (sent == 0) {
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  g_unsentOutput.erase(0, g_unsentOutput.size() - rest.size());
  if (g_unsentOutput.empty()) {
    return true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!wasWaiting) {
    g_unsentSince = now;
    return true;
  }
  if (now - g_unsentSince >= std::chrono::milliseconds(kSendTimeoutMs)) {
    errorCode = net::kSocketTimedOut;
    return false;
  }
  return true;
}

[[noreturn]] void lf_openFailed(int code, const std::string& text) {
  {
    const std::lock_guard lock(g_socketMutex);
    net::gf_close(g_listenSocket);
    g_listenSocket = net::kInvalidSocket;
    g_listenPort = 0;
  }
  net::gf_netCleanup();
  throw SysErrorException(code, text);
}

void lf_lostLink() {
  std::function<void()> handler;
  {
    const std::lock_guard lock(g_lostLinkMutex);
    handler = g_lostLinkHandler;
  }
  if (handler) {
    handler();
  }
}

}  // namespace

void gf_setVersionReplyTimeoutMs(int milliseconds) {
  g_versionReplyTimeoutMs = milliseconds > 0 ? milliseconds : kVersionReplyTimeoutMs;
}

void gf_setLostLinkHandler(std::function<void()> handler) {
  const std::lock_guard lock(g_lostLinkMutex);
  g_lostLinkHandler = std::move(handler);
}

std::uint16_t gf_serverPort() {
  const std::lock_guard lock(g_socketMutex);
  return g_listenPort;
}

void gf_openServer(const std::string& portText) {
  const int startup = net::gf_netStartup();
  if (startup != 0) {
    throw SysErrorException(0, fmt::format("WSAStartup failed with error {}", startup));
  }
  net::Ipv4Address address;
  const int resolved = net::gf_resolveLoopback(portText, address);
  if (resolved != 0) {
    net::gf_netCleanup();
    throw SysErrorException(1, fmt::format("getaddrinfo failed with error {}", resolved));
  }
  g_serverWake.reset();
  const net::SocketHandle socket = net::gf_tcpSocket();
  {
    const std::lock_guard lock(g_socketMutex);
    g_listenSocket = socket;
  }
  if (socket == net::kInvalidSocket) {
    lf_openFailed(2, "socket failed with error " + lf_lastErrorText());
  }
  // Accepts happen only after a wait reports a pending connection; non-blocking keeps a
  // connection that vanished meanwhile from blocking the accept.
  if (!net::gf_setBlocking(socket, false)) {
    lf_openFailed(3, "ioctlsocket failed with error " + lf_lastErrorText());
  }
  if (!net::gf_setReuseAddress(socket)) {
    lf_openFailed(4, "setsockopt(SO_REUSEADDR) failed");
  }
  if (!net::gf_bind(socket, address)) {
    lf_openFailed(5, "Bind failed at port " + portText + " with error " + lf_lastErrorText());
  }
  if (!net::gf_listen(socket)) {
    lf_openFailed(6, "listen failed with error " + lf_lastErrorText());
  }
  const std::lock_guard lock(g_socketMutex);
  g_listenPort = address.port;
}

namespace {

enum class AcceptResult { Accepted, TimedOut, Failed };

// One wait for a client of at most timeoutMs (0: only a client already waiting); Failed when a
// client is already connected, the server is woken or closed, or the accepted connection failed.
AcceptResult lf_acceptClient(int timeoutMs) {
  if (g_rtConnected) {
    return AcceptResult::Failed;
  }
  for (;;) {
    net::SocketHandle listening;
    {
      const std::lock_guard lock(g_socketMutex);
      listening = g_listenSocket;
    }
    if (listening == net::kInvalidSocket) {
      return AcceptResult::Failed;
    }
    // A raised wake event wins, so a handle closed meanwhile is never waited on as a socket.
    const net::WaitResult wait = net::gf_waitReadable(listening, &g_serverWake, timeoutMs);
    if (wait == net::WaitResult::TimedOut) {
      return AcceptResult::TimedOut;
    }
    if (wait != net::WaitResult::Ready) {
      return AcceptResult::Failed;
    }
    const std::lock_guard lock(g_socketMutex);
    if (g_listenSocket != listening || g_serverWake.signalled()) {
      return AcceptResult::Failed;
    }
    net::Ipv4Address peer;
    const net::SocketHandle client = net::gf_accept(listening, &peer);
    if (client == net::kInvalidSocket) {
      continue;  // the pending connection went away; wait for the next
    }
    if (peer.host != net::kLoopbackHost) {
      g_refusedPeerLog.write(fmt::format("RealTraffic connection from {} refused", peer.text()), true);
      net::gf_close(client);
      continue;
    }
    if (net::gf_peerHasClosed(client)) {
      // A connection that was given up while it waited in the queue: serving it would cost a
      // version request and a lost link before the next one is looked at.
      g_deadPeerLog.write(fmt::format("RealTraffic connection from {} closed before it was served", peer.text()));
      net::gf_close(client);
      continue;
    }
    // Non-blocking: a send never holds up its caller (the main loop); reads wait in poll first.
    if (!net::gf_setBlocking(client, false) || !net::gf_setNoDelay(client)) {
      const SysErrorException error(
          7, fmt::format("{} setsockopt failed with error {}", gf_utcTimeNow(), lf_lastErrorText()));
      gf_log(fmt::format("waitForClient interrupted: {}", error.what()));
      net::gf_close(client);
      return AcceptResult::Failed;
    }
    g_clientSocket = client;
    g_rtConnected = true;
    return AcceptResult::Accepted;
  }
}

}  // namespace

bool waitForClient() {
  // Waits in slices, so that a stop ends the wait even before it wakes the server.
  for (;;) {
    if (gf_stopRequested()) {
      return false;
    }
    const AcceptResult result = lf_acceptClient(kClientWaitSliceMs);
    if (result != AcceptResult::TimedOut) {
      return result == AcceptResult::Accepted;
    }
  }
}

bool gf_clientWaiting() { return lf_acceptClient(0) == AcceptResult::Accepted; }

void gf_wakeServerWaits() { g_serverWake.signal(); }

std::string receive() {
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_versionReplyTimeoutMs.load());
  char chunk[kVersionReplyLimit];
  while (reply.size() < kVersionReplyLimit) {
    net::SocketHandle client;
    {
      const std::lock_guard lock(g_socketMutex);
      client = g_clientSocket;
    }
    if (client == net::kInvalidSocket) {
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      gf_logLine("receive: no complete reply in time");
      break;
    }
    const net::WaitResult wait = net::gf_waitReadable(client, &g_serverWake, static_cast<int>(left.count()));
    if (wait == net::WaitResult::TimedOut) {
      gf_logLine("receive: no complete reply in time");
      break;
    }
    if (wait != net::WaitResult::Ready) {
      break;
    }
    long count;
    {
      const std::lock_guard lock(g_socketMutex);
      if (g_clientSocket != client) {
        break;
      }
      count = net::gf_receive(client, chunk, kVersionReplyLimit - reply.size());
    }
    if (count < 0) {
      gf_logLine(fmt::format("receive: {}", lf_lastErrorText()));
      break;
    }
    if (count == 0) {
      break;
    }
    const std::string_view piece(chunk, static_cast<std::size_t>(count));
    const std::size_t zero = piece.find('\0');
    reply.append(piece.substr(0, zero));
    if (zero != std::string_view::npos || gf_isCompleteReply(reply)) {
      break;
    }
  }
  return reply;
}

void processVersionReply(std::string_view reply) {
  const RtVersionReply version = gf_readVersionReply(reply);
  if (!version.understood) {
    if (!reply.empty()) {
      gf_logMarkedLine("RealTraffic version reply not understood: " + version.problem);
    }
    gf_showMessage("No RealTraffic version received?", true);
    g_rtProfessional = false;
    return;
  }
  g_rtProfessional = version.professional;
  gf_setRtEditionText(gf_editionText(version));
  gf_repaintStatus();
}

bool sendDataPacket(std::string_view line) {
  std::unique_lock lock(g_socketMutex);
  int errorCode = 0;
  if (lf_sendLocked(line, errorCode)) {
    return true;
  }
  g_rtConnected = false;
  lf_closeClientLocked();
  lock.unlock();
  gf_log(fmt::format("sendDataPacket to RealTraffic failed: {}", gf_socketErrorText(errorCode)));
  gf_logLine("RealTraffic client socket closed");
  return false;
}

namespace {

// The client is lost: the RealTraffic box turns red (the edition text goes with it), the live
// aircraft are taken out, the receivers start afresh and the message line says so; the next
// position step looks for the client again.
void lf_clientGone() {
  g_rtLinkUp = false;
  gf_repaintStatus();
  lf_lostLink();
  gf_resetLiveTraffic();
  gf_showMessage(fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", gf_utcTimeNow()), true);
}

// Every line the link sends goes this way: whichever send fails, it is the loss of the client.
bool lf_sendOrLoseClient(std::string_view line) {
  if (sendDataPacket(line)) {
    return true;
  }
  lf_clientGone();
  return false;
}

}  // namespace

void gf_waitForRealTraffic() {
  if (!g_rtOnThisPc) {
    return;
  }
  gf_showMessage("Waiting for RealTraffic to connect to Kestrove ...", true);
  gf_resetLiveTraffic();
  if (waitForClient()) {
    if (!lf_sendOrLoseClient(kVersionRequestLine)) {
      return;  // the message line says the client is gone; the position step looks for it again
    }
    processVersionReply(receive());
    g_rtLinkUp = true;
    gf_repaintStatus();
    g_rtAwaitingVersion = false;
    gf_logLine("RealTraffic connected");
  }
  gf_clearMessage();
}

void gf_sendUserPosition(const RtUserPosition& position) {
  if (!g_rtOnThisPc) {
    return;
  }
  if (!gf_isValidPosition(position.latitudeDeg, position.longitudeDeg)) {
    return;
  }
  if (g_rtConnected) {
    lf_sendOrLoseClient(gf_positionLine(position));
    return;
  }
  // The client is waited for without holding up the caller (the main loop): each position step
  // looks once whether it has come back. The message stays until the message line expires it.
  if (g_exitReason.load() == ExitReason::NotYetSet && !gf_stopRequested() && gf_clientWaiting()) {
    g_rtLinkUp = true;
    gf_repaintStatus();
    gf_showMessage(fmt::format("{} RealTraffic re-connected", gf_utcTimeNow()), true);
  }
}

void gf_sendSimTime(std::int64_t seconds) {
  if (g_rtConnected && seconds > 0) {
    lf_sendOrLoseClient(gf_timeLine(seconds));
  }
}

void gf_closeServer() {
  g_serverWake.signal();
  const std::lock_guard lock(g_socketMutex);
  if (g_rtConnected && g_clientSocket != net::kInvalidSocket) {
    int errorCode = 0;
    (void)lf_sendLocked(kExitLine, errorCode);  // without waiting: a client that takes nothing misses it
  }
  net::gf_shutdown(g_clientSocket);
  lf_closeClientLocked();
  net::gf_close(g_listenSocket);
  g_listenSocket = net::kInvalidSocket;
  g_listenPort = 0;
  net::gf_netCleanup();
  g_rtConnected = false;
}

}  // namespace kvt
