// Durable atomic file replacement on Windows: temporary file, FlushFileBuffers, then one
// MoveFileExW that replaces the target and returns only once the move is on disk (write-through).
// The names of the temporary files are the Linux side's, with the system's process id.
#include <windows.h>

#include "platform/system/win32_names.h"
#include "platform/system/durable_files.h"

#include <atomic>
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
DWORD lf_processOf(std::string_view rest) {
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view pid = rest.substr(0, dot);
  // Ten digits hold every process id; more would overflow the conversion.
  if (!lf_allDigits(pid, 10) || !lf_allDigits(rest.substr(dot + 1))) return 0;
  const long long value = std::stoll(std::string(pid));
  return value > 0 && value <= UINT32_MAX ? static_cast<DWORD>(value) : 0;
}

bool lf_isOldTemporaryRest(std::string_view rest) {
  if (!rest.ends_with(kOldTemporaryEnd)) return false;
  rest.remove_suffix(kOldTemporaryEnd.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && lf_allDigits(rest.substr(0, dash), kOldHashDigits) &&
         lf_allDigits(rest.substr(dash + 1));
}

// A process that cannot be looked at (another user's) counts as running: its file is left alone.
bool lf_processAlive(DWORD pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, 0, pid);
  if (process == nullptr) return ::GetLastError() == 5;  // access denied
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace

std::filesystem::path gf_temporaryPathFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += std::string(kTemporaryMark) + std::to_string(::GetCurrentProcessId()) + "." +
               std::to_string(g_temporaryCounter.fetch_add(1));
  return temporary;
}

bool gf_isTemporaryNameOf(const std::string& name, const std::string& targetName) {
  if (targetName.empty() || !std::string_view(name).starts_with(targetName)) return false;
  const std::string_view rest = std::string_view(name).substr(targetName.size());
  if (rest.starts_with(kTemporaryMark)) return lf_processOf(rest.substr(kTemporaryMark.size())) != 0;
  return rest.starts_with(".") && lf_isOldTemporaryRest(rest.substr(1));
}

void gf_removeStaleTemporaries(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const DWORD self = ::GetCurrentProcessId();
  std::error_code ec;
  // Compared as UTF-8, whatever the code page: the names are the target's plus ASCII.
  const std::u8string target8 = target.filename().u8string();
  const std::string targetName(target8.begin(), target8.end());
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name8 = it->path().filename().u8string();
    const std::string name(name8.begin(), name8.end());
    if (!gf_isTemporaryNameOf(name, targetName)) continue;
    const std::string_view rest = std::string_view(name).substr(targetName.size());
    if (rest.starts_with(kTemporaryMark)) {
      const DWORD owner = lf_processOf(rest.substr(kTemporaryMark.size()));
      if (owner == self || lf_processAlive(owner)) continue;  // a save that may still be running
    }
    std::error_code removeError;
    if (it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
}

bool gf_syncFile(const std::filesystem::path& path) {
  // Flushing needs a handle with write access; the content is not changed.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = ::FlushFileBuffers(file) != 0;
  const bool closed = ::CloseHandle(file) != 0;
  return flushed && closed;
}

// A folder's entries cannot be flushed through a handle here without administrator rights; the
// replace's write-through move is what keeps the rename. True when the folder exists.
bool gf_syncFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder.empty() ? std::filesystem::path(".") : folder, ec);
}

bool gf_replaceFileDurably(const std::filesystem::path& target,
                           const std::function<bool(const std::filesystem::path& temporary)>& fill) {
  gf_removeStaleTemporaries(target);
  const std::filesystem::path temporary = gf_temporaryPathFor(target);
  std::error_code ec;
  bool ok = fill(temporary) && gf_syncFile(temporary);
  if (ok) {
    ok = ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace kvt
