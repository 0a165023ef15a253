/*
 * Compares versions on the download server with the local ones, installs what is newer, and
 * fetches two XML reference files. Each operation downloads an archive to a fixed local name,
 * opens it, picks its file entries, unpacks them within size bounds and deletes the archive again
 * whatever the outcome. Because the local names are fixed, two runs of the same operation must not
 * overlap. Expected failures are logged or shown and end in false or a plain return, while file
 * system errors may pass through as exceptions. A successful program update also ends in an
 * exception, which carries the message to the user.
 */
#include "refdata/updates.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "core/version.h"
#include "refdata/download.h"
#include "refdata/zip_archive.h"
#include "platform/system/durable_files.h"

namespace kvt {

namespace {

constexpr std::string_view kAddonServerFolder = "rivovoduri24";
constexpr std::string_view kAddonArchiveName = "my_simaddon2024.zip";
constexpr std::string_view kInstallerSuffix = ".exe";

// Throws when an existing file cannot be removed, unlike lf_removeQuietly, which ignores every
// file system error.
void lf_removeIfExists(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) std::filesystem::remove(path);
}

void lf_removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Removes a downloaded archive when its operation ends, also when it ends by an exception.
class ArchiveCleanup {
 public:
  explicit ArchiveCleanup(std::filesystem::path path) : m_path(std::move(path)) {}
  // The destructor may run while an exception unwinds the stack, where a second one would end the
  // program, hence the quiet removal. On the normal path the file is usually gone already, and
  // removing a missing file is no error. The guard is declared before the ZipArchive in each user,
  // so the archive is closed before its file goes.
  ~ArchiveCleanup() { lf_removeQuietly(m_path); }
  ArchiveCleanup(const ArchiveCleanup&) = delete;
  ArchiveCleanup& operator=(const ArchiveCleanup&) = delete;

 private:
  std::filesystem::path m_path;
};

// Folds ASCII letters only, so the result does not depend on the locale.
char lf_asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool lf_endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // Without this check the start of the comparison below would lie before the text.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return lf_asciiLower(a) == lf_asciiLower(b); });
}

std::vector<ZipEntry> lf_fileEntries(const ZipArchive& archive) {
  std::vector<ZipEntry> files;
  // entries() returns its vector by value and the loop keeps it alive, so moving entries out takes
  // nothing from the archive.
  for (auto& entry : archive.entries()) {
    if (!entry.isDirectory()) files.push_back(std::move(entry));
  }
  return files;
}

// The installer entry: the only file entry, or else the only one ending ".exe".
std::optional<ZipEntry> lf_installerEntry(const ZipArchive& archive) {
  const auto files = lf_fileEntries(archive);
  // A lone file is taken whatever its extension; the suffix matters only when there is a choice.
  if (files.size() == 1) return files.front();
  std::optional<ZipEntry> found;
  for (const auto& entry : files) {
    if (!lf_endsWithIgnoringCase(entry.name, kInstallerSuffix)) continue;
    // A second ".exe" makes the choice ambiguous, so none is taken: "a.exe" with "readme.txt"
    // gives "a.exe", but "a.exe" with "b.exe" gives nothing.
    if (found) return std::nullopt;
    found = entry;
  }
  return found;
}

// Streams the entry into "<installer>.part" and renames it over the installer only when it came out whole.
bool lf_writeInstallerEntry(const ZipArchive& archive, const ZipEntry& entry) {
  const std::filesystem::path installer = gf_programPath(g_installerPath);
  std::filesystem::path part = installer;
  part += ".part";
  // Starts as a failure, so a part file that cannot be opened is reported as a write error without
  // reading the archive.
  int rc = kZipReadWriteFailed;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) rc = archive.readContent(entry, out, kInstallerChunkBytes, kMaxInstallerBytes);
    out.close();
    // Closing flushes the last buffered bytes, so a full disk may show only now; the stream is
    // therefore tested again after close(). An earlier read error keeps its own code.
    if (rc == kZipReadOk && !out) rc = kZipReadWriteFailed;
  }
  if (rc != kZipReadOk) {
    gf_logMarkedLine(fmt::format("unzipping error code : {}", rc));
    lf_removeQuietly(part);
    return false;
  }
  gf_syncFile(part);  // the whole installer reaches the disk before it takes the final name
  // The part file lies beside the installer, so the rename stays within one folder. Until this
  // line an older installer is untouched.
  std::filesystem::rename(part, installer);
  // The new name is an entry of the folder, not part of the file, so the folder is synced as well.
  gf_syncFolder(installer.parent_path());
  gf_logLine(fmt::format("{} unzipped to {}", archive.path().string(), installer.string()));
  return true;
}

