/*
 * Fetches files through libcurl into place on disk and builds the server addresses for them.
 * gf_initDownloads has to run before the first transfer and gf_endDownloads after the last. The
 * download functions end in gf_fetchToFile, which writes to a ".part" file beside the target and
 * renames it only after a complete transfer with a 2xx status. Callbacks end a transfer that grows
 * too large or that a requested stop overtakes. gf_readOnlineVersion takes the same route for a
 * small version file and parses its text, giving a default Version on failure.
 */
#include "refdata/download.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/text_in_file.h"
#include "platform/system/durable_files.h"
#include "platform/system/winsys.h"

namespace kvt {

std::string g_downloadBase{kDefaultDownloadBase};

namespace {

DownloadLimits g_limits;

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Loopback servers may be reached by plain http and never through a proxy.
constexpr const char* kLoopbackNoProxy = "127.0.0.1,localhost,::1";

struct WriteTarget {
  std::FILE* file = nullptr;
  std::int64_t received = 0;
  std::int64_t maxBytes = 0;
};

// libcurl write callback: appends to the open file; a short count makes the transfer fail.
std::size_t lf_curlWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* target = static_cast<WriteTarget*>(user);
  const std::size_t bytes = size * count;
  target->received += static_cast<std::int64_t>(bytes);
  // The block that crosses the limit is not written: with maxBytes 1000 and 900 received, 200 more
  // make 1100, and the 0 returned tells libcurl to give up.
  if (target->received > target->maxBytes) return 0;
  return std::fwrite(data, 1, bytes, target->file);
}

// libcurl progress callback: a requested stop ends the transfer. libcurl calls it often while data
// flows and about once a second while nothing moves, also while it connects.
int lf_curlProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return gf_stopRequested() ? 1 : 0; }

// Expects url to begin with scheme. With "localhost:8080/x" after the scheme the result is
// "localhost"; an empty result means that no usable host was found.
std::string_view lf_hostOf(std::string_view url, std::string_view scheme) {
  std::string_view rest = url.substr(scheme.size());
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return {};  // no user information in the address
  // IPv6 addresses hold colons themselves, so the brackets must be handled before the cut at the
  // port colon.
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    return close == std::string_view::npos ? std::string_view{} : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool lf_isLoopbackHttp(std::string_view url) {
  constexpr std::string_view kHttp = "http://";
  if (!url.starts_with(kHttp)) return false;
  const std::string_view host = lf_hostOf(url, kHttp);
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

void lf_removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

bool gf_isAcceptableDownloadBase(std::string_view base) {
  // Paths are appended directly to the base: without the final slash, "files" and "MSFS/" would
  // run together as "filesMSFS/".
  if (base.empty() || base.back() != '/') return false;
  constexpr std::string_view kHttps = "https://";
  if (base.starts_with(kHttps)) return !lf_hostOf(base, kHttps).empty();
  return lf_isLoopbackHttp(base);
}

bool gf_setDownloadBase(std::string_view base) {
  if (!gf_isAcceptableDownloadBase(base)) return false;
  g_downloadBase = std::string(base);
  return true;
}

bool gf_initDownloadBase() {
  // Set first, so a refused variable leaves the default server and not an earlier choice.
  g_downloadBase = std::string(kDefaultDownloadBase);
  const char* value = std::getenv(kDownloadBaseVariable);
  if (value == nullptr || *value == '\0') return true;
  if (gf_setDownloadBase(value)) {
    gf_logLine(fmt::format("download server: {}", g_downloadBase));
    return true;
  }
  gf_logMarkedLine(fmt::format("{} refused (https, or http on 127.0.0.1, and a final \"/\" needed): {}",
                               kDownloadBaseVariable, value));
  return false;
}

void gf_initDownloads() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  gf_initDownloadBase();
}

void gf_endDownloads() { curl_global_cleanup(); }

void gf_setDownloadLimits(const DownloadLimits& limits) { g_limits = limits; }
const DownloadLimits& gf_downloadLimits() { return g_limits; }

bool gf_downloadToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary) {
  return gf_downloadToFile(handle, url, localPath, binary, g_limits);
}

bool gf_downloadToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary,
                       const DownloadLimits& limits) {
  return gf_fetchToFile(handle, url, localPath, binary, limits).whole;
}

