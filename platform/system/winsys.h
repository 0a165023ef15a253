#pragma once
// Our own small stand-ins for the Win32 system services the program uses: the named
// single-instance mutex, the per-user shell folders, the timer resolution calls, the
// calling thread's last-error value and strict UTF-8 <-> UTF-16 conversion.
// UTF-16 is char16_t throughout (wchar_t is 32 bits here). In the Windows build the same calls are
// the system's own (winsys_win32.cpp), where char16_t and wchar_t are the same 16-bit units.
#if defined(_WIN32)
// On Windows these calls are the system's: its headers come first, so that the macros they spell the
// same names with can be taken away before the declarations below (a later <windows.h> adds nothing).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include "platform/system/win32_names.h"
#endif
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvt::win32 {

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using HRESULT = std::int32_t;
using BOOL = int;
using HANDLE = void*;
using HWND = void*;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;  // "no mapping for the character"
inline constexpr UINT TIMERR_NOERROR = 0;
inline constexpr UINT TIMERR_NOCANDO = 97;

// ---- last error (per thread, like the system's) ----
DWORD GetLastError();
void SetLastError(DWORD code);

// ---- named mutex ----
// CreateMutexW(nullptr, FALSE, name): opens the named lock and takes it when it is free.
// Returns a handle in either case (GetLastError() is ERROR_ALREADY_EXISTS when another
// holder has it: that holder may be another process or another handle of this one), or
// nullptr on failure. The lock is an flock() on a file in the runtime folder (see
// gf_mutexFolder), so it dies with its process and never goes stale.
HANDLE CreateMutexW(const void* securityAttributes, BOOL initialOwner, const char16_t* name);
// Releases whatever the handle holds and frees it. Accepts nullptr (returns FALSE).
BOOL CloseHandle(HANDLE handle);
// Folder that holds the lock files: $KVT_MUTEX_DIR when set (tests), else $XDG_RUNTIME_DIR,
// else the system's temporary folder.
std::filesystem::path gf_mutexFolder();

// ---- shell folders ----
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr std::size_t MAX_PATH = 260;
// Writes the folder's path (UTF-16, zero-ended, at most MAX_PATH units) into path.
// CSIDL_APPDATA: $APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share.
// CSIDL_LOCAL_APPDATA: $LOCALAPPDATA, else $XDG_DATA_HOME, else $HOME/.local/share.
// Unknown ids, no usable variable, or a path too long give E_FAIL and an empty path.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, char16_t* path);
// The same folder as a file-system path (UTF-8 bytes, the native form here); empty on failure.
std::filesystem::path gf_shellFolderPath(int csidl);

// ---- timer resolution ----
// Recorded only: the stand-in's sleeps are as fine as the kernel gives. A period of 0 is refused.
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);
// Periods begun and not yet ended (for tests and the exit check).
int gf_activeTimerPeriods();

// ---- file names for C libraries ----
// Opens a file as std::fopen does, with a name the system takes whatever its characters (the path's
// bytes here, its UTF-16 text on Windows); nullptr on failure.
std::FILE* gf_openFile(const std::filesystem::path& path, const char* mode);
// The path as the text a C library that takes UTF-8 file names wants (the path's bytes here).
std::string gf_utf8FileName(const std::filesystem::path& path);

// The path's text as UTF-8 bytes, for code that looks into names: the path's own string here (no
// copy), its UTF-16 text converted on Windows.
#if defined(_WIN32)
std::string gf_pathText(const std::filesystem::path& path);
#else
inline const std::string& gf_pathText(const std::filesystem::path& path) { return path.native(); }
#endif
// The path a UTF-8 text names (a setting, a line of another program's file, what the user typed): the
// text's bytes here, its UTF-16 form on Windows. A path built straight from a std::string takes the
// text in the system's narrow code page on Windows, which turns every non-ASCII letter (a user folder
// "C:\Users\Zoë", say) into another one.
inline std::filesystem::path gf_textPath(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// ---- UTF-8 <-> UTF-16 ----
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
// Strict conversions: invalid input (overlong forms, encoded surrogates, values above
// U+10FFFF, truncated sequences, stray continuation bytes; unpaired surrogates the other
// way) is never replaced: the result is 0 with ERROR_NO_UNICODE_TRANSLATION. A size of -1
// is not supported (lengths are always given). With outSize 0 the call returns the length
// needed; a too small buffer gives 0 and ERROR_INSUFFICIENT_BUFFER. Only CP_UTF8 is known;
// a length below 1 or another code page gives 0 and ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* in, int inSize, char16_t* out, int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* in, int inSize, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefaultChar);

}  // namespace kvt::win32
