// Durable atomic file replacement: temporary file, fsync, rename, fsync of the folder.
#include "platform/system/durable_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace kvt {

namespace {

constexpr std::string_view kTemporaryMark = ".kvt-tmp.";
// Earlier versions named a temporary "<target>.<thread hash below 100000>-<counter>.tmp".
constexpr std::string_view kOldTemporaryEnd = ".tmp";
constexpr std::size_t kOldHashDigits = 5;

std::atomic<std::uint64_t> g_temporaryCounter{0};  // makes temporary names unique within the process

bool lf_allDigits(std::string_view text, std::size_t maxDigits = std::string_view::npos) {
  if (text.empty() || text.size() > maxDigits) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id of a current-style temporary name's rest ("<pid>.<number>"), or 0 when it is none.
pid_t lf_processOf(std::string_view rest) {
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view pid = rest.substr(0, dot);
  // Ten digits hold every process id; more would overflow the conversion.
  if (!lf_allDigits(pid, 10) || !lf_allDigits(rest.substr(dot + 1))) return 0;
  const long long value = std::stoll(std::string(pid));
  return value > 0 && value <= INT32_MAX ? static_cast<pid_t>(value) : 0;
}

bool lf_isOldTemporaryRest(std::string_view rest) {
  if (!rest.ends_with(kOldTemporaryEnd)) return false;
  rest.remove_suffix(kOldTemporaryEnd.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && lf_allDigits(rest.substr(0, dash), kOldHashDigits) &&
         lf_allDigits(rest.substr(dash + 1));
}

bool lf_processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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

std::filesystem::path gf_temporaryPathFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary +=
      std::string(kTemporaryMark) + std::to_string(::getpid()) + "." + std::to_string(g_temporaryCounter.fetch_add(1));
  return temporary;
}

bool gf_isTemporaryNameOf(const std::string& name, const std::string& targetName) {
  if (targetName.empty() || !std::string_view(name).starts_with(targetName)) return false;
  const std::string_view rest = std::string_view(name).substr(targetName.size());
  if (rest.starts_with(kTemporaryMark)) return lf_processOf(rest.substr(kTemporaryMark.size())) != 0;
  return rest.starts_with(".") && lf_isOldTemporaryRest(rest.substr(1));
}

void gf_removeStaleTemporaries(const std::filesystem::path& target) {
  const std::string targetName = target.filename().string();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const pid_t self = ::getpid();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!gf_isTemporaryNameOf(name, targetName)) continue;
    const std::string_view rest = std::string_view(name).substr(targetName.size());
    if (rest.starts_with(kTemporaryMark)) {
      const pid_t owner = lf_processOf(rest.substr(kTemporaryMark.size()));
      if (owner == self || lf_processAlive(owner)) continue;  // a save that may still be running
    }
    std::error_code removeError;
    if (it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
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
