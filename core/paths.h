#pragma once
// The program's folders and fixed file names. Folder constants are relative to the program
// folder; gf_programPath() puts them below it. The program folder is the current folder at
// start (tests point it elsewhere with gf_setProgramFolder, and never chdir).
#include <filesystem>
#include <string_view>

namespace kvt {

using Path = std::filesystem::path;

// ---- bases ----
// The program folder: "." (the current folder) until set. Thread-safe.
Path gf_programFolder();
void gf_setProgramFolder(const Path& folder);
// base / relative.
Path gf_programPath(const Path& relative);

// The per-user data folder: the shell's application-data folder (CSIDL_APPDATA) joined with
// "Kestrove"; "Kestrove" below the program folder when the shell has none. Built on
// first use; gf_setDataFolder replaces it (tests); an empty path rebuilds it from the shell.
Path gf_dataFolder();
void gf_setDataFolder(const Path& folder);
// gf_dataFolder() / "parameters.xml".
Path gf_parametersPath();

inline constexpr std::string_view kProductWord = "Kestrove";
inline constexpr std::string_view kParametersFileName = "parameters.xml";

// ---- folders below the program folder ----
inline const Path g_docsFolder{"docs"};
inline const Path g_inputFolder{"input"};
inline const Path g_outputFolder{"output"};
inline const Path g_outputInfoFolder = g_outputFolder / "info";
inline const Path g_outputErrorsFolder = g_outputFolder / "errors";
inline const Path g_airportsFolder{"airports"};
inline const Path g_archiveFolder = g_airportsFolder / "archive";
inline const Path g_archiveStockFolder = g_archiveFolder / "stock";
inline const Path g_archiveSimaddonFolder = g_archiveFolder / "simaddon";
inline const Path g_archiveThirdpartyFolder = g_archiveFolder / "thirdparty";
inline const Path g_learnedFolder = g_airportsFolder / "learned";
inline const Path g_learned2024Folder = g_airportsFolder / "learned2024";
inline const Path g_learnedStockFolder = g_learnedFolder / "stock";
inline const Path g_learnedSimaddonFolder = g_learnedFolder / "simaddon";
inline const Path g_learnedThirdpartyFolder = g_learnedFolder / "thirdparty";
inline const Path g_learned2024StockFolder = g_learned2024Folder / "stock";
inline const Path g_learned2024SimaddonFolder = g_learned2024Folder / "simaddon";
inline const Path g_learned2024ThirdpartyFolder = g_learned2024Folder / "thirdparty";
inline const Path g_myThirdpartyFolder = g_airportsFolder / "my_thirdparty";
inline const Path g_myThirdparty2024Folder = g_airportsFolder / "my_thirdparty2024";
inline const Path g_mySimaddonFolder = g_airportsFolder / "my_simaddon";
// The MSFS 2024 add-on data package folder (installed by the updater).
inline const Path g_mySimaddon2024Folder = g_airportsFolder / "my_simaddon2024";
inline const Path g_tbloFolder{"TBLO"};
inline const Path g_tblo2024Folder{"TBLO2024"};

// ---- fixed names ----
inline const Path g_insideSystemsName{"InsideSystems"};
inline const Path g_aigRegcodesName{"AIG-regcodes.xml"};
// The installer of a newer program version, left in the program folder by the update check.
inline const Path g_installerPath{"install_new_version.exe"};

// The simulator generation's twin of a folder: the first while "MSFS_2020" is on, else the
// second ("...2024").
const Path& gf_simTwin(const Path& folder2020, const Path& folder2024);

}  // namespace kvt