bool lf_downloadInstaller(const Version& version) {
  const std::string name = fmt::format("setup_{}_d_v{}.zip", kProductWord, version.toString());
  const std::filesystem::path local = gf_programPath(name);
  const ArchiveCleanup cleanup(local);
  bool written = false;
  CurlHandle handle = gf_newCurlHandle();
  if (gf_downloadToFile(handle.get(), g_downloadBase + "release/" + name, local, true)) {
    gf_logLine(fmt::format("downloaded {}", local.string()));
    ZipArchive archive(local);
    if (archive.open()) {
      if (auto entry = lf_installerEntry(archive)) {
        written = lf_writeInstallerEntry(archive, *entry);
      } else {
        gf_logMarkedLine(fmt::format("no single installer entry in {}", local.string()));
      }
      // Closed before the archive file is removed below.
      archive.close();
    } else {
      gf_logMarkedLine(fmt::format("could not open {}", local.string()));
    }
  } else {
    gf_showMessage(fmt::format("Downloading program installer file version {} failed", version.toString()), true);
  }
  lf_removeIfExists(local);
  return written;
}

struct AddonFile {
  std::string name;
  std::string text;
};

// Reads every file entry of the package; nothing when any of them cannot be read whole.
std::optional<std::vector<AddonFile>> lf_readAddonPackage(const ZipArchive& archive) {
  std::vector<AddonFile> files;
  std::uint64_t total = 0;
  for (const auto& entry : lf_fileEntries(archive)) {
    const std::string name = gf_addonFileName(entry.name);
    if (name.empty()) {
      gf_logMarkedLine(
          fmt::format("unsafe entry name {} in {}, skipped", gf_quoted(entry.name), archive.path().string()));
      // An entry with a refused name is only left out, whereas an unreadable one further down
      // rejects the whole package.
      continue;
    }
    // The declared size is added before anything is unpacked, so the total bound is checked ahead
    // of the memory use. Five entries of 60 MiB each pass the 64 MiB entry bound, but the fifth
    // brings the total to 300 MiB, above 256, and the package is refused. A size large enough to
    // wrap the sum still fails the entry bound in readAsText.
    total += entry.size;
    auto text = total <= kMaxAddonTotalBytes ? archive.readAsText(entry, kMaxAddonEntryBytes) : std::nullopt;
    if (!text) {
      gf_logMarkedLine(fmt::format("could not read {} in {}", gf_quoted(entry.name), archive.path().string()));
      return std::nullopt;
    }
    files.push_back({name, std::move(*text)});
  }
  return files;
}

void lf_prepareAddonFolder(const std::filesystem::path& folder) {
  if (std::filesystem::exists(folder)) {
    gf_removeFilesInFolder(folder);
    // What the airport scan wrote there went with the folder's files: its list goes too.
    std::error_code ec;
    std::filesystem::path list = folder.lexically_normal();
    // A path with a trailing separator has an empty file name, and the suffix would then name
    // something inside the folder. "data/addon/" becomes "data/addon", so the list is looked for
    // beside the folder.
    if (list.filename().empty()) list = list.parent_path();
    list += kScanManifestSuffix;
    std::filesystem::remove(list, ec);
    // A list that was never there sets no error, so this reports real failures only.
    if (ec) gf_logMarkedLine(fmt::format("cannot remove {}: {}", list.string(), ec.message()));
  } else {
    // Creates one level only; the parent folder has to exist.
    std::filesystem::create_directory(folder);
  }
}

// One archive with one XML file: the XML text goes to target, written whole or not at all.
bool lf_downloadXmlArchive(const std::filesystem::path& target, std::string_view archiveName,
                           std::string_view downloadFailed, std::string_view unzipFailed, std::uint64_t maxBytes) {
  const std::filesystem::path local = gf_programPath(std::string(archiveName));
  const ArchiveCleanup cleanup(local);
  lf_removeIfExists(target);  // a failed fetch never leaves an older copy to be read as current
  bool ok = false;
  {
    CurlHandle handle = gf_newCurlHandle();
    if (!gf_downloadToFile(handle.get(), g_downloadBase + std::string(archiveName), local, true)) {
      gf_logMarkedLine(downloadFailed);
      lf_removeIfExists(local);
      return false;
    }
  }
  ZipArchive archive(local);
  if (archive.open()) {
    auto files = lf_fileEntries(archive);
    // As with the installer, a lone file is accepted under any name. With several, the ".xml" ones
    // are kept and exactly one must remain.
    if (files.size() > 1) {
      std::erase_if(files, [](const ZipEntry& e) { return !lf_endsWithIgnoringCase(e.name, ".xml"); });
    }
    if (files.size() == 1) {
      if (auto text = archive.readAsText(files.front(), maxBytes)) ok = gf_writeFile(*text, target, false);
    } else {
      gf_logMarkedLine(fmt::format("{} holds {} XML files, one expected", local.string(), files.size()));
    }
    archive.close();
  }
  if (!ok) {
    // Clears away what a failed write may have left, so that a target file exists only after
    // success.
    lf_removeQuietly(target);
    gf_logMarkedLine(unzipFailed);
  }
  lf_removeIfExists(local);
  return ok;
}

}  // namespace

