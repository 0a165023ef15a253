// Folder listing and clearing.
#include "core/folders.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/errors.h"
#include "core/log.h"
#include "platform/system/winsys.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Lists, counts, copies and removes files through std::filesystem. Both public clearing functions
// share one routine, which checks the folder, takes a sorted snapshot of its entries and removes
// them one by one; they differ only in the recursive flag and the error code. The small wrappers
// turn a reported error_code into an exception with a fixed operation name.
constexpr int kClearFolderError = 5;
constexpr int kClearTreeError = 6;
constexpr std::size_t kIcaoLength = 4;
constexpr std::size_t kXmlListReserve = 512;  // about the number of airport files in a folder

bool lf_isRealFolder(const fs::path& folder) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a folder is not a directory here; a
  // missing folder also gives false, and clearing it then does nothing.
  fs::file_status status = fs::symlink_status(folder, ec);
  return !ec && fs::is_directory(status);
}

// Removes one entry (never following a link); logs an entry that vanished meanwhile.
void lf_removeEntry(const fs::path& entry, bool recursive) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(entry, ec);
  if (ec || !fs::exists(status)) {
    gf_log(entry.string() + " could not be removed");
    return;
  }
  if (recursive && fs::is_directory(status)) {
    fs::remove_all(entry);  // remove_all does not follow links
    return;
  }
  // Without the recursive flag a sub-folder also comes here; one that still has content makes
  // remove throw, which lf_clear turns into its user error.
  if (!fs::remove(entry)) gf_log(entry.string() + " could not be removed");
}

void lf_clear(const fs::path& folder, bool recursive, int errorCode) {
  try {
    if (!lf_isRealFolder(folder)) return;
    // The paths are collected first because removing entries while a directory_iterator is running
    // leaves it unspecified what it still visits. A failure partway leaves the entries sorted
    // before it already removed.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) lf_removeEntry(entry, recursive);
  } catch (const fs::filesystem_error& e) {
    throw UserErrorException(errorCode, e.what());
  }
}

}  // namespace

fs::path gf_getShellFolder(int csidl) { return win32::gf_shellFolderPath(csidl); }

bool gf_pathExists(const fs::path& path) {
  std::error_code ec;
  bool exists = fs::exists(path, ec);
  // A path that is merely absent sets no error, so only a query that really failed throws.
  if (ec) throw fs::filesystem_error("exists", path, ec);
  return exists;
}

bool gf_removePath(const fs::path& path) {
  std::error_code ec;
  bool removed = fs::remove(path, ec);
  if (ec) throw fs::filesystem_error("remove", path, ec);
  return removed;
}

void gf_copyFileOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw fs::filesystem_error("copy_file", from, to, ec);
}

bool gf_removeFileIfExists(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  // A missing path may itself set ec, so that code is let through to the existence test below.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    gf_logMarkedLine(fmt::format("cannot test {}: {}", path.string(), ec.message()));
    return true;
  }
  if (!fs::exists(status)) return true;
  return gf_removePath(path);
}

int gf_countFiles(const fs::path& folder) {
  // directory_iterator throws on a missing folder, hence this test.
  if (!fs::exists(folder)) return 0;
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) ++count;
  }
  return count;
}

std::vector<std::string> gf_listXmlFiles(const fs::path& folder) {
  std::vector<std::string> names;
  names.reserve(kXmlListReserve);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::string stem = entry.path().stem().string();
    // The extension's size includes the dot: "EDDF.XML" passes and is listed as "EDDF", while
    // "EDDF1.xml" is dropped.
    if (ext.size() != 4 || stem.size() != kIcaoLength) continue;
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".xml") names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void gf_removeFilesInFolder(const fs::path& folder) { lf_clear(folder, false, kClearFolderError); }
void gf_removeFilesRecursive(const fs::path& folder) { lf_clear(folder, true, kClearTreeError); }

}  // namespace kvt
