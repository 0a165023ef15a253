/*
 * Joins process id, random number and a per-process counter into the folder's name, so parallel
 * processes and threads get separate paths.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <random>
#include <system_error>

namespace kvt::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  m_path =
      std::filesystem::temp_directory_path() / ("kvt-test-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)));
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored; a filesystem exception leaving the destructor
  // would end the test process.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace kvt::test
