// Downloads and update checks against a real HTTP server on 127.0.0.1 started by each test: what arrives
// whole is kept, and every kind of failed answer fails the operation with its message and leaves nothing
// half-written behind.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/run_state.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/updates.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_folder_test.h"
#include "tests/support/zip_builder.h"
#include "tools/dbasegen/dbase_writer.h"

namespace kvt {
namespace {

using test::HttpAnswer;
using Mode = HttpAnswer::Mode;

// Short bounds so that the stall cases end in about a second.
constexpr DownloadLimits kTestLimits{2, 1, 1, 1 << 20};

class DownloadTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
    gf_setDownloadLimits(kTestLimits);
  }
  void TearDown() override {
    gf_setDownloadLimits(DownloadLimits{});
    gf_initDownloadBase();
    ProgramFolderTest::TearDown();
  }
  std::string zipBytes(const test::ZipBuilder& builder) const { return builder.bytes(at("scratch.zip")); }
  std::string marked(const std::string& text) const { return std::string(g_logMarker) + text; }
  int requestsFor(const std::string& path) const {
    const auto r = m_server.requests();
    return static_cast<int>(std::count(r.begin(), r.end(), path));
  }

  test::LoopbackHttpServer m_server;
};

// ---- the base address ----

TEST(DownloadBaseTest, AcceptsHttpsAndLoopbackHttpOnly) {
  struct Row {
    const char* base;
    bool accepted;
  };
  const Row rows[] = {
      {"https://www.kestrove.net/downloads/", true},
      {"https://mirror.example.org:8443/kvt/downloads/", true},
      {"http://127.0.0.1:8080/downloads/", true},
      {"http://localhost/downloads/", true},
      {"http://[::1]:99/downloads/", true},
      {"https://www.kestrove.net/downloads", false},        // no final "/"
      {"http://www.kestrove.net/downloads/", false},        // plain http off the loopback
      {"http://127.0.0.1.evil.example/downloads/", false},  // a host that only begins like loopback
      {"https://user:secret@host/downloads/", false},       // no credentials in the address
      {"ftp://127.0.0.1/downloads/", false},
      {"file:///tmp/downloads/", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(gf_isAcceptableDownloadBase(row.base), row.accepted) << row.base;
}

TEST(DownloadBaseTest, EnvironmentReplacesTheDefault) {
  ::setenv(kDownloadBaseVariable, "http://127.0.0.1:1/downloads/", 1);
  EXPECT_TRUE(gf_initDownloadBase());
  EXPECT_EQ(g_downloadBase, "http://127.0.0.1:1/downloads/");
  ::setenv(kDownloadBaseVariable, "http://elsewhere.example/downloads/", 1);
  EXPECT_FALSE(gf_initDownloadBase());
  EXPECT_EQ(g_downloadBase, kDefaultDownloadBase);
  ::unsetenv(kDownloadBaseVariable);
  EXPECT_TRUE(gf_initDownloadBase());
  EXPECT_EQ(g_downloadBase, kDefaultDownloadBase);
}

TEST_F(DownloadTest, SimDownloadUrlFollowsTheGeneration) {
  g_msfs2020.assign(false);
  EXPECT_EQ(gf_simDownloadUrl(false), m_server.base() + "MSFS2024/");
  EXPECT_EQ(gf_simDownloadUrl(true), m_server.base() + "MSFS/");
  g_msfs2020.assign(true);
  EXPECT_EQ(gf_simDownloadUrl(false), m_server.base() + "MSFS/");
}

// ---- one transfer ----

TEST_F(DownloadTest, KeepsOnlyWholeSuccessfulAnswers) {
  const std::string body("binary\0\r\nbody", 13);
  struct Row {
    const char* name;
    HttpAnswer answer;
    bool ok;
  };
  const Row rows[] = {
      {"200", {200, body, Mode::Normal, {}}, true},
      {"404", {404, "missing", Mode::Normal, {}}, false},
      {"500", {500, "oops", Mode::Normal, {}}, false},
      {"301 redirect", {301, "moved", Mode::Normal, m_server.base() + "elsewhere"}, false},
      {"302 redirect", {302, "", Mode::Normal, m_server.base() + "elsewhere"}, false},
      {"truncated", {200, body, Mode::Truncated, {}}, false},
      {"stalled", {200, body, Mode::Stall, {}}, false},
      {"above the size bound", {200, std::string((1 << 20) + 1, 'x'), Mode::Normal, {}}, false},
  };
  m_server.serveFile("elsewhere", body);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.serve("file.bin", row.answer);
    writeFile("file.bin", "stale copy of an earlier download");
    const auto started = std::chrono::steady_clock::now();
    CurlHandle handle = gf_newCurlHandle();
    EXPECT_EQ(gf_downloadToFile(handle.get(), m_server.base() + "file.bin", at("file.bin"), true), row.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    if (row.ok) {
      EXPECT_EQ(test::gf_readFile(at("file.bin")), body);
    } else {
      EXPECT_FALSE(std::filesystem::exists(at("file.bin")));
    }
    EXPECT_FALSE(std::filesystem::exists(at("file.bin.part")));
  }
}

TEST_F(DownloadTest, RefusesWithoutHandleOrWritableTarget) {
  m_server.serveFile("file.bin", "x");
  EXPECT_FALSE(gf_downloadToFile(nullptr, m_server.base() + "file.bin", at("file.bin"), true));
  CurlHandle handle = gf_newCurlHandle();
  const auto target = at("no/such/folder/file.bin");
  EXPECT_FALSE(gf_downloadToFile(handle.get(), m_server.base() + "file.bin", target, true));
  EXPECT_TRUE(logHas("could not open output file: " + target.string()));
}

TEST_F(DownloadTest, ConnectionRefusedFailsQuickly) {
  ASSERT_TRUE(gf_setDownloadBase("http://127.0.0.1:1/downloads/"));
  CurlHandle handle = gf_newCurlHandle();
  EXPECT_FALSE(gf_downloadToFile(handle.get(), g_downloadBase + "x", at("x"), true));
  EXPECT_FALSE(std::filesystem::exists(at("x")));
}

TEST_F(DownloadTest, StopCutsAStalledTransferShort) {
  // Limits that would let a stalled server hold the transfer for a minute.
  gf_setDownloadLimits(DownloadLimits{});
  m_server.serve("stalled.bin", HttpAnswer{200, "body", Mode::Stall, {}});
  for (const bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stop requested before" : "stop requested during");
    g_stopping = stopFirst;
    auto transfer = std::async(std::launch::async, [this] {
      CurlHandle handle = gf_newCurlHandle();
      return gf_downloadToFile(handle.get(), m_server.base() + "stalled.bin", at("stalled.bin"), true);
    });
    if (!stopFirst) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      g_stopping = true;
    }
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop did not end it";
    EXPECT_FALSE(transfer.get());
    g_stopping = false;
    EXPECT_FALSE(std::filesystem::exists(at("stalled.bin")));
    EXPECT_FALSE(std::filesystem::exists(at("stalled.bin.part")));
  }
  EXPECT_TRUE(logHas("transfer of " + m_server.base() + "stalled.bin cut short: the program stops"));
}

// ---- version files ----

TEST_F(DownloadTest, ReadsTheVersionOfTheFirstLine) {
  struct Row {
    std::string text;
    Version expected;
  };
  const Row rows[] = {
      {"10.8.0", {10, 8, 0}},
      {"10.8.0\r\nrelease notes\r\n", {10, 8, 0}},
      {"\xEF\xBB\xBF"
       "10.8.0\n",
       {10, 8, 0}},
      {"10.8.0 \n", {10, 8, 0}},
      {R"~({"major":10,"minor":8,"patch":0})~", {10, 8, 0}},
      {"{\n  \"major\": 10,\n  \"minor\": 8,\n  \"patch\": 0\n}\n", {10, 8, 0}},
      {R"~({"major":10,"minor":8})~", {10, 8, 0}},
      {"", {}},
      {"\n10.8.0\n", {}},
      {"10.8", {}},
      {"10.8.0 beta", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    m_server.serveFile("release/version.json", row.text);
    CurlHandle handle = gf_newCurlHandle();
    EXPECT_EQ(gf_readOnlineVersion(handle.get(), m_server.base() + "release/version.json"), row.expected);
    EXPECT_FALSE(std::filesystem::exists(at("version.json")));
  }
}

TEST_F(DownloadTest, MissingVersionFileIsLoggedAndUnknown) {
  CurlHandle handle = gf_newCurlHandle();
  const std::string url = m_server.base() + "release/version.json";
  EXPECT_EQ(gf_readOnlineVersion(handle.get(), url), Version{});
  EXPECT_TRUE(logHas(marked("downloading \"" + url + "\" failed")));
  EXPECT_FALSE(std::filesystem::exists(at("version.json")));
}

// ---- the program update check ----

TEST_F(DownloadTest, SameOrOlderServerVersionIsLeftAlone) {
  for (const char* server : {"10.7.1", "10.6.9", "9.99.99"}) {
    SCOPED_TRACE(server);
    m_server.serveFile("release/version.json", server);
    const auto before = logLines().size();
    EXPECT_NO_THROW(gf_checkForNewVersion());
    EXPECT_EQ(m_server.requests().back(), "release/version.json");
    EXPECT_EQ(logLines().size(), before);
    EXPECT_TRUE(messages().empty());
  }
  EXPECT_EQ(tree(), (std::vector<std::string>{"airports", "input"}));
}

TEST_F(DownloadTest, NewerVersionUnpacksItsInstaller) {
  const std::string installer(700000, '\x4D');
  m_server.serveFile("release/version.json", "10.8.0\n");
  m_server.serveFile("release/setup_Kestrove_d_v10.8.0.zip",
                     zipBytes(test::ZipBuilder().directory("setup/").file("setup/setup.exe", installer)));
  const auto expected = std::filesystem::absolute(at("install_new_version.exe")).string();
  try {
    gf_checkForNewVersion();
    FAIL() << "no user error";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(std::string(e.what()),
              "New version 10.8.0 available. Exit here, and run as administrator:   \"" + expected + "\"");
  }
  EXPECT_EQ(test::gf_readFile(at("install_new_version.exe")), installer);
  EXPECT_EQ(tree(), (std::vector<std::string>{"airports", "input", "install_new_version.exe"}));
  EXPECT_TRUE(logHas("downloaded " + at("setup_Kestrove_d_v10.8.0.zip").string()));
}

TEST_F(DownloadTest, FailedInstallerLeavesNothingAndSaysSo) {
  const std::string exe = "MZ installer bytes that are long enough to be found";
  const std::string good = zipBytes(test::ZipBuilder().file("setup.exe", exe, true));
  struct Row {
    const char* name;
    HttpAnswer answer;
    bool downloaded;
  };
  const Row rows[] = {
      {"404", {404, "", Mode::Normal, {}}, false},
      {"truncated", {200, good, Mode::Truncated, {}}, false},
      {"stalled", {200, good, Mode::Stall, {}}, false},
      {"redirected", {302, "", Mode::Normal, m_server.base() + "release/other.zip"}, false},
      {"no zip", {200, "not an archive", Mode::Normal, {}}, true},
      {"CRC damaged", {200, test::gf_corruptStoredContent(good, exe), Mode::Normal, {}}, true},
      {"two installers",
       {200, zipBytes(test::ZipBuilder().file("a.exe", "1").file("b.exe", "2")), Mode::Normal, {}},
       true},
  };
  m_server.serveFile("release/version.json", "10.8.0");
  m_server.serveFile("release/other.zip", good);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.serve("release/setup_Kestrove_d_v10.8.0.zip", row.answer);
    EXPECT_NO_THROW(gf_checkForNewVersion());
    const auto shown = messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "The downloading/unzipping of the new version failed? Try manually via Velmora website");
    if (!row.downloaded) {
      EXPECT_EQ(shown[shown.size() - 2], "Downloading program installer file version 10.8.0 failed");
    }
    EXPECT_EQ(tree(), (std::vector<std::string>{"airports", "input"}));
  }
}