DownloadResult gf_fetchToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary,
                              const DownloadLimits& limits) {
  DownloadResult result;
  if (handle == nullptr) return result;
  std::filesystem::path partPath = localPath;
  partPath += kPartSuffix;
  try {
    lf_removeQuietly(localPath);  // whatever happens, an older copy is never read as this download
    std::FILE* file = win32::gf_openFile(partPath, binary ? "wb" : "w");
    if (file == nullptr) {
      gf_logLine(fmt::format("could not open output file: {}", localPath.string()));
      return result;
    }
    WriteTarget target{file, 0, limits.maxBytes};
    const bool loopback = lf_isLoopbackHttp(url);
    // The handle may carry options from another use. After this function returns it still points
    // at target, which is gone by then, so the next use has to set its own write target, as
    // happens here.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &lf_curlWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed; libcurl reports it as a success, and the status test below then
    // refuses a 302. FAILONERROR covers only 400 and up.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (limits.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    else curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    // Acts when the server announces the size; the count in lf_curlWrite covers replies without a
    // stated length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    if (limits.totalTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &lf_curlProgress);
    // Progress calls are off by default; without this line a stop request would not be seen during
    // the transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (loopback) curl_easy_setopt(handle, CURLOPT_NOPROXY, kLoopbackNoProxy);

    const CURLcode rc = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = status;
    // Closing writes out what stdio still buffers, so a full disk may show only here. It also has
    // to come before the removal or the rename, which Windows may refuse for an open file.
    const bool closed = std::fclose(file) == 0;
    const bool ok = rc == CURLE_OK && status >= 200 && status <= 299 && closed;
    if (!ok) {
      lf_removeQuietly(partPath);
      if (rc == CURLE_ABORTED_BY_CALLBACK) {
        gf_logLine(fmt::format("transfer of {} cut short: the program stops", url));
      } else if (rc != CURLE_OK) {
        gf_logLine(fmt::format("transfer of {} ended: {}", url, curl_easy_strerror(rc)));
      } else {
        gf_logLine(fmt::format("transfer of {} refused: HTTP status {}", url, status));
      }
      return result;
    }
    // The whole download reaches the disk before it takes the name of the file it replaces.
    gf_syncFile(partPath);
    // Both names lie in the same folder, so the finished file appears under its final name in one
    // step.
    std::filesystem::rename(partPath, localPath);
    gf_syncFolder(localPath.parent_path());
    result.whole = true;
    return result;
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("downloader exception: {}, {} => {}", e.what(), url, localPath.string()));
    lf_removeQuietly(partPath);
    // The exception may come after the rename, so the final name is cleared too, to match the
    // failed result.
    lf_removeQuietly(localPath);
    result.whole = false;
    return result;
  }
}

Version gf_readOnlineVersion(CURL* handle, const std::string& url) {
  const std::filesystem::path path = gf_programPath(g_versionFileName);
  if (!gf_downloadToFile(handle, url, path, false)) {
    gf_logMarkedLine(fmt::format("downloading \"{}\" failed", url));
    return Version{};
  }
  std::vector<std::string> lines;
  {
    // Closed before the removal: an open file cannot be removed on every system.
    TextInFile in;
    if (!in.open(path)) return Version{};
    in.readLines(lines);
  }
  lf_removeQuietly(path);
  return gf_versionOfReply(lines);
}

Version gf_versionOfReply(const std::vector<std::string>& lines) {
  if (lines.empty()) return Version{};
  // A byte-order mark and blanks around the first line are no part of the version.
  std::string first = lines.front();
  if (std::string_view(first).starts_with(kUtf8Bom)) first.erase(0, kUtf8Bom.size());
  first = gf_trim(first);
  if (first.empty()) return Version{};
  // With "{" alone on the first line, that line gives no version and the lines are joined. An
  // object that is complete on one line skips this branch and is parsed at the end.
  if (first.front() == '{' && Version(first) == Version{}) {
    // A JSON object spread over several lines.
    std::string whole;
    for (const auto& line : lines) whole += line;
    // The mark was cut only from the copy of the first line; whole is built from the untouched
    // lines.
    if (std::string_view(whole).starts_with(kUtf8Bom)) whole.erase(0, kUtf8Bom.size());
    return Version(whole);
  }
  return Version(first);
}

std::string gf_simDownloadUrl(bool force2020) {
  // force2020 wins over the setting, which is then not asked.
  const bool msfs2020 = force2020 || g_msfs2020.value();
  return g_downloadBase + (msfs2020 ? "MSFS/" : "MSFS2024/");
}

}  // namespace kvt
