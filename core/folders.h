#pragma once
// Listing and clearing data folders; the shell's per-user folders.
#include <filesystem>
#include <string>
#include <vector>

namespace kvt {

// The current path of a shell folder (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA of winsys.h);
// empty when the system has none.
std::filesystem::path gf_getShellFolder(int csidl);

// The file-system calls whose failures carry our own operation texts: each throws
// std::filesystem::filesystem_error with "exists", "remove" or "copy_file" and the path(s).
// Only a failing query counts: a path that is not there is simply absent.
bool gf_pathExists(const std::filesystem::path& path);
// Removes a file or an empty folder; false when it was not there.
bool gf_removePath(const std::filesystem::path& path);
// Copies the file, overwriting an existing target.
void gf_copyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the path does not exist; otherwise removes it (a file or an empty folder) and
// gives the removal's result. Throws std::filesystem::filesystem_error ("remove"). A path whose
// existence cannot be tested counts as absent, with the marked line "cannot test <path>: <why>".
bool gf_removeFileIfExists(const std::filesystem::path& path);
// Regular files directly in the folder (links followed); 0 for a missing folder.
int gf_countFiles(const std::filesystem::path& folder);
// Names without extension of the files directly in the folder named like an ICAO code
// (four characters) with the extension ".xml" in any case, sorted by name.
std::vector<std::string> gf_listXmlFiles(const std::filesystem::path& folder);
// Removes every entry directly in the folder (files, links as links, empty sub-folders). A
// folder that is a link is left alone. A vanished entry is logged "<path> could not be
// removed"; any other failure throws UserErrorException 5 with the error's message.
void gf_removeFilesInFolder(const std::filesystem::path& folder);
// Clears the folder's whole tree (files first, then the sub-folders), links removed as links
// and never followed. Failures throw UserErrorException 6.
void gf_removeFilesRecursive(const std::filesystem::path& folder);

// The airport scan lists the files it wrote into an add-on folder in a file beside the folder
// (airports/my_thirdparty.scanned for airports/my_thirdparty); whoever clears such a folder
// removes that list with it, so that the scan never takes a later file of a listed name for its own.
inline constexpr const char* kScanManifestSuffix = ".scanned";

}  // namespace kvt
