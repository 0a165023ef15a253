// The system services of winsys.h on Windows: the system's own named mutex, shell folders, timer
// resolution, last-error value and UTF-8 <-> UTF-16 conversion. char16_t and wchar_t are both
// 16-bit UTF-16 units here, so texts pass through unchanged.
#include <windows.h>
#include <mmsystem.h>
#include <shlobj.h>

namespace {
// The system's values, taken before win32_names.h removes their macros.
constexpr DWORD kSysAlreadyExists = ERROR_ALREADY_EXISTS;
constexpr DWORD kSysNoUnicodeTranslation = ERROR_NO_UNICODE_TRANSLATION;
constexpr DWORD kSysInvalidParameter = ERROR_INVALID_PARAMETER;
constexpr DWORD kSysInsufficientBuffer = ERROR_INSUFFICIENT_BUFFER;
constexpr int kSysAppData = CSIDL_APPDATA;
constexpr int kSysLocalAppData = CSIDL_LOCAL_APPDATA;
constexpr UINT kSysUtf8 = CP_UTF8;
constexpr DWORD kSysMbInvalid = MB_ERR_INVALID_CHARS;
constexpr DWORD kSysWcInvalid = WC_ERR_INVALID_CHARS;
constexpr std::size_t kSysMaxPath = MAX_PATH;
constexpr UINT kSysTimerOk = TIMERR_NOERROR;
}  // namespace

#include "platform/system/win32_names.h"
#include "platform/system/winsys.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace kvt::win32 {

static_assert(sizeof(char16_t) == sizeof(wchar_t), "UTF-16 units are wchar_t on Windows");
static_assert(ERROR_ALREADY_EXISTS == kSysAlreadyExists && ERROR_NO_UNICODE_TRANSLATION == kSysNoUnicodeTranslation &&
              ERROR_INVALID_PARAMETER == kSysInvalidParameter && ERROR_INSUFFICIENT_BUFFER == kSysInsufficientBuffer);
static_assert(CSIDL_APPDATA == kSysAppData && CSIDL_LOCAL_APPDATA == kSysLocalAppData && MAX_PATH == kSysMaxPath);
static_assert(CP_UTF8 == kSysUtf8 && MB_ERR_INVALID_CHARS == kSysMbInvalid && WC_ERR_INVALID_CHARS == kSysWcInvalid);
static_assert(TIMERR_NOERROR == kSysTimerOk);

namespace {

std::atomic<int> g_timerPeriods{0};

}  // namespace

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

HANDLE CreateMutexW(const void* securityAttributes, BOOL initialOwner, const char16_t* name) {
  // The name is a session-local kernel object: it goes with the last handle, so it never goes stale.
  // A fresh object leaves the last error as it was: cleared first, so that only "already exists" shows.
  ::SetLastError(ERROR_SUCCESS);
  return ::CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(securityAttributes)), initialOwner,
                        reinterpret_cast<LPCWSTR>(name));
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  return ::CloseHandle(handle);
}

// The system keeps its named objects itself; the folder only matters to the stand-in's lock files.
std::filesystem::path gf_mutexFolder() { return std::filesystem::temp_directory_path(); }

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, char16_t* path) {
  if (path == nullptr) return E_FAIL;
  path[0] = 0;
  if (csidl != CSIDL_APPDATA && csidl != CSIDL_LOCAL_APPDATA) return E_FAIL;
  const ::HRESULT rc =
      ::SHGetFolderPathW(static_cast<::HWND>(owner), csidl, token, flags, reinterpret_cast<LPWSTR>(path));
  if (rc != 0) {
    path[0] = 0;
    return E_FAIL;
  }
  return S_OK;
}

std::filesystem::path gf_shellFolderPath(int csidl) {
  char16_t buffer[MAX_PATH + 1] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return {};
  return std::filesystem::path(std::wstring(reinterpret_cast<const wchar_t*>(buffer)));
}

UINT timeBeginPeriod(UINT periodMs) {
  if (periodMs == 0) return TIMERR_NOCANDO;
  const UINT rc = ::timeBeginPeriod(periodMs);
  if (rc == TIMERR_NOERROR) g_timerPeriods.fetch_add(1);
  return rc;
}

UINT timeEndPeriod(UINT periodMs) {
  if (periodMs == 0) return TIMERR_NOCANDO;
  const UINT rc = ::timeEndPeriod(periodMs);
  if (rc == TIMERR_NOERROR) {
    int current = g_timerPeriods.load();
    while (current > 0 && !g_timerPeriods.compare_exchange_weak(current, current - 1)) {}
  }
  return rc;
}

int gf_activeTimerPeriods() { return g_timerPeriods.load(); }

// The layer's contract: lengths are always given and only UTF-8 is known; the system's strict
// flags do the rest (no replacement characters either way).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* in, int inSize, char16_t* out, int outSize) {
  if (codePage != CP_UTF8 || inSize < 1 || in == nullptr || outSize < 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return ::MultiByteToWideChar(codePage, flags | MB_ERR_INVALID_CHARS, in, inSize, reinterpret_cast<LPWSTR>(out),
                               outSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* in, int inSize, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefaultChar) {
  if (codePage != CP_UTF8 || inSize < 1 || in == nullptr || outSize < 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With UTF-8 the system takes neither a default character nor its flag.
  (void)defaultChar;
  if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
  return ::WideCharToMultiByte(codePage, flags | WC_ERR_INVALID_CHARS, reinterpret_cast<LPCWSTR>(in), inSize, out,
                               outSize, nullptr, nullptr);
}

std::FILE* gf_openFile(const std::filesystem::path& path, const char* mode) {
  if (mode == nullptr) return nullptr;
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));  // mode letters are ASCII
  return ::_wfopen(path.c_str(), wideMode.c_str());
}

std::string gf_pathText(const std::filesystem::path& path) { return gf_utf8FileName(path); }

std::string gf_utf8FileName(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kvt::win32
