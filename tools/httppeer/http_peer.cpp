/*
 * Serves canned answers over HTTP on a loopback port that the system picks. One accept thread
 * hands each connection to a thread of its own, which reads a request head, waits out the
 * configured delay and sends what is stored for the path. Answers and counters are shared with the
 * owner under one mutex, and a single wake event ends the waits at destruction. If the socket
 * setup fails, no thread starts and the base address stays empty.
 */
#include "tools/httppeer/http_peer.h"

#include <algorithm>
#include <string_view>

namespace kvt::httppeer {

namespace {

constexpr std::string_view kPrefix = "/downloads/";
constexpr int kRequestTimeoutMs = 5000;          // a client that sends no request head within this is dropped
constexpr std::size_t kMaxRequestBytes = 16384;  // no request of a download client comes near this

}  // namespace

HttpPeer::HttpPeer(int answerDelayMs) : m_delayMs(std::max(0, answerDelayMs)) {
  m_listen = net::gf_tcpSocket();
  if (m_listen == net::kInvalidSocket) return;
  net::gf_setReuseAddress(m_listen);
  // Port 0 makes the system pick a free port, which gf_localAddress reads back for base().
  if (!net::gf_bind(m_listen, net::Ipv4Address{net::kLoopbackHost, 0}) || !net::gf_listen(m_listen) ||
      !net::gf_localAddress(m_listen, m_address)) {
    net::gf_close(m_listen);
    m_listen = net::kInvalidSocket;
    return;
  }
  m_acceptThread = std::thread([this] { lf_acceptLoop(); });
}

HttpPeer::~HttpPeer() {
  m_stop.signal();
  // The accept thread has to end first, because it alone appends to m_connections; only then can
  // the vector be walked and joined.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  for (std::thread& connection : m_connections) connection.join();
  if (m_listen != net::kInvalidSocket) net::gf_close(m_listen);
}

std::string HttpPeer::base() const {
  if (m_listen == net::kInvalidSocket) return {};
  return "http://127.0.0.1:" + std::to_string(m_address.port) + std::string(kPrefix);
}

void HttpPeer::serve(const std::string& path, int status, std::string body) {
  std::lock_guard lock(m_mutex);
  m_answers[path] = Answer{status, std::move(body), false};
}

void HttpPeer::stall(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_answers[path] = Answer{0, {}, true};
}

int HttpPeer::answered() const {
  std::lock_guard lock(m_mutex);
  return m_answered;
}

int HttpPeer::mostAtOnce() const {
  std::lock_guard lock(m_mutex);
  return m_mostAtOnce;
}

void HttpPeer::lf_acceptLoop() {
  while (net::gf_waitReadable(m_listen, &m_stop, -1) == net::WaitResult::Ready) {
    const net::SocketHandle client = net::gf_accept(m_listen, nullptr);
    if (client == net::kInvalidSocket) continue;
    try {
      m_connections.emplace_back([this, client] {
        lf_answer(client);
        net::gf_close(client);
      });
    } catch (...) {
      // Without a thread no lambda owns the client socket, so it is closed here and the loop goes
      // on accepting.
      net::gf_close(client);
    }
  }
}

void HttpPeer::lf_answer(net::SocketHandle client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestBytes ||
        net::gf_waitReadable(client, &m_stop, kRequestTimeoutMs) != net::WaitResult::Ready)
      return;
    const long n = net::gf_receive(client, buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t first = head.find(' ');
  // "GET /downloads/a.xml HTTP/1.1" gives the text between the two spaces, and cutting the prefix
  // leaves a.xml, the key that serve() stored.
  const std::size_t second = first == std::string::npos ? first : head.find(' ', first + 1);
  if (second == std::string::npos) return;
  std::string path = head.substr(first + 1, second - first - 1);
  if (path.starts_with(kPrefix)) path.erase(0, kPrefix.size());
  {
    std::lock_guard lock(m_mutex);
    // Counted before the delay, so connections that wait side by side count as overlapping.
    m_mostAtOnce = std::max(m_mostAtOnce, ++m_atOnce);
  }
  // The round trip: the answer leaves after the delay (or at once when the server stops).
  net::gf_waitReadable(net::kInvalidSocket, &m_stop, m_delayMs);
  // Looked up after the delay and copied, so the sending below runs without the lock.
  Answer answer{404, "not found", false};
  {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_answers.find(path); it != m_answers.end()) answer = it->second;
  }
  if (answer.stall) {
    // Not a byte until the client closes the connection (readable, then nothing to read).
    while (net::gf_waitReadable(client, &m_stop, -1) == net::WaitResult::Ready &&
           net::gf_receive(client, buffer, sizeof buffer) > 0) {}
  }
  {
    // Counted before the reply leaves, so a client that has its answer is already included in
    // answered().
    std::lock_guard lock(m_mutex);
    --m_atOnce;
    ++m_answered;
  }
  if (answer.stall) return;
  const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Status") +
                            "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.body;
  net::gf_sendAll(client, reply);
  net::gf_shutdown(client);
}

}  // namespace kvt::httppeer
