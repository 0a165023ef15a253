#pragma once
// The files the airport scan writes into the user's add-on folders (redirects and generated
// airport files). Those folders also hold the user's own airport files and redirects, so each
// folder has a list of what the scan wrote there: the scan removes and
// replaces only what it wrote, never a file it did not make. The list of a folder lies beside
// it: airports/my_thirdparty.scanned lists what the scan wrote into airports/my_thirdparty.
//
// Threads: the scan's workers write through gf_writeScanFile, which runs one write of a file at
// a time (two workers that found the same airport in two files write one after the other, the
// later one replacing the earlier; writes of different files run side by side); the start-up
// thread clears the folders before a scan.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "core/folders.h"  // kScanManifestSuffix

namespace kvt {

enum class ScanWrite { Written, Failed, NotOurs };

// Removes the files the earlier scans wrote into the folder, and its list; every other file stays.
void gf_removeScanWrittenFiles(const std::filesystem::path& folder);
// Writes the file through write() (which reports success) unless a file of that name is there
// that the scan did not write; a written file joins the folder's list. The folder is created
// when missing.
ScanWrite gf_writeScanFile(const std::filesystem::path& file, const std::function<bool()>& write);
// Replaces one of the scan's own files (a generated airport file, a redirect) atomically: write()
// fills a temporary file beside it, which is renamed over it; false (file untouched, temporary
// removed) on any failure. Unlike the writers of user data it does not wait for the disk: the
// next scan rebuilds these files, so a power loss can cost no more than that scan, and a scan
// writes hundreds of them.
bool gf_replaceScanFile(const std::filesystem::path& file, const std::function<bool(std::ostream&)>& write);
// Removes a file the scan wrote, and its name from the list; false when it was none of ours.
bool gf_removeScanFile(const std::filesystem::path& file);
// Whether the scan wrote the file (it is in its folder's list).
bool gf_isScanWrittenFile(const std::filesystem::path& file);

}  // namespace kvt