TEST_F(DownloadTest, MissingProgramVersionFileIsReported) {
  EXPECT_NO_THROW(gf_checkForNewVersion());
  EXPECT_TRUE(logHas(marked("Program Version file not found?")));
}

// ---- the add-on data package ----

class AddonTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    m_server.serveFile("rivovoduri24/version.json", "1.0.0");
    m_server.serveFile("rivovoduri24/my_simaddon2024.zip",
                       zipBytes(test::ZipBuilder()
                                    .file("EGLL.txt", "archive/simaddon/EGLL.xml\n")
                                    .directory("sub/")
                                    .file("sub/LFPG.txt", "archive/simaddon/LFPG.xml\n")
                                    .file("data/EGLL.xml", "archive/simaddon/EGLL2.xml\n")));
  }
  std::filesystem::path addon(const std::string& name) const { return at("airports/my_simaddon2024/" + name); }
  std::string parametersText() const { return test::gf_readFile(gf_parametersPath()); }
};

TEST_F(AddonTest, InstallsANewerPackageFlat) {
  ASSERT_TRUE(gf_simaddonFolderMissing());
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_EQ(test::gf_readFile(addon("EGLL.txt")), "archive/simaddon/EGLL2.xml\n");  // the later entry wins
  EXPECT_EQ(test::gf_readFile(addon("LFPG.txt")), "archive/simaddon/LFPG.xml\n");
  EXPECT_EQ(g_rivovoduri24Version.value(), "1.0.0");
  EXPECT_NE(parametersText().find("1.0.0"), std::string::npos);
  const auto shown = messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], at("my_simaddon2024.zip").string() + " unzipped 3 files");
  EXPECT_EQ(shown[1], "VeDovuvid2024 has been updated to version 1.0.0");
  EXPECT_EQ(tree(),
            (std::vector<std::string>{"airports", "airports/my_simaddon2024", "airports/my_simaddon2024/EGLL.txt",
                                      "airports/my_simaddon2024/LFPG.txt", "input"}));
}

