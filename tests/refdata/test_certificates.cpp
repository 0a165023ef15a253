// Certificate checks stay on: a TLS server on 127.0.0.1 with a self-signed certificate is refused.
// The server is the openssl command-line tool, started by the test; without it the test is skipped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "refdata/download.h"
#include "tests/support/program_folder_test.h"

extern char** environ;

namespace kvt {
namespace {

constexpr auto kServerStartLimit = std::chrono::seconds(10);  // openssl starts in well under a second

int lf_freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool lf_accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

pid_t lf_spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int lf_run(const std::vector<std::string>& args) {
  const pid_t pid = lf_spawn(args);
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CertificateTest : public test::ProgramFolderTest {};

TEST_F(CertificateTest, SelfSignedServerIsRefused) {
  const std::string cert = at("cert.pem").string();
  const std::string key = at("key.pem").string();
  if (lf_run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}) != 0) {
    GTEST_SKIP() << "openssl is not available";
  }
  const int port = lf_freeLoopbackPort();
  const pid_t server = lf_spawn({"openssl", "s_server", "-quiet", "-www", "-accept",
                                 "127.0.0.1:" + std::to_string(port), "-cert", cert, "-key", key});
  ASSERT_GT(server, 0);
  const auto started = std::chrono::steady_clock::now();
  while (!lf_accepts(port) && std::chrono::steady_clock::now() - started < kServerStartLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/downloads/release/version.json";
  CurlHandle handle = gf_newCurlHandle();
  const bool ok = gf_downloadToFile(handle.get(), url, at("version.json"), false);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(at("version.json")));
  EXPECT_NE(logText().find("transfer of " + url + " ended: SSL peer certificate"), std::string::npos) << logText();
}

}  // namespace
}  // namespace kvt
