// A redirect file (airports/my_thirdparty2024/ICAO.txt): its first line, cut after its last 'l', read
// as the airport file's path, and the path the airport's file is then taken from. An accepted path
// names a file below the program's airports folder or a file of the archive; never one above them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "airports/airport_sources.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// An accepted path: relative, without a climb, below "airports/" or "archive/".
void lf_checkAccepted(const std::string& path) {
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) std::abort();
  const fs::path relative(path);
  if (relative.has_root_path()) std::abort();
  for (const fs::path& part : relative)
    if (part == "..") std::abort();
  if (path.starts_with("airports/")) {
    const fs::path local = kvt::gf_localAirportPath(path).lexically_normal();
    const fs::path airports = kvt::gf_programPath("airports").lexically_normal();
    const fs::path inside = local.lexically_relative(airports);
    if (inside.empty() || *inside.begin() == "..") std::abort();
  } else if (path.starts_with("archive/")) {
    (void)kvt::lf_archiveUrl(path);
  } else {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path redirect = [] {
    kvt::gf_setProgramFolder(kvt::fuzz::gf_scratchFolder() / "redirect");
    kvt::gf_setDataFolder(kvt::fuzz::gf_scratchFolder() / "redirect-data");
    kvt::g_msfs2020.assign(false);
    // No archive behind the redirect: a path not answered locally is absent.
    kvt::gf_setArchiveDownloader([](const std::string&, const fs::path&) { return kvt::ArchiveFetch::Absent; });
    return kvt::gf_programPath("airports/my_thirdparty2024/EGLL.txt");
  }();
  const std::string_view text = kvt::fuzz::gf_text(data, size);
  if (const std::optional<std::string> accepted = kvt::gf_acceptedAirportPath(text)) lf_checkAccepted(*accepted);
  kvt::fuzz::gf_writeInput(redirect, text);
  std::string line;
  if (kvt::lf_readRedirect(redirect, line)) {
    if (!line.empty() && line.back() != 'l') std::abort();
    if (const std::optional<std::string> accepted = kvt::gf_acceptedAirportPath(line)) lf_checkAccepted(*accepted);
  }
  const std::string path = kvt::gf_airportFilePath("EGLL");
  if (!path.empty()) lf_checkAccepted(path);
  return 0;
}
