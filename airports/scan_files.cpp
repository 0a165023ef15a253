#include "airports/scan_files.h"

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "core/text_files.h"
#include "platform/system/durable_files.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Guards the lists and the table of file locks; never held while a file is written.
std::mutex g_scanFilesMutex;
// The lists as read from their folders, by folder; guarded by g_scanFilesMutex. A list is read
// once and then kept in step with its file.
std::map<fs::path, std::set<std::string>> g_manifests;
// One lock per file written: writes of one file never interleave, writes of different files run
// side by side (each save waits for the disk). Guarded by g_scanFilesMutex; a lock stays for the run.
std::map<fs::path, std::shared_ptr<std::mutex>> g_fileLocks;
// Files a worker has set out to write and whose write has not ended, with their count of
// writers; guarded by g_scanFilesMutex. Such a file is ours though not yet listed.
std::map<fs::path, int> g_writesUnderWay;

// The lock of one file; the caller holds g_scanFilesMutex.
std::shared_ptr<std::mutex> lf_fileLock(const fs::path& file) {
  std::shared_ptr<std::mutex>& lock = g_fileLocks[file.lexically_normal()];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

// Beside the folder, not in it: the folder's file count stays the count of airport files.
fs::path lf_manifestPath(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (normal.filename().empty()) normal = normal.parent_path();
  return normal.parent_path() / (normal.filename().string() + kScanManifestSuffix);
}

std::set<std::string> lf_readManifestFile(const fs::path& folder) {
  std::set<std::string> names;
  TextFile file{lf_manifestPath(folder), {}};
  if (auto lines = file.readAllLines()) {
    for (const std::string& line : *lines) {
      // Only plain names of this folder count; a damaged line names nothing.
      if (!line.empty() && line.find_first_of("/\\") == std::string::npos && line != "." && line != "..") {
        names.insert(line);
      }
    }
  }
  return names;
}

std::set<std::string>& lf_manifest(const fs::path& folder) {
  auto it = g_manifests.find(folder);
  std::error_code error;
  // A list whose file went away (the folder was cleared by hand) starts again from the file.
  if (it != g_manifests.end() && !it->second.empty() && !fs::exists(lf_manifestPath(folder), error)) {
    g_manifests.erase(it);
    it = g_manifests.end();
  }
  if (it == g_manifests.end()) {
    // The temporary files an interrupted scan (of an ended process) left in the folder. Once per
    // folder and scan, not per write: a scan writes hundreds of files into one folder.
    gf_removeStaleTemporariesIn(folder);
    it = g_manifests.emplace(folder, lf_readManifestFile(folder)).first;
  }
  return it->second;
}

bool lf_writeManifest(const fs::path& folder, const std::set<std::string>& names) {
  return gf_writeLines(std::vector<std::string>(names.begin(), names.end()), lf_manifestPath(folder));
}

// One more name at the end of the list; a line cut short by a crash names nothing.
bool lf_appendToManifest(const fs::path& folder, const std::string& name) {
  const fs::path path = lf_manifestPath(folder);
  // A last line cut short (a write of the list that did not end) is closed first, so the new
  // name stands on a line of its own.
  bool lineOpen = false;
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      char last = '\n';
      lineOpen = in.get(last) && last != '\n';
    }
  }
  std::ofstream out(path, std::ios::app | std::ios::binary);
  if (lineOpen) out << '\n';
  out << name << '\n';
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

void gf_removeScanWrittenFiles(const fs::path& folder) {
  std::lock_guard lock(g_scanFilesMutex);
  std::set<std::string> names = lf_readManifestFile(folder);
  g_manifests.erase(folder);
  std::set<std::string> left;
  for (const std::string& name : names) {
    std::error_code error;
    const fs::path file = folder / name;
    const fs::file_status status = fs::symlink_status(file, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      // Not known to be gone: the name stays, so that the file is never taken for the user's.
      gf_logMarkedLine(fmt::format("cannot test {}: {}", file.string(), error.message()));
      left.insert(name);
    } else if (fs::is_regular_file(status) && !fs::remove(file, error) && error) {
      gf_logMarkedLine(fmt::format("{} could not be removed: {}", file.string(), error.message()));
      left.insert(name);
    }
  }
  std::error_code error;
  if (left.empty()) {
    fs::remove(lf_manifestPath(folder), error);
  } else {
    lf_writeManifest(folder, left);
  }
}

