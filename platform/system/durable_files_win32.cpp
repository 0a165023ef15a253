// Durable atomic file replacement on Windows: temporary file, FlushFileBuffers, then one
// MoveFileExW that replaces the target and returns only once the move is on disk (write-through).
// The temporary files' names are temporary_names.cpp's; this side gives the system's process ids.
#include <windows.h>

#include "platform/system/win32_names.h"
#include "platform/system/durable_files.h"

#include <cstdint>
#include <system_error>

#include "platform/system/temporary_names.h"

namespace kvt {

namespace {

constexpr DWORD kAccessDenied = 5;  // the system's ERROR_ACCESS_DENIED (its macro is taken away above)

}  // namespace

const std::uint64_t g_largestProcessId = UINT32_MAX;  // a DWORD

std::uint64_t gf_currentProcessId() { return ::GetCurrentProcessId(); }

bool gf_processRunning(std::uint64_t processId) {
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, 0, static_cast<DWORD>(processId));
  if (process == nullptr) return ::GetLastError() == kAccessDenied;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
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
