#pragma once
// A child process of a test: a program started in a folder of its own with an environment of its
// own, its output to files when asked, and bounded waits for its end. A child still running when its
// object goes is killed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvt::test {

class Child {
 public:
  // Standard output and error go to the files given (when given), for the test to read.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& folder,
        const std::filesystem::path& out = {}, const std::filesystem::path& err = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void signal(int number) const;
  // The exit code once the process ended within the time (128 + the signal when a signal ended it),
  // else nullopt (still running).
  std::optional<int> waitFor(std::chrono::milliseconds limit);

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// Waits until the file exists; false when it did not within the limit.
bool gf_waitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit);

}  // namespace kvt::test
