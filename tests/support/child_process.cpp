/*
 * Starts a test's program with fork and execve and polls for its end. The constructor prepares the
 * child's folder and output before the program replaces it. waitFor reaps the child and keeps its
 * result in m_status; signal and the destructor act only while that is empty, because the pid of a
 * reaped child may be given to another process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace kvt::test {

namespace {

// How often a wait looks at the child or the file.
constexpr std::chrono::milliseconds kPoll{20};

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& folder, const std::filesystem::path& out, const std::filesystem::path& err) {
  m_pid = fork();
  if (m_pid == 0) {
    // A test killed by its time limit takes its children with it: none is left holding a port.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // This comes before the opens, so relative output paths resolve inside the folder. _exit skips
    // the exit handlers and stream buffers copied from the test process, and a failed setup shows
    // up as exit code 127.
    if (chdir(folder.c_str()) != 0) _exit(127);
    for (const auto& [file, stream] : {std::pair{out, STDOUT_FILENO}, std::pair{err, STDERR_FILENO}}) {
      if (file.empty()) continue;
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, stream) < 0) _exit(127);
      close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // No PATH search is done, so argv[0] must be a usable path; the call returns only when it
    // fails.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

Child::~Child() {
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

void Child::signal(int number) const {
  if (m_pid > 0 && !m_status) kill(m_pid, number);
}

std::optional<int> Child::waitFor(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!m_status && m_pid > 0) {
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      // A child ended by SIGKILL (9) is reported as 137.
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Tested after waitpid, so even a limit of zero looks at the child once.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
  return m_status;
}

bool gf_waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace kvt::test
