#pragma once
// Update checks against the download server: the program's installer, the add-on data package and the
// two reference-data archives. All of it runs on the start-up thread (the registration data also on the
// livery scan's thread, never at the same time).
#include <cstdint>
#include <filesystem>
#include <string>

namespace kvt {

// Size bounds of what is unpacked from the server's archives.
inline constexpr std::uint64_t kMaxInstallerBytes = 1ULL << 30;     // far above any real installer
inline constexpr std::uint64_t kMaxAddonEntryBytes = 64ULL << 20;   // add-on entries are one-line texts
inline constexpr std::uint64_t kMaxAddonTotalBytes = 256ULL << 20;  // the package is held in memory whole
inline constexpr std::uint64_t kMaxRegcodesBytes = 64ULL << 20;     // registration data, tens of MiB at most
inline constexpr std::uint64_t kMaxDbaseBytes = 512ULL << 20;       // data base text, ~100 MiB today
inline constexpr std::size_t kInstallerChunkBytes = 524288;         // streamed, never held whole

// The program update check; throws UserErrorException 99 when a newer installer was unpacked.
void gf_checkForNewVersion();

bool gf_simaddonFolderMissing();
// True when a new add-on data package was installed.
bool gf_updateAddonData();

// Fetch the archive and put its one XML file at target; false (and no target file) otherwise.
bool gf_downloadAigRegcodes(const std::filesystem::path& target);
bool gf_downloadDbase(const std::filesystem::path& target);

// The file name an add-on archive entry is unpacked to, or empty when the name is unsafe.
std::string gf_addonFileName(const std::string& entryName);

}  // namespace kvt