// Keeps only the stem of the last path part and gives it the extension ".txt": "texts\one.xml"
// becomes "one.txt". Entries that differ only in folder or extension therefore get the same name.
std::string gf_addonFileName(const std::string& entryName) {
  std::string name = entryName;
  std::replace(name.begin(), name.end(), '\\', '/');
  // Names that climb out of the folder or start at a root are refused outright, whatever they hold.
  const std::filesystem::path entryPath(name);
  if (entryPath.has_root_directory()) return {};
  for (const auto& part : entryPath) {
    if (part == "..") return {};
  }
  const std::string stem = entryPath.stem().string();
  if (stem.empty() || stem == "." || stem == "..") return {};
  // Read as unsigned, so bytes of non-ASCII UTF-8 letters count as 0x80 and above and are not
  // mistaken for control characters.
  for (const unsigned char c : stem) {
    if (c < 0x20 || c == 0x7F || c == ':') return {};
  }
  return stem + ".txt";
}

void gf_checkForNewVersion() {
  Version server;
  {
    CurlHandle handle = gf_newCurlHandle();
    server = gf_readOnlineVersion(handle.get(), g_downloadBase + "release/version.json");
  }
  // A default-made Version is the sign that no version could be read.
  if (server == Version{}) {
    gf_logMarkedLine("Program Version file not found?");
    return;
  }
  // An equal or older server version ends the check silently.
  if (!(g_programVersion < server)) return;
  if (lf_downloadInstaller(server)) {
    // The folder the installer was really written to, absolute, so the user finds it.
    const std::filesystem::path installer = std::filesystem::absolute(gf_programPath(g_installerPath));
    throw UserErrorException(99, fmt::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                                             server.toString(), installer.string()));
  }
  gf_showMessage("The downloading/unzipping of the new version failed? Try manually via Velmora website", true);
}

bool gf_simaddonFolderMissing() { return !std::filesystem::exists(gf_programPath(g_mySimaddon2024Folder)); }

bool gf_updateAddonData() {
  Version server;
  {
    CurlHandle handle = gf_newCurlHandle();
    server = gf_readOnlineVersion(handle.get(), g_downloadBase + std::string(kAddonServerFolder) + "/version.json");
  }
  // Without a server version nothing is installed, even when the add-on folder is missing.
  if (server == Version{}) {
    gf_logMarkedLine("No mysimaddon version info found at the KSTV server?");
    return false;
  }
  const Version stored(g_rivovoduri24Version.value());
  const std::filesystem::path local = gf_programPath(std::string(kAddonArchiveName));
  const ArchiveCleanup cleanup(local);
  bool installed = false;
  // A missing folder forces the download even when the stored version equals the server's.
  if (stored < server || gf_simaddonFolderMissing()) {
    CurlHandle handle = gf_newCurlHandle();
    const std::string url = g_downloadBase + std::string(kAddonServerFolder) + "/" + std::string(kAddonArchiveName);
    if (gf_downloadToFile(handle.get(), url, local, true)) {
      ZipArchive archive(local);
      std::optional<std::vector<AddonFile>> files;
      if (archive.open()) files = lf_readAddonPackage(archive);
      archive.close();
      // Covers both an archive that did not open and one with an unreadable entry; the installed
      // files stay as they are in either case.
      if (!files) {
        gf_logMarkedLine(fmt::format("could not open {}", local.string()));
      } else {
        // The old files go only now that the new package is known to be whole.
        const std::filesystem::path folder = gf_programPath(g_mySimaddon2024Folder);
        lf_prepareAddonFolder(folder);
        int written = 0;
        bool complete = true;
        for (const auto& file : *files) {
          if (gf_writeFile(file.text, folder / file.name, false)) {
            ++written;
          } else {
            complete = false;
            gf_logMarkedLine(fmt::format("could not write {}", (folder / file.name).string()));
          }
        }
        gf_showMessage(fmt::format("{} unzipped {} files", local.string(), written), true);
        // The version is stored only after every file was written. After a partial write the old
        // number stays, so the next run finds the server newer and tries again.
        if (complete) {
          g_rivovoduri24Version.set(server.toString());
          gf_showMessage(fmt::format("VeDovuvid2024 has been updated to version {}", server.toString()), true);
          installed = true;
        }
      }
    }
  }
  lf_removeIfExists(local);
  return installed;
}

// This and gf_downloadDbase differ only in archive name, messages and size bound; the bound
// applies to the unpacked XML, not to the download.
bool gf_downloadAigRegcodes(const std::filesystem::path& target) {
  return lf_downloadXmlArchive(target, "AIG-regcodes.zip", "downloading AIG-regcodes failed?",
                               "unzipping AIG-regcodes failed?", kMaxRegcodesBytes);
}

bool gf_downloadDbase(const std::filesystem::path& target) {
  return lf_downloadXmlArchive(target, "dbase.zip", "downloading dbase failed?", "unzipping dbase failed?",
                               kMaxDbaseBytes);
}

}  // namespace kvt
