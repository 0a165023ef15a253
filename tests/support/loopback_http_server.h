#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. It answers one request per connection from a
// table of routes and can misbehave on purpose: a short body, a stall, a slow link, a redirect.
//
// Thread ownership: the server thread runs accept and answers; routes and the request log are guarded by
// m_mutex, so tests may add routes and read the log from their own thread at any time.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvt::test {

struct HttpAnswer {
  // Paced: the whole body, at bytesPerSecond.
  enum class Mode { Normal, Truncated, Stall, Paced };
  int status = 200;
  std::string body;
  Mode mode = Mode::Normal;
  std::string location;    // sent as Location when not empty
  int bytesPerSecond = 0;  // Paced only
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>/downloads/"
  std::string base() const;

  // path is below "/downloads/", e.g. "release/version.json"; unknown paths answer 404.
  void serve(const std::string& path, HttpAnswer answer);
  void serveFile(const std::string& path, std::string body) { serve(path, HttpAnswer{200, std::move(body), {}, {}}); }

  // The request paths received so far (below "/downloads/", or the whole path otherwise).
  std::vector<std::string> requests() const;

 private:
  void lf_run();
  void lf_answer(int client);
  bool lf_waitReadable(int fd, int timeoutMs) const;

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::map<std::string, HttpAnswer> m_routes;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace kvt::test