// The airport scan's list of what it wrote into the folder goes with the replaced files: the
// package's files of the same names are not the scan's to replace.
TEST_F(AddonTest, ANewPackageDropsTheScansListOfTheFolder) {
  g_rivovoduri24Version.assign("0.9.0");
  writeFile("airports/my_simaddon2024/EGLL.txt", "archive/simaddon/EGLL.xml\n");
  writeFile("airports/my_simaddon2024.scanned", "EGLL.txt\n");
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_EQ(test::gf_readFile(addon("EGLL.txt")), "archive/simaddon/EGLL2.xml\n");
  EXPECT_FALSE(std::filesystem::exists(at("airports/my_simaddon2024.scanned")));
}

TEST_F(AddonTest, SameVersionIsFetchedOnlyWhenTheFolderIsGone) {
  g_rivovoduri24Version.assign("1.0.0");
  std::filesystem::create_directories(addon(""));
  EXPECT_FALSE(gf_updateAddonData());
  EXPECT_EQ(requestsFor("rivovoduri24/my_simaddon2024.zip"), 0);
  std::filesystem::remove(addon(""));
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_EQ(requestsFor("rivovoduri24/my_simaddon2024.zip"), 1);
  EXPECT_TRUE(std::filesystem::exists(addon("LFPG.txt")));
}

