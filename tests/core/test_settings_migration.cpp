/*
 * Checks what reading the settings does with a file stored by another program version. Each case
 * writes a parameters file and the folders an update touches, runs the whole read, and compares
 * file, settings, disk and log. An older version triggers the update, a much older one also clears
 * the add-on package folder, and the running version is stored only once the steps have succeeded.
 * The second test makes a step fail and shows that the next read repeats the update.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/settings_load.h"
#include "tests/core/settings_fixture.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::SettingsTest;

TEST_F(SettingsTest, VersionMigration) {
  struct Case {
    const char* stored;  // nullptr: no PROGRAM_VERSION in the file
    bool update;
    bool addonReset;
    bool unknown = false;  // logged as no version
  };
  // A stored text that is no version (hand-edited, garbled) is an unknown version: only the running
  // version is stored, and nothing of the old-version update runs.
  const Case cases[] = {
      {nullptr, false, false},         {"", false, false},
      {"10.7.1", false, false},        {"10.8.0", false, false},
      {"11.0.0", false, false},        {"10.6.2", true, false},
      {"9.9.9", true, true},           {"garbage", false, false, true},
      {"9.9", false, false, true},     {"9.9.9x", false, false, true},
      {"1.2.3.4", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    gf_resetAllParametersToDefaults();
    // The folder and the installer are made anew for each case, so that their removal, or their
    // survival, can be seen.
    fs::path addon = gf_programPath(g_mySimaddon2024Folder);
    fs::create_directories(addon);
    test::gf_writeBytes(addon / "EGLL.xml", "x");
    test::gf_writeBytes(addon / "KJFK.xml", "x");
    test::gf_writeBytes(gf_programPath(g_installerPath), "old installer");
    // AFG_AUTOMATIC, afolder3 and DEFAULT_PARKING_PERCENTAGR are keys an update drops. The other
    // values differ from what an update sets, so a reset shows: MAX_LIVE goes from 300 to -1, the
    // two scan keys from false to true.
    std::vector<std::pair<std::string, const char*>> entries = {
        {"AFG_AUTOMATIC", "true"}, {"afolder3", "x"},          {"DEFAULT_PARKING_PERCENTAGR", "30"},
        {"MAX_LIVE", "300"},       {"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}};
    if (c.stored) entries.emplace_back("PROGRAM_VERSION", c.stored);
    writeParameters(entries);

    gf_readAllParameters();

    // Holds for every case, even when the stored version was newer or unreadable.
    EXPECT_EQ(stored("PROGRAM_VERSION"), "10.7.1");
    EXPECT_EQ(g_programVersionKey.value(), "10.7.1");
    EXPECT_EQ(stored("AFG_AUTOMATIC") == "<missing>", c.update);
    EXPECT_EQ(stored("afolder3") == "<missing>", c.update);
    EXPECT_EQ(stored("DEFAULT_PARKING_PERCENTAGR") == "<missing>", c.update);
    EXPECT_EQ(fs::exists(gf_programPath(g_installerPath)), !c.update);
    EXPECT_EQ(g_maxLive.value(), c.update ? -1 : 300);
    EXPECT_EQ(stored("MAX_LIVE"), c.update ? "-1" : "300");
    EXPECT_EQ(fs::exists(addon), !c.addonReset);
    EXPECT_EQ(g_scanLiveries.value(), c.addonReset);
    EXPECT_EQ(stored("SCAN_LIVERIES"), c.addonReset ? "true" : "false");
    EXPECT_EQ(g_scanAirports.value(), c.addonReset);
    auto lines = m_log.lines();
    std::string updateLine = std::string("This is a version update from ") + (c.stored ? c.stored : "") + " -> 10.7.1";
    EXPECT_EQ(std::find(lines.begin(), lines.end(), updateLine) != lines.end(), c.update);
    const std::string unknownLine = std::string("===> PROGRAM_VERSION stored as \"") + (c.stored ? c.stored : "") +
                                    "\" is no version, taken as unknown";
    EXPECT_EQ(std::find(lines.begin(), lines.end(), unknownLine) != lines.end(), c.unknown);
    fs::remove_all(addon);
    fs::remove(gf_programPath(g_installerPath));
  }
}

TEST_F(SettingsTest, FailedUpdateStepRunsAgainAtTheNextStart) {
  const fs::path addon = gf_programPath(g_mySimaddon2024Folder);
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> mend;
    const char* fsOperation;  // the file-system error's operation; nullptr: another error
  };
  const Case cases[] = {
      // A sub-folder that is not empty makes clearing the add-on package folder fail.
      {"folder not clearable",
       [&] {
         fs::create_directories(addon / "sub");
         test::gf_writeBytes(addon / "sub" / "x", "x");
       },
       [&] { fs::remove_all(addon / "sub"); }, nullptr},
      // A link pointing at itself cannot be queried.
      {"folder query fails",
       [&] {
         // The parent folder must exist before the link can be made in it.
         fs::create_directories(gf_programPath(g_airportsFolder));
         fs::create_symlink("my_simaddon2024", addon);
       },
       [&] {
         // Removes the link itself, not a target; the empty folder put in its place is one the
         // update can clear.
         fs::remove(addon);
         fs::create_directories(addon);
       },
       "filesystem error: exists: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gf_resetAllParametersToDefaults();
    c.prepare();
    writeParameters({{"PROGRAM_VERSION", "9.0.0"}, {"AFG_AUTOMATIC", "true"}});
    if (c.fsOperation) {
      std::string error = test::gf_fsErrorText([] { gf_readAllParameters(); });
      // rfind from position 0 finds the text only at the very start, so this tests the beginning
      // of the message.
      EXPECT_EQ(error.rfind(c.fsOperation, 0), 0u) << error;
    } else {
      EXPECT_ANY_THROW(gf_readAllParameters());
    }
    EXPECT_EQ(stored("PROGRAM_VERSION"), "9.0.0");  // not yet: the update is not done
    c.mend();
    // The file still says 9.0.0, so the update runs again from its first step; each step must
    // therefore bear being repeated.
    gf_readAllParameters();
    EXPECT_EQ(stored("PROGRAM_VERSION"), "10.7.1");
    EXPECT_EQ(stored("AFG_AUTOMATIC"), "<missing>");
    EXPECT_FALSE(fs::exists(addon));
  }
}

}  // namespace
}  // namespace kvt
