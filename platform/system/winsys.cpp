// Stand-ins for the Win32 system services; see winsys.h.
#include "platform/system/winsys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kvt::win32 {

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;  // each thread owns its own value
std::atomic<int> g_timerPeriods{0};

// An fd of -1 marks a handle that was given out without owning the lock; CloseHandle then only
// frees the memory.
struct MutexHandle {
  int fd = -1;
};

// An unset variable and an empty one look alike to callers, so both fall through to the next
// choice.
std::string lf_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A lock-file name from the mutex name: letters and digits kept, everything else '_'.
std::string lf_lockFileName(const std::u16string& name) {
  // For example u"Local\\App 1" gives "kvt-mutex-Local_App_1.lock". Path separators are replaced
  // too, so the file stays directly inside the mutex folder.
  std::string out = "kvt-mutex-";
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    out += plain ? static_cast<char>(c) : '_';
  }
  return out + ".lock";
}

// Decodes one UTF-8 sequence at in[i]; returns the code point or -1 when it is invalid.
long lf_decodeUtf8(const unsigned char* in, int size, int& i) {
  // The lead byte gives the number of continuation bytes and the top bits; each continuation byte
  // then adds six bits. E2 82 AC starts with 2, becomes 0x82, then 0x20AC, and i moves on by 3.
  // When the result is -1, i is left where it was.
  unsigned char b0 = in[i];
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  long cp = 0;
  // The smallest code point that needs this length; E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  long minimum = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    minimum = 0x10000;
  } else {
    return -1;  // continuation byte, C0/C1 (overlong) or F5..FF
  }
  if (i + extra > size - 1) return -1;  // truncated
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = in[i + k];
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