TEST_F(AddonTest, ABadPackageKeepsTheInstalledOne) {
  g_rivovoduri24Version.assign("0.9.0");
  writeFile("airports/my_simaddon2024/EGLL.txt", "old\n");
  struct Row {
    const char* name;
    HttpAnswer answer;
  };
  const Row rows[] = {
      {"no zip", {200, "garbage", Mode::Normal, {}}},
      {"404", {404, "", Mode::Normal, {}}},
      {"truncated", {200, zipBytes(test::ZipBuilder().file("EGLL.txt", "new\n")), Mode::Truncated, {}}},
      {"CRC damaged",
       {200,
        test::gf_corruptStoredContent(zipBytes(test::ZipBuilder().file("EGLL.txt", "new content\n", true)),
                                      "new content"),
        Mode::Normal,
        {}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.serve("rivovoduri24/my_simaddon2024.zip", row.answer);
    EXPECT_FALSE(gf_updateAddonData());
    EXPECT_EQ(test::gf_readFile(addon("EGLL.txt")), "old\n");
    EXPECT_EQ(g_rivovoduri24Version.value(), "0.9.0");
    EXPECT_FALSE(std::filesystem::exists(at("my_simaddon2024.zip")));
  }
  EXPECT_TRUE(logHas(marked("could not open " + at("my_simaddon2024.zip").string())));
}

TEST_F(AddonTest, EntriesNeverLeaveThePackageFolder) {
  m_server.serveFile("rivovoduri24/my_simaddon2024.zip", zipBytes(test::ZipBuilder()
                                                                      .file("../evil.txt", "x")
                                                                      .file("..\\..\\evil2.txt", "x")
                                                                      .file("/etc/evil3.txt", "x")
                                                                      .file("ok/../../evil4.txt", "x")
                                                                      .file("EGLL.txt", "fine\n")));
  EXPECT_TRUE(gf_updateAddonData());
  EXPECT_EQ(tree(), (std::vector<std::string>{"airports", "airports/my_simaddon2024",
                                              "airports/my_simaddon2024/EGLL.txt", "input"}));
  EXPECT_TRUE(logHas(marked("unsafe entry name ../evil.txt in " + at("my_simaddon2024.zip").string() + ", skipped")));
  EXPECT_FALSE(std::filesystem::exists(folder().parent_path() / "evil.txt"));
}

TEST(AddonFileNameTest, FlattensSafeNamesAndRefusesTheRest) {
  struct Row {
    const char* entry;
    const char* file;
  };
  const Row rows[] = {
      {"EGLL.txt", "EGLL.txt"},
      {"data/EGLL.xml", "EGLL.txt"},
      {"a\\b\\KJFK.txt", "KJFK.txt"},
      {".hidden", ".hidden.txt"},
      {"x.tar.gz", "x.tar.txt"},
      {"../evil.txt", ""},
      {"..\\evil.txt", ""},
      {"/abs.txt", ""},
      {"./..", ""},
      {"sub/.", ""},
      {"bad\nname.txt", ""},
      {"c:evil.txt", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(gf_addonFileName(row.entry), row.file) << row.entry;
}

TEST_F(AddonTest, MissingAddonVersionTouchesNothing) {
  m_server.serve("rivovoduri24/version.json", {404, "", Mode::Normal, {}});
  EXPECT_FALSE(gf_updateAddonData());
  EXPECT_TRUE(logHas(marked("No mysimaddon version info found at the KSTV server?")));
  EXPECT_EQ(requestsFor("rivovoduri24/my_simaddon2024.zip"), 0);
}

// ---- the data base and registration archives ----

TEST_F(DownloadTest, XmlArchivesGiveTheirXmlOrNothing) {
  const std::string xml = "<AIG-regcodes/>\n";
  struct Row {
    const char* name;
    HttpAnswer answer;
    bool ok;
    const char* line;
  };
  const Row rows[] = {
      {"one entry", {200, zipBytes(test::ZipBuilder().file("AIG-regcodes.xml", xml)), Mode::Normal, {}}, true, nullptr},
      {"readme after the XML",
       {200, zipBytes(test::ZipBuilder().file("x.XML", xml).file("README.txt", "read me")), Mode::Normal, {}},
       true,
       nullptr},
      {"two XML files",
       {200, zipBytes(test::ZipBuilder().file("a.xml", xml).file("b.xml", xml)), Mode::Normal, {}},
       false,
       "unzipping AIG-regcodes failed?"},
      {"no zip", {200, "garbage", Mode::Normal, {}}, false, "unzipping AIG-regcodes failed?"},
      {"404", {404, "", Mode::Normal, {}}, false, "downloading AIG-regcodes failed?"},
      {"stalled", {200, "", Mode::Stall, {}}, false, "downloading AIG-regcodes failed?"},
  };
  const auto target = at("input/temp.xml");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile("input/temp.xml", "stale registration data");
    m_server.serve("AIG-regcodes.zip", row.answer);
    EXPECT_EQ(gf_downloadAigRegcodes(target), row.ok);
    if (row.ok) {
      EXPECT_EQ(test::gf_readFile(target), xml);
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
      EXPECT_TRUE(logHas(marked(row.line)));
    }
    EXPECT_FALSE(std::filesystem::exists(at("AIG-regcodes.zip")));
  }
}

TEST_F(DownloadTest, DataBaseIsFetchedReadAndCleanedUp) {
  const std::string xml =
      dbasegen::expandScrambleMarks(R"~(<aircrafts><aircraft types="SCR(A320),SCR(B744)"/></aircrafts>
<high_performance><hpf types="SCR(F16)"/></high_performance><heavy><hvy types="SCR(B744)"/></heavy>
<large><lar types="SCR(A320)"/></large><buzjet><bzj types="SCR(GLF6)"/></buzjet><rotorcraft><rot types="SCR(EC35)"/></rotorcraft>
<cargo_types><cargo_type types="SCR(B744)"/></cargo_types><ICAO_airlines><ICAO codes="SCR6(DLH)"/></ICAO_airlines>
<cargo_operators><ICAO codes="SCR6(BOX)"/></cargo_operators><simaddons20><simaddon20 arpts="EGLL"/></simaddons20>
<dbase><db reg="SCRR(D-AIZA)" airl="SCR6(DLH)" type="SCR(A320)"/></dbase>)~");
  m_server.serveFile("dbase.zip", zipBytes(test::ZipBuilder().file("dbase.xml", xml)));
  EXPECT_TRUE(gf_readDbase());
  EXPECT_EQ(g_dbaseRecords.at("D-AIZA").airline, "DLH");
  EXPECT_TRUE(logHas("1 dbase records read"));
  EXPECT_EQ(tree(), (std::vector<std::string>{"airports", "input"}));

  struct Row {
    const char* name;
    HttpAnswer answer;
    const char* line;
  };
  const Row rows[] = {
      {"404", {404, "", Mode::Normal, {}}, "downloading dbase failed?"},
      {"no zip", {200, "garbage", Mode::Normal, {}}, "unzipping dbase failed?"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.serve("dbase.zip", row.answer);
    try {
      gf_readDbase();
      FAIL() << "no error";
    } catch (const SysErrorException& e) {
      EXPECT_NE(std::string(e.what()).find("data base could not be read from on-line?"), std::string::npos);
    }
    EXPECT_TRUE(logHas(marked(row.line)));
    EXPECT_FALSE(std::filesystem::exists(at("input/temp2.xml")));
    EXPECT_FALSE(std::filesystem::exists(at("dbase.zip")));
    EXPECT_EQ(g_dbaseRecords.size(), 1u) << "the tables read before stay as they were";
  }
}

}  // namespace
}  // namespace kvt
