/*
 * Runs a receiver's thread from socket set-up to shutdown. After the bind, the loop blocks until a
 * datagram or the wake event comes, sorts out datagrams by size, sender and repetition, and hands
 * the rest to the derived class as a view that holds only during that call. A requested stop stays
 * set until it is cleared while idle; without that, the next run's loop would end at once.
 */
#include "links/udp_reader.h"

#include <fmt/format.h>

#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "links/rt_state.h"
#include "platform/net/net_errors.h"

namespace kvt {

UdpReader::UdpReader(std::string displayName)
    : m_displayName(std::move(displayName)), m_overrunLog(m_displayName + ": buffer overrun") {}

UdpReader::~UdpReader() { closeSocket(); }

void UdpReader::createSocket() {
  const int rc = net::gf_netStartup();
  if (rc != 0) {
    throw SysErrorException(30, fmt::format("WSA startup error: {}", rc));
  }
  m_socket = net::gf_udpSocket();
  if (m_socket == net::kInvalidSocket) {
    throw SysErrorException(31,
                            "failed to create the socket with error: " + gf_socketErrorText(net::gf_lastSocketError()));
  }
  net::gf_setReceiveBuffer(m_socket, kSocketReceiveBufferBytes);  // best effort: the default still works
}

void UdpReader::bindSocket(std::uint16_t port, std::uint32_t host) {
  if (!net::gf_bind(m_socket, net::Ipv4Address{host, port})) {
    throw SysErrorException(
        32, "bind to stream socket failed with error: " + gf_socketErrorText(net::gf_lastSocketError()));
  }
  // With port 0 the system picks the port, so the real one has to be read back.
  net::Ipv4Address bound;
  if (net::gf_localAddress(m_socket, bound)) {
    m_boundPort = bound.port;
  }
}

void UdpReader::closeSocket() {
  // A repeated call does nothing, which matters because the loop closes the socket and run and the
  // destructor close it again.
  if (m_socket != net::kInvalidSocket) {
    net::gf_close(m_socket);
    m_socket = net::kInvalidSocket;
  }
  m_boundPort = 0;
}

void UdpReader::requestStop() {
  // The flag goes first, so that the thread woken by the event already finds it set.
  m_stop = true;
  m_wake.signal();
}

void UdpReader::clearStopWhenIdle() {
  // Clearing during a run could wipe out a stop the loop has not seen yet.
  if (!m_running) {
    m_stop = false;
    m_wake.reset();
  }
}

void UdpReader::receiveLoop(bool clientOnThisPc) {
  bool foreignLogged = false;
  while (!m_stop) {
    const net::WaitResult wait = net::gf_waitReadable(m_socket, &m_wake, -1);
    if (wait == net::WaitResult::Woken) {
      continue;  // the loop condition sees the stop
    }
    net::Ipv4Address sender;
    const long length =
        wait == net::WaitResult::Ready ? net::gf_receiveFrom(m_socket, m_buffer.data(), m_buffer.size(), sender) : -1;
    if (length < 0) {
      // With no socket to watch, this is a pause that a stop can still cut short.
      net::gf_waitReadable(net::kInvalidSocket, &m_wake, kReceiveErrorPauseMs);
      continue;
    }
    // The longest datagram handled is 16383 bytes; at 16384 the closing zero written below would
    // land past the buffer.
    if (static_cast<std::size_t>(length) >= kUdpBufferSize) {
      m_overrunLog.write(fmt::format("buffer overrun: {} bytes", length));
      continue;
    }
    if (!gf_senderAllowed(clientOnThisPc, sender.host)) {
      if (!foreignLogged) {
        gf_logMarkedLine(
            fmt::format("{}: datagrams from {} ignored, not a local network address", m_displayName, sender.text()));
        foreignLogged = true;
      }
      ++foreignDatagrams;
      continue;
    }
    // Counted ahead of the repeat check, so a sender repeating itself still shows as receiving.
    ++datagramCount;
    if (length == 0) {
      continue;  // an empty datagram: counted, nothing to handle
    }
    // The view finds its length by this zero; without it, the rest of an earlier, longer datagram
    // would be read as well.
    m_buffer[static_cast<std::size_t>(length)] = '\0';
    const std::string_view text(m_buffer.data());  // up to the first zero byte
    if (!clientOnThisPc) {
      // Only direct repeats are left out: of A, A, B, A the handler gets A, B, A.
      if (text == m_lastDatagram) {
        continue;
      }
      m_lastDatagram.assign(text);
    }
    datagram = text;
    processDatagram();
  }
  closeSocket();
  readerStopped();
}

void UdpReader::run(const UdpReaderSetup& setup, bool isTrafficReader) {
  m_running = true;
  try {
    createSocket();
    bindSocket(setup.port, setup.bindHost);
    // Bound, but nothing has arrived yet: the indicators say so until the first datagram counts.
    if (isTrafficReader) {
      g_trafficState = kReaderNoData;
      gf_repaintStatus();
    }
    int notRunning = kReaderNotRunning;  // a weather reader that already receives stays so
    g_weatherState.compare_exchange_strong(notRunning, kReaderNoData);
    gf_repaintStatus();
    logConnected(m_displayName);
    receiveLoop(setup.clientOnThisPc);
    closeSocket();
    net::gf_netCleanup();
  } catch (const std::exception& e) {
    closeSocket();
    logDisconnected(m_displayName);
    gf_readerStopped(isTrafficReader, e.what());
  }
  m_running = false;
}

bool gf_senderAllowed(bool clientOnThisPc, std::uint32_t senderHost) {
  return clientOnThisPc || net::gf_isLocalNetworkAddress(senderHost);
}

void logConnected(const std::string& name) { gf_logIndented(fmt::format("{} connected", name)); }

void logDisconnected(const std::string& name) { gf_logIndented(fmt::format("{} disconnected", name)); }

}  // namespace kvt
