/*
 * Checks where the program looks for its folders: the data folder, taken from APPDATA unless
 * another one is set, the layout below the program folder, and the choice between a 2020 folder
 * and its 2024 twin. An empty path given to either setter drops the folder set before. These
 * settings and the environment belong to the whole process, so the tests set them back at their
 * end.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/settings_keys.h"
#include "tests/support/temp_dir.h"

namespace kvt {
namespace {

TEST(ProgramFolders, DataFolderFollowsTheUsersApplicationData) {
  test::TempDir dir;
  const char* old = std::getenv("APPDATA");
  // Copied, because the pointer from getenv may no longer hold the old text once setenv has run.
  std::string saved = old ? old : "";
  // The name holds a u-umlaut as two UTF-8 bytes; the escape ends at the "r", which is no hex
  // digit.
  std::string appdata = (dir / "J\xC3\xBCrgen" / "AppData" / "Roaming").string();
  ::setenv("APPDATA", appdata.c_str(), 1);
  gf_setDataFolder({});  // rebuilt from the shell folder
  EXPECT_EQ(gf_dataFolder(), std::filesystem::path(appdata) / "Kestrove");
  EXPECT_EQ(gf_parametersPath(), std::filesystem::path(appdata) / "Kestrove" / "parameters.xml");
  std::filesystem::create_directories(gf_dataFolder());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "J\xC3\xBCrgen" / "AppData" / "Roaming" / "Kestrove"));
  gf_setDataFolder(dir / "elsewhere");
  EXPECT_EQ(gf_parametersPath(), dir / "elsewhere" / "parameters.xml");
  gf_setDataFolder({});
  if (old) {
    ::setenv("APPDATA", saved.c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
}

TEST(ProgramFolders, LayoutBelowTheProgramFolder) {
  test::TempDir dir;
  gf_setProgramFolder(dir.path());
  EXPECT_EQ(gf_programPath(g_inputFolder), dir / "input");
  EXPECT_EQ(gf_programPath(g_learned2024ThirdpartyFolder), dir / "airports" / "learned2024" / "thirdparty");
  EXPECT_EQ(gf_programPath(g_outputErrorsFolder), dir / "output" / "errors");
  gf_setProgramFolder({});
  EXPECT_EQ(gf_programFolder(), std::filesystem::path("."));

  const std::pair<const std::filesystem::path*, const std::filesystem::path*> twins[] = {
      {&g_learnedFolder, &g_learned2024Folder},
      {&g_myThirdpartyFolder, &g_myThirdparty2024Folder},
      {&g_mySimaddonFolder, &g_mySimaddon2024Folder},
      {&g_tbloFolder, &g_tblo2024Folder},
  };
  for (bool msfs2020 : {true, false}) {
    g_msfs2020.assign(msfs2020);
    for (const auto& [f2020, f2024] : twins) {
      const std::filesystem::path& chosen = gf_simTwin(*f2020, *f2024);
      EXPECT_EQ(chosen, msfs2020 ? *f2020 : *f2024);
      // Catches a pair listed the wrong way round, which the comparison above would let pass.
      EXPECT_EQ(chosen.string().find("2024") != std::string::npos, !msfs2020) << chosen;
    }
  }
  g_msfs2020.assign(true);
}

}  // namespace
}  // namespace kvt
