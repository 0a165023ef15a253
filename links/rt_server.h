#pragma once
// The one-client TCP server the RealTraffic client connects to when it runs on this PC: the version
// handshake, the position and time lines and "exit" at the close. It runs on the start-up thread,
// which becomes the main-loop thread, except gf_wakeServerWaits and gf_closeServer, which the stop
// thread calls; either wakes a blocked accept or read at once. The server listens on the loopback interface only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "links/rt_protocol.h"

namespace kvt {

// How long the version reply may take before the client counts as the standard edition.
inline constexpr int kVersionReplyTimeoutMs = 5000;
// Tests shorten the wait for a reply that never comes; 0 or less restores the default.
void gf_setVersionReplyTimeoutMs(int milliseconds);
// Largest version reply read.
inline constexpr std::size_t kVersionReplyLimit = 8192;
// How long output may wait for a client that takes nothing before the link counts as lost (a client
// that stopped reading). No send waits for it: the next send after the time notices.
inline constexpr int kSendTimeoutMs = 2000;

// Opens the listening socket on 127.0.0.1 at the port text ("PORT_NUMBER"); SysErrorException 0..6.
void gf_openServer(const std::string& portText);
// Longest single wait for a client before the waiting call looks at the stop flags again.
inline constexpr int kClientWaitSliceMs = 1000;

// Accepts one client; waits until one connects, a stop is requested or the server is woken or
// closed. False when a client is already connected, the accept failed or the connection was refused.
bool waitForClient();
// Accepts a client that is waiting to connect, without waiting; false when none is.
bool gf_clientWaiting();
// The stop's first step: ends every wait of the server at once (accept, version reply); the link
// itself stays until gf_closeServer. Any thread.
void gf_wakeServerWaits();
// The run step's wait for the client and its version reply (only when RealTraffic is on this PC).
void gf_waitForRealTraffic();
// Evaluates the version reply: edition flag, edition text and the message for a missing reply.
void processVersionReply(std::string_view reply);
// The client's reply to the version request: read until it is a complete JSON value, the limit is
// reached, the client closes, the time is up or the server is closed.
std::string receive();
// Sends one line without waiting: what the system cannot take at once goes ahead of the next line.
// A failure, or output that has waited kSendTimeoutMs, closes the client and clears g_rtConnected.
bool sendDataPacket(std::string_view line);
// The position step: sends the position line and, at every step without a client, looks once
// whether it has come back. It never waits for the client.
void gf_sendUserPosition(const RtUserPosition& position);
// Sends "Qs123=" to a connected client for seconds > 0.
void gf_sendSimTime(std::int64_t seconds);
// A failed send of any of the link's lines (version request, position, time) is the loss of the
// client: the RealTraffic box and edition text go, the AI engine takes out its live aircraft (the
// lost-link handler), the receivers are reset and "RealTraffic gone?" is shown.
// Tells a connected client "exit" and closes both sockets; any thread.
void gf_closeServer();

// The AI engine's walk over its live aircraft when the link is lost (removes or drops each one).
void gf_setLostLinkHandler(std::function<void()> handler);

// The port the server listens on, 0 when closed.
std::uint16_t gf_serverPort();

}  // namespace kvt
