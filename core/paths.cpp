// Program and per-user folders.
#include "core/paths.h"

#include <mutex>

#include "core/settings_keys.h"
#include "platform/system/winsys.h"

namespace kvt {

namespace {

std::mutex g_pathsMutex;  // guards g_programFolderValue and g_dataFolderValue
Path g_programFolderValue{"."};
Path g_dataFolderValue;  // empty until built or set

}  // namespace

Path gf_programFolder() {
  std::lock_guard lock(g_pathsMutex);
  return g_programFolderValue;
}

void gf_setProgramFolder(const Path& folder) {
  std::lock_guard lock(g_pathsMutex);
  g_programFolderValue = folder.empty() ? Path(".") : folder;
}

Path gf_programPath(const Path& relative) { return gf_programFolder() / relative; }

Path gf_dataFolder() {
  std::lock_guard lock(g_pathsMutex);
  if (g_dataFolderValue.empty()) {
    Path shell = win32::gf_shellFolderPath(win32::CSIDL_APPDATA);
    // Without a shell folder: "Kestrove" below the program folder.
    g_dataFolderValue = (shell.empty() ? g_programFolderValue : shell) / kProductWord;
  }
  return g_dataFolderValue;
}

void gf_setDataFolder(const Path& folder) {
  std::lock_guard lock(g_pathsMutex);
  g_dataFolderValue = folder;
}

Path gf_parametersPath() { return gf_dataFolder() / kParametersFileName; }

const Path& gf_simTwin(const Path& folder2020, const Path& folder2024) {
  return g_msfs2020.value() ? folder2020 : folder2024;
}

}  // namespace kvt