std::filesystem::path gf_mutexFolder() {
  std::string dir = lf_env("KVT_MUTEX_DIR");
  if (dir.empty()) dir = lf_env("XDG_RUNTIME_DIR");
  if (!dir.empty()) return dir;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

HANDLE CreateMutexW(const void* /*securityAttributes*/, BOOL /*initialOwner*/, const char16_t* name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::filesystem::path file = gf_mutexFolder() / lf_lockFileName(name);
  // Close-on-exec matters for the lock: an flock belongs to the open file, so a program started
  // from here would otherwise inherit the descriptor and could keep the lock held after this
  // process ends.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto* handle = new (std::nothrow) MutexHandle{};
  if (handle == nullptr) {
    ::close(fd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // LOCK_NB makes the attempt return at once instead of waiting for the holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Held elsewhere: like the system, hand out a handle that does not own the mutex.
    ::close(fd);
    handle->fd = -1;
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  handle->fd = fd;
  // Clears any earlier value, so a caller testing for ERROR_ALREADY_EXISTS after a successful take
  // does not see a stale one.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// The lock file itself stays on disk. Deleting it could let one process hold a lock on the removed
// file while another locks a new file of the same name.
BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  auto* mutex = static_cast<MutexHandle*>(handle);
  if (mutex->fd >= 0) ::close(mutex->fd);  // closing drops the flock
  delete mutex;
  return TRUE;
}

std::filesystem::path gf_shellFolderPath(int csidl) {
  std::string value;
  if (csidl == CSIDL_APPDATA) {
    value = lf_env("APPDATA");
  } else if (csidl == CSIDL_LOCAL_APPDATA) {
    value = lf_env("LOCALAPPDATA");
  } else {
    return {};
  }
  if (value.empty()) value = lf_env("XDG_DATA_HOME");
  if (value.empty()) {
    std::string home = lf_env("HOME");
    if (home.empty()) return {};
    value = home + "/.local/share";
  }
  return std::filesystem::path(value);
}

HRESULT SHGetFolderPathW(HWND /*owner*/, int csidl, HANDLE /*token*/, DWORD /*flags*/, char16_t* path) {
  if (path == nullptr) return E_FAIL;
  // Set before the checks that can fail, so the caller finds an empty string on those failures.
  path[0] = 0;
  std::string folder = gf_shellFolderPath(csidl).string();
  if (folder.empty() || folder.size() > static_cast<std::size_t>(INT32_MAX)) return E_FAIL;
  int size = static_cast<int>(folder.size());
  // This first call only measures; a path that is not valid UTF-8 gives 0 and ends as E_FAIL
  // below.
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder.data(), size, nullptr, 0);
  // Equality is refused because the terminator needs a unit as well: the longest accepted path has
  // 259 units.
  if (needed <= 0 || static_cast<std::size_t>(needed) >= MAX_PATH) return E_FAIL;
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder.data(), size, path, needed);
  path[needed] = 0;
  return S_OK;
}

UINT timeBeginPeriod(UINT periodMs) {
  if (periodMs == 0) return TIMERR_NOCANDO;
  g_timerPeriods.fetch_add(1);
  return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT periodMs) {
  if (periodMs == 0) return TIMERR_NOCANDO;
  int current = g_timerPeriods.load();
  // A failed exchange reloads current, so the loop retries with the latest count and stops at 0,
  // which keeps the counter from going negative. After a successful exchange current still holds
  // the old count: ending the last period leaves the counter at 0 but current at 1, hence
  // TIMERR_NOERROR.
  while (current > 0 && !g_timerPeriods.compare_exchange_weak(current, current - 1)) {}
  return current > 0 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

int gf_activeTimerPeriods() { return g_timerPeriods.load(); }

// The flags are ignored because invalid input is refused in every case. On failure the buffer may
// already hold the units converted before the error.
int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* in, int inSize, char16_t* out, int outSize) {
  if (codePage != CP_UTF8 || in == nullptr || inSize < 1 || outSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  long long written = 0;
  int i = 0;
  while (i < inSize) {
    long cp = lf_decodeUtf8(bytes, inSize, i);
    if (cp < 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    int units = cp >= 0x10000 ? 2 : 1;
    if (outSize > 0) {
      // Tested for the whole character, so a surrogate pair is never split at the end of the
      // buffer.
      if (written + units > outSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      if (units == 1) {
        out[written] = static_cast<char16_t>(cp);
      } else {
        // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
        // give DE00.
        long v = cp - 0x10000;
        out[written] = static_cast<char16_t>(0xD800 + (v >> 10));
        out[written + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      }
    }
    written += units;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(written);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const char16_t* in, int inSize, char* out, int outSize,
                        const char* /*defaultChar*/, BOOL* usedDefaultChar) {
  // Stays FALSE whatever happens, since no default character is ever substituted.
  if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
  if (codePage != CP_UTF8 || in == nullptr || inSize < 1 || outSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  long long written = 0;
  for (int i = 0; i < inSize; ++i) {
    unsigned long cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= inSize || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // Reverses the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of i skips the low half, which would otherwise be refused as unpaired.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    // Encoded here first, so that its length is known before anything is written to out. U+20AC
    // takes the three-byte branch and becomes E2 82 AC.
    char buf[4];
    int n = 0;
    if (cp < 0x80) {
      buf[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      buf[n++] = static_cast<char>(0xC0 | (cp >> 6));
      buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      buf[n++] = static_cast<char>(0xE0 | (cp >> 12));
      buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      buf[n++] = static_cast<char>(0xF0 | (cp >> 18));
      buf[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    if (outSize > 0) {
      if (written + n > outSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      for (int k = 0; k < n; ++k) out[written + k] = buf[k];
    }
    written += n;
    // One UTF-16 unit can become three bytes, so the total can pass the int range although inSize
    // fits; checking after each character, also when only measuring, keeps the final cast exact.
    if (written > INT32_MAX) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
  }
  // No terminator is added or counted; a caller that needs one must leave room and write it.
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(written);
}

std::FILE* gf_openFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string gf_utf8FileName(const std::filesystem::path& path) { return path.string(); }

}  // namespace kvt::win32
