/*
 * Answers HTTP requests on a loopback port from a single thread of its own. The constructor
 * listens before it starts that thread, so a client can connect as soon as it returns. lf_run
 * takes one connection at a time and lf_answer reads the request head, looks up the route and
 * sends the reply in the route's mode. Waits for input are cut into short polls that look at
 * m_stop, which lets the destructor end the thread.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kvt::test {

namespace {

constexpr int kPollMs = 20;              // how often the server thread looks at its stop flag
constexpr int kRequestTimeoutMs = 5000;  // a client that sends no request head within this is dropped
constexpr std::string_view kPrefix = "/downloads/";
constexpr int kPaceMs = 50;  // a paced answer sends a slice this often

const char* lf_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

void lf_sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
    // has gone into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below, so servers
  // running side by side do not collide.
  addr.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0) {
    ::close(m_listen);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // Started last, because the thread uses the listening socket at once.
  m_thread = std::thread([this] { lf_run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  m_stop = true;
  // The thread still polls the listening socket until it is joined, so the socket is closed only
  // afterwards.
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listen);
}

std::string LoopbackHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/downloads/"; }

void LoopbackHttpServer::serve(const std::string& path, HttpAnswer answer) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = std::move(answer);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

bool LoopbackHttpServer::lf_waitReadable(int fd, int timeoutMs) const {
  for (int waited = 0; !m_stop && waited < timeoutMs; waited += kPollMs) {
    pollfd p{fd, POLLIN, 0};
    // A hang-up counts as readable too; the recv that follows then returns 0 or an error and the
    // callers leave.
    if (::poll(&p, 1, kPollMs) > 0) return true;
  }
  return false;
}

void LoopbackHttpServer::lf_run() {
  while (!m_stop) {
    if (!lf_waitReadable(m_listen, kPollMs)) continue;
    const int client = ::accept(m_listen, nullptr, nullptr);
    if (client < 0) continue;
    lf_answer(client);
    ::close(client);
  }
}

void LoopbackHttpServer::lf_answer(int client) {
  std::string head;
  char buf[4096];
  // The head may arrive in several pieces, so reading goes on until the blank line that ends it.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!lf_waitReadable(client, kRequestTimeoutMs)) return;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  const auto sp1 = head.find(' ');
  // For "GET /downloads/a.json HTTP/1.1" the spaces are at 3 and 21, which gives the 17 characters
  // of the path and, without the prefix, "a.json".
  const auto sp2 = head.find(' ', sp1 + 1);
  std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
  if (path.starts_with(kPrefix)) path.erase(0, kPrefix.size());

  HttpAnswer answer{404, "not found", HttpAnswer::Mode::Normal, {}};
  {
    // The path is recorded before any reply, so a client that has its answer finds its request in
    // the log. The answer is copied out, so a slow send does not hold the lock.
    std::lock_guard lock(m_mutex);
    m_requests.push_back(path);
    if (auto it = m_routes.find(path); it != m_routes.end()) answer = it->second;
  }
  if (answer.mode == HttpAnswer::Mode::Stall) {
    // Hold the connection open without a byte until the client gives up or the server stops.
    while (!m_stop) {
      if (lf_waitReadable(client, kPollMs) && ::recv(client, buf, sizeof buf, 0) <= 0) return;
    }
    return;
  }
  std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + lf_reason(answer.status) + "\r\n";
  // A truncated body of 100 bytes is announced as 216; the added 16 keeps the announced length too
  // large for an empty body as well.
  const std::size_t declared =
      answer.mode == HttpAnswer::Mode::Truncated ? answer.body.size() * 2 + 16 : answer.body.size();
  reply += "Content-Length: " + std::to_string(declared) + "\r\n";
  if (!answer.location.empty()) reply += "Location: " + answer.location + "\r\n";
  reply += "Connection: close\r\n\r\n";
  if (answer.mode == HttpAnswer::Mode::Paced && answer.bytesPerSecond > 0) {
    // A slice every kPaceMs, as a slow link delivers it.
    lf_sendAll(client, reply);
    // At 100000 bytes per second a slice is 5000 bytes. Below 20 per second the division gives 0,
    // and the minimum of 1 keeps the loop moving.
    const std::size_t slice =
        std::max<std::size_t>(1, static_cast<std::size_t>(answer.bytesPerSecond) * kPaceMs / 1000);
    for (std::size_t sent = 0; sent < answer.body.size() && !m_stop; sent += slice) {
      lf_sendAll(client, answer.body.substr(sent, slice));
      std::this_thread::sleep_for(std::chrono::milliseconds(kPaceMs));
    }
    ::shutdown(client, SHUT_WR);
    return;
  }
  reply += answer.body;
  lf_sendAll(client, reply);
  ::shutdown(client, SHUT_WR);
}

}  // namespace kvt::test
