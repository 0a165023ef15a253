#pragma once
// A small HTTP/1.1 file server on 127.0.0.1 that stands for the download server across the
// internet in the benchmarks and in the tests of transfers side by side: it answers every connection on a thread of its own, each after the same delay (the
// round trip a real server is away), so that transfers side by side overlap as they do there.
// Paths are those below "/downloads/"; an unknown path is answered 404, a stalled one never (the
// connection stays open without a byte until the client gives up).
//
// Thread ownership: the accept thread starts one thread per connection; the files and the
// counters are guarded by m_mutex, so the owner may add files and read the counters at any time.
// The destructor wakes and joins every thread.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_socket.h"

namespace kvt::httppeer {

class HttpPeer {
 public:
  explicit HttpPeer(int answerDelayMs);
  ~HttpPeer();
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  // "http://127.0.0.1:<port>/downloads/"; empty when the server could not be opened.
  std::string base() const;
  // path is below "/downloads/", e.g. "MSFS/archive/stock/EHAM.xml".
  void serveFile(const std::string& path, std::string body) { serve(path, 200, std::move(body)); }
  void serve(const std::string& path, int status, std::string body);
  void stall(const std::string& path);
  // Requests answered so far, and the most connections that were being answered at one time.
  int answered() const;
  int mostAtOnce() const;

 private:
  void lf_acceptLoop();
  void lf_answer(net::SocketHandle client);

  const int m_delayMs;
  net::SocketHandle m_listen = net::kInvalidSocket;
  net::Ipv4Address m_address;
  net::WakeEvent m_stop;
  mutable std::mutex m_mutex;
  struct Answer {
    int status = 200;
    std::string body;
    bool stall = false;
  };
  std::map<std::string, Answer> m_answers;
  int m_answered = 0;
  int m_atOnce = 0;
  int m_mostAtOnce = 0;
  std::vector<std::thread> m_connections;  // touched by the accept thread only, joined after it
  std::thread m_acceptThread;
};

}  // namespace kvt::httppeer
