// Durable atomic file replacement: temporary file, fsync, rename, fsync of the folder. The
// temporary files' names are temporary_names.cpp's; this side gives the process ids.
#include "platform/system/durable_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/system/temporary_names.h"

namespace kvt {

namespace {

bool lf_syncDescriptorOf(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const bool closed = ::close(fd) == 0;
  return rc == 0 && closed;
}

}  // namespace

const std::uint64_t g_largestProcessId = INT32_MAX;  // a pid_t

std::uint64_t gf_currentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool gf_processRunning(std::uint64_t processId) {
  const auto pid = static_cast<pid_t>(processId);
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool gf_syncFile(const std::filesystem::path& path) { return lf_syncDescriptorOf(path, O_RDONLY); }

bool gf_syncFolder(const std::filesystem::path& folder) {
  return lf_syncDescriptorOf(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
}

bool gf_replaceFileDurably(const std::filesystem::path& target,
                           const std::function<bool(const std::filesystem::path& temporary)>& fill) {
  gf_removeStaleTemporaries(target);
  const std::filesystem::path temporary = gf_temporaryPathFor(target);
  std::error_code ec;
  bool ok = fill(temporary) && gf_syncFile(temporary);
  if (ok) {
    std::filesystem::rename(temporary, target, ec);
    ok = !ec;
  }
  if (!ok) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // The content is safe; a folder that cannot be flushed (some file systems refuse) only risks the
  // rename, after which the old content would still be there.
  (void)gf_syncFolder(target.parent_path());
  return true;
}

}  // namespace kvt
