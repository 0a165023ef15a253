/*
 * Checks Windows-style system calls on a POSIX host: named mutexes, shell folders, timer periods
 * and conversion between UTF-8 and UTF-16. Tests that depend on the environment change it through
 * one fixture, which remembers the first value of each variable and puts it back at the end. The
 * mutex tests point KVT_MUTEX_DIR at the fixture's temporary folder before creating a name, and
 * one of them uses a forked child to hold it. Error codes are read straight after the call they
 * belong to, because the last error is state that a later call can replace.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <thread>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/winsys.h"
#include "tests/support/temp_dir.h"

namespace kvt::win32 {
namespace {

namespace fs = std::filesystem;

// A temporary folder and environment variables set for one test, restored afterwards.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = m_temp.path(); }
  void TearDown() override {
    for (auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void setEnv(const std::string& name, const char* value) {
    // Only the first change of a name is recorded. The shell folder test sets APPDATA once per
    // case, and saving again would store the test's own value as the original.
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The value is copied into a string because the pointer from getenv may not survive the next
      // setenv.
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  test::TempDir m_temp;
  fs::path m_dir;  // m_temp's folder
  // nullopt marks a variable that was not set, which TearDown must unset rather than set to an
  // empty string.
  std::map<std::string, std::optional<std::string>> m_saved;
};

TEST_F(EnvTest, NamedMutexAdmitsOneHolder) {
  setEnv("KVT_MUTEX_DIR", m_dir.c_str());
  const char16_t* name = u"Local\\$Kestrove$";
  HANDLE first = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(first, nullptr);
  // A handle comes back whether the name was new or already there, so only the last error tells
  // the first holder from the second.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutexW(nullptr, FALSE, u"Local\\$Other$");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(CloseHandle(second), TRUE);
  EXPECT_EQ(CloseHandle(first), TRUE);
  // Both handles to the name are closed by now, so it counts as new again, even though the other
  // mutex is still open.
  HANDLE again = CreateMutexW(nullptr, FALSE, name);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
  CloseHandle(other);
  EXPECT_EQ(CloseHandle(nullptr), FALSE);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u""), nullptr);
}

TEST_F(EnvTest, MutexDiesWithItsProcess) {
  setEnv("KVT_MUTEX_DIR", m_dir.c_str());
  // The pipe fixes the order: the parent's read blocks until the child has tried to take the name.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE held = CreateMutexW(nullptr, FALSE, u"Local\\$Kestrove$");
    // The child sends its result as one character, since a failed expectation in the forked copy
    // would not reach the parent's test result.
    char ok = (held != nullptr && GetLastError() == ERROR_SUCCESS) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();  // killed by the parent, the lock still held
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  HANDLE blocked = CreateMutexW(nullptr, FALSE, u"Local\\$Kestrove$");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(blocked);
  ::kill(child, SIGKILL);
  // kill only sends the signal. Waiting for the child's end ensures that it has let go of the name
  // before the parent creates it again.
  int status = 0;
  ::waitpid(child, &status, 0);
  HANDLE mine = CreateMutexW(nullptr, FALSE, u"Local\\$Kestrove$");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // no stale lock after a crash
  CloseHandle(mine);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(EnvTest, ShellFoldersFollowTheEnvironment) {
  std::string appdata = (m_dir / "Z\xC3\xBCrich user" / "AppData").string();
  struct Case {
    const char* appdata;
    const char* localappdata;
    const char* xdg;
    const char* home;
    int csidl;
    std::string expected;
  };
  // These strings must outlive the table, which stores only their c_str() pointers.
  std::string xdg = (m_dir / "xdg").string();
  std::string home = m_dir.string();
  // A null entry unsets its variable. For CSIDL_APPDATA the order is APPDATA, then XDG_DATA_HOME,
  // then HOME with "/.local/share". CSIDL_LOCAL_APPDATA does not fall back to APPDATA, so
  // "/roaming" alone yields an empty path, as does the unknown id 0x7777.
  const Case cases[] = {
      {appdata.c_str(), nullptr, xdg.c_str(), home.c_str(), CSIDL_APPDATA, appdata},
      {nullptr, nullptr, xdg.c_str(), home.c_str(), CSIDL_APPDATA, xdg},
      {nullptr, nullptr, nullptr, home.c_str(), CSIDL_APPDATA, home + "/.local/share"},
      {nullptr, "/local", nullptr, home.c_str(), CSIDL_LOCAL_APPDATA, "/local"},
      {"/roaming", nullptr, nullptr, nullptr, CSIDL_LOCAL_APPDATA, ""},
      {nullptr, nullptr, nullptr, nullptr, CSIDL_APPDATA, ""},
      {"/roaming", nullptr, nullptr, nullptr, 0x7777, ""},
  };
  for (const Case& c : cases) {
    setEnv("APPDATA", c.appdata);
    setEnv("LOCALAPPDATA", c.localappdata);
    setEnv("XDG_DATA_HOME", c.xdg);
    setEnv("HOME", c.home);
    EXPECT_EQ(gf_shellFolderPath(c.csidl).string(), c.expected);
    char16_t buffer[MAX_PATH];
    HRESULT hr = SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    EXPECT_EQ(hr == S_OK, !c.expected.empty());
    if (hr == S_OK) {
      // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes four bytes for
      // two units.
      std::string back(static_cast<std::size_t>(MAX_PATH) * 3, '\0');
      int n = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(std::char_traits<char16_t>::length(buffer)),
                                  back.data(), static_cast<int>(back.size()), nullptr, nullptr);
      back.resize(static_cast<std::size_t>(n));
      EXPECT_EQ(back, c.expected);
    } else {
      EXPECT_EQ(buffer[0], 0);
    }
  }
  setEnv("APPDATA", ("/" + std::string(400, 'x')).c_str());  // longer than MAX_PATH
  char16_t buffer[MAX_PATH];
  // The path has 401 characters and MAX_PATH is 260, so the call fails instead of returning a
  // shortened path.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer), E_FAIL);
}

TEST(TimerPeriods, AreCounted) {
  // Counts are compared with the starting value, because periods may already be open in this
  // process.
  int before = gf_activeTimerPeriods();
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(gf_activeTimerPeriods(), before + 1);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(gf_activeTimerPeriods(), before);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  // An unmatched end is an error only when no period is open; otherwise it would close one begun
  // elsewhere.
  if (before == 0) {
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
  }
}

TEST(Converters, LengthQueriesBuffersAndErrors) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x9B\xA9";  // 1 + 1 + 2 units
  // A null buffer of size 0 asks for the length only: 1 + 2 + 4 bytes become 4 units.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  EXPECT_EQ(n, 4);
  char16_t small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), small, 2),
            0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char16_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide, 4), 4);
  EXPECT_EQ(std::u16string(wide, 4), u"a\u00E9\U0001F6E9");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 4, nullptr, 0, nullptr, nullptr), 7);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, text.data(), 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // C0 80 is an overlong form of U+0000 and is refused even without MB_ERR_INVALID_CHARS.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\x80", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // A low surrogate without its high half has no UTF-8 form.
  char16_t lone = 0xDFFF;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, &lone, 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // Last errors are per thread.
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 0;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace kvt::win32