bool gf_isScanWrittenFile(const fs::path& file) {
  std::lock_guard lock(g_scanFilesMutex);
  return lf_manifest(file.parent_path()).count(file.filename().string()) != 0;
}

bool gf_removeScanFile(const fs::path& file) {
  std::shared_ptr<std::mutex> fileMutex;
  {
    std::lock_guard lock(g_scanFilesMutex);
    fileMutex = lf_fileLock(file);
  }
  std::lock_guard fileLock(*fileMutex);  // a write of this file under way ends first
  std::lock_guard lock(g_scanFilesMutex);
  const fs::path folder = file.parent_path();
  std::set<std::string>& names = lf_manifest(folder);
  if (names.erase(file.filename().string()) == 0) return false;
  std::error_code error;
  fs::remove(file, error);
  lf_writeManifest(folder, names);
  return !error;
}

bool gf_replaceScanFile(const fs::path& file, const std::function<bool(std::ostream&)>& write) {
  const fs::path temporary = gf_temporaryPathFor(file);
  bool ok = false;
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open()) {
      ok = write(out);
      out.close();
      ok = ok && !out.fail();
    }
  }
  std::error_code error;
  if (ok) {
    fs::rename(temporary, file, error);
    ok = !error;
  }
  if (!ok) fs::remove(temporary, error);
  return ok;
}

ScanWrite gf_writeScanFile(const fs::path& file, const std::function<bool()>& write) {
  std::shared_ptr<std::mutex> fileMutex;
  {
    std::lock_guard lock(g_scanFilesMutex);
    const fs::path folder = file.parent_path();
    const std::string name = file.filename().string();
    std::set<std::string>& names = lf_manifest(folder);
    std::error_code error;
    const fs::path key = file.lexically_normal();
    if (fs::exists(fs::symlink_status(file, error)) && names.count(name) == 0 && g_writesUnderWay.count(key) == 0)
      return ScanWrite::NotOurs;
    fs::create_directories(folder, error);
    fileMutex = lf_fileLock(file);
    ++g_writesUnderWay[key];
  }
  std::lock_guard fileLock(*fileMutex);
  const bool written = write();
  // The name joins the list only once the file is in place (the writers rename a finished
  // temporary over it), so a scan killed during a write never leaves a listed name without its
  // file, whose namesake the user puts there later the next scan would remove. A kill between the
  // rename and the list's line leaves the file unlisted: it is then kept as the user's, which
  // loses nothing. A name already listed stays while a file of ours is there.
  std::lock_guard lock(g_scanFilesMutex);
  const fs::path folder = file.parent_path();
  const std::string name = file.filename().string();
  std::set<std::string>& names = lf_manifest(folder);
  const fs::path key = file.lexically_normal();
  if (--g_writesUnderWay[key] == 0) g_writesUnderWay.erase(key);
  if (written) {
    if (names.count(name) == 0) {
      if (!lf_appendToManifest(folder, name)) {
        // Unlisted it would pass for the user's from now on; no file was there before the write.
        std::error_code error;
        fs::remove(file, error);
        return ScanWrite::Failed;
      }
      names.insert(name);
    }
    return ScanWrite::Written;
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  const bool gone = error ? error == std::errc::no_such_file_or_directory : !fs::exists(status);
  if (gone && names.erase(name) != 0) lf_writeManifest(folder, names);
  return ScanWrite::Failed;
}

}  // namespace kvt
