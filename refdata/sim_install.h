#pragma once
// Finding the simulator's packages folder (the folder holding "Community" and "Official" or
// "Official2024") from its UserCfg.opt, and paths below the stored one.
//
// The Windows shell folders (%LOCALAPPDATA%, %APPDATA%) come from the platform layer, which maps them to
// Linux folders and lets the user or a test point them elsewhere.
//
// Thread ownership: start-up thread only.
#include <filesystem>
#include <string>

namespace kvt {

inline const std::filesystem::path g_communityFolderName = "Community";
inline const std::filesystem::path g_officialFolderName = "Official";
inline const std::filesystem::path g_official2024FolderName = "Official2024";

// The packages folder of the running simulator generation, or an empty path.
std::filesystem::path gf_findPackagesFolder();

// The stored install folder of the running simulator joined with sub.
std::filesystem::path gf_simFolderPath(const std::filesystem::path& sub);

// True when the folder holds "Community" and the generation's official folder.
bool gf_isValidPackagesFolder(const std::filesystem::path& folder);

}  // namespace kvt
