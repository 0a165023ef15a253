#pragma once
// Downloads from the program's download server through libcurl's easy interface.
//
// The server's base address is g_downloadBase: the compiled-in default, or the environment variable
// KESTROVE_DOWNLOAD_BASE read at start-up. It must end with "/" and use https; plain http is accepted only
// for a loopback host (127.0.0.1, ::1, localhost), which is how the tests and a local mirror run.
//
// Every transfer is bounded: a connect timeout, a stall limit (fewer than the minimum bytes per second for
// the stall time ends it) and a size limit; a requested stop (core/run_state.h) ends it within about a
// second. Any answer other than 2xx, redirects included, is a failure, and
// certificate checks are always on.
//
// Thread ownership: the base address and the limits are set on the start-up thread before any download and
// only read afterwards; each caller owns its easy handle for one operation.
#include <curl/curl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"

namespace kvt {

// The compiled-in server address; KESTROVE_DOWNLOAD_BASE replaces it without rebuilding.
inline constexpr std::string_view kDefaultDownloadBase = "https://www.kestrove.net/downloads/";
inline constexpr const char* kDownloadBaseVariable = "KESTROVE_DOWNLOAD_BASE";

struct DownloadLimits {
  long connectTimeoutSeconds = 20;    // a dead or unreachable server fails the start-up check quickly
  long stallSeconds = 60;             // this long below stallBytesPerSecond ends the transfer
  long stallBytesPerSecond = 1;       // slow but moving transfers are not cut off
  std::int64_t maxBytes = 1LL << 30;  // nothing the server offers is near 1 GiB
  long totalTimeoutMs = 0;            // the whole transfer, connection included; 0: no limit
  long connectTimeoutMs = 0;          // when set, replaces connectTimeoutSeconds
};

// How a transfer ended: whole, and the server's last HTTP status (0 when none came, as when the
// connection failed or stalled).
struct DownloadResult {
  bool whole = false;
  long httpStatus = 0;
};

extern std::string g_downloadBase;

// Local file of each version query, in the program folder; removed after reading.
inline const std::filesystem::path g_versionFileName{"version.json"};

// Once in main, before any thread starts: libcurl's global set-up and the base address.
void gf_initDownloads();
// Once in main, after every thread has ended.
void gf_endDownloads();

// Reads KESTROVE_DOWNLOAD_BASE (or takes the default) into g_downloadBase; false, with a log line and
// the default kept, when the variable holds an address that is refused.
bool gf_initDownloadBase();
// Sets g_downloadBase when the address is acceptable (see above); false otherwise, nothing changed.
bool gf_setDownloadBase(std::string_view base);
bool gf_isAcceptableDownloadBase(std::string_view base);

void gf_setDownloadLimits(const DownloadLimits& limits);
const DownloadLimits& gf_downloadLimits();

// Owns one easy handle and releases it when the scope is left, also by an exception.
struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;
inline CurlHandle gf_curlCleanup(CURL* handle) { return CurlHandle(handle); }
inline CurlHandle gf_newCurlHandle() { return CurlHandle(curl_easy_init()); }

// Fetches url into localPath; true when a 2xx answer arrived whole. The body goes to "<localPath>.part"
// first and is renamed over localPath only when complete; on any failure neither file is left behind.
bool gf_downloadToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary);
// The same within the limits given instead of the program's.
bool gf_downloadToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary,
                       const DownloadLimits& limits);
// The same, telling a refusal by the server (its status) from a transfer that broke off.
DownloadResult gf_fetchToFile(CURL* handle, const std::string& url, const std::filesystem::path& localPath, bool binary,
                              const DownloadLimits& limits);

// The first line of a version file on the server; 0.0.0 when nothing usable was fetched.
Version gf_readOnlineVersion(CURL* handle, const std::string& url);
// The version in the lines of a fetched version file: the first line without a byte-order mark and
// blanks, or a JSON object spread over every line; 0.0.0 when none is there.
Version gf_versionOfReply(const std::vector<std::string>& lines);

// g_downloadBase followed by "MSFS/" (MSFS 2020, or when forced) or "MSFS2024/".
std::string gf_simDownloadUrl(bool force2020);

}  // namespace kvt
