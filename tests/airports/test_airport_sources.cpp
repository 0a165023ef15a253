// Where airport files come from: precedence of the local folders and the archive, redirects and
// their checks, download addresses, learned-file paths, and downloads through libcurl.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "airports/airport_sources.h"
#include "core/settings_keys.h"
#include "refdata/download.h"
#include "tests/airports/airport_fixture.h"
#include "tests/airports/fake_archive.h"
#include "tests/support/loopback_http_server.h"

namespace kvt {
namespace {

using test::AirportTest;
using test::FakeArchive;

// Resolves airport codes to file paths and fetches archived files, checking the returned path, the
// addresses requested and what is left on disk. The tests on this fixture put files in a program
// folder and let a fake archive answer, so they can count requests and hold transfers back;
// ArchiveDownloadTest repeats the download side against a real HTTP server on the loopback
// interface. Both rest on global state: the simulator generation, the archive answers kept for the
// run, the transfer limits and the download base. A test that changes one of these must reset it,
// or later lookups see a stale value.
class AirportSourcesTest : public AirportTest {
 protected:
  // The base fixture is set up first, then the 2024 generation is chosen. The tests here count on
  // that default when they name folders such as my_thirdparty2024; those that need the other
  // generation assign it per case.
  void SetUp() override {
    AirportTest::SetUp();
    g_msfs2020.assign(false);
  }
  // Records each requested address in asked. A path that was neither served nor marked as failing
  // is answered as absent, which is a different outcome from a broken transfer.
  FakeArchive m_archive;
};

TEST_F(AirportSourcesTest, TheFirstSourceThatHasTheAirportWins) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // program-folder file -> content
    // Whether the archive also holds the stock file. The refused redirects set this to true, so
    // their fileless result shows that a refusal ends the search instead of falling through to the
    // archive.
    bool stockArchive;
    std::string expected;
  };
  const std::string pub = "airports/my_thirdparty2024/";
  const std::string add = "airports/my_simaddon2024/";
  // Line ends are stripped from a redirect and backslashes become slashes. The target's existence
  // is not checked: the last case writes no file in my_simaddon2024, yet its path is returned.
  const Case cases[] = {
      {"the publisher redirect wins over the file beside it",
       {{pub + "EGLL.txt", "archive/thirdparty/A%20B/EGLL.xml\r\n"}, {pub + "EGLL.xml", "<x/>"}},
       true,
       "archive/thirdparty/A%20B/EGLL.xml"},
      {"an empty redirect falls through to the file beside it",
       {{pub + "EGLL.txt", ""}, {pub + "EGLL.xml", "<x/>"}},
       true,
       pub + "EGLL.xml"},
      {"a redirect without an 'l' makes the airport fileless",
       {{pub + "EGLL.txt", "archive/stock/EGLL.XM\n"}, {add + "EGLL.xml", "<x/>"}},
       true,
       ""},
      {"the add-on redirect", {{add + "EGLL.txt", "archive/simaddon/EGLL.xml\r\n"}}, true, "archive/simaddon/EGLL.xml"},
      {"the add-on file", {{add + "EGLL.xml", "<x/>"}}, true, add + "EGLL.xml"},
      {"the stock archive", {}, true, "archive/stock/EGLL.xml"},
      {"nothing anywhere", {}, false, ""},
      {"the other generation's folders do not count", {{"airports/my_thirdparty/EGLL.xml", "<x/>"}}, false, ""},
      {"a redirect out of the program's folders is refused",
       {{pub + "EGLL.txt", "airports/../../etc/passwd.xml\n"}},
       true,
       ""},
      {"a redirect to an absolute path is refused", {{pub + "EGLL.txt", "/etc/x.xml\n"}}, true, ""},
      {"a redirect naming another file kind is refused",
       {{pub + "EGLL.txt", "archive/stock/../x/EGLL.xml\n"}},
       true,
       ""},
      {"a local redirect below airports is followed",
       {{pub + "EGLL.txt", "airports\\my_simaddon2024\\EGLL.xml\n"}},
       true,
       "airports/my_simaddon2024/EGLL.xml"},
  };
  for (const Case& c : cases) {
    // Files of an earlier case would otherwise outrank the sources this case is about.
    std::filesystem::remove_all(program("airports"));
    for (const auto& [file, content] : c.files) writeProgramFile(file, content);
    m_archive.files.clear();
    // Clearing the served files is not enough, because answers are kept for the run: "nothing
    // anywhere" would still get the stock path found by the case before it.
    gf_resetArchiveAnswers();
    // Stock files lie under MSFS even while the 2024 generation is selected.
    if (c.stockArchive) m_archive.serve("MSFS/archive/stock/EGLL.xml", "<x/>");
    EXPECT_EQ(gf_airportFilePath("EGLL"), c.expected) << c.what;
  }
}

TEST_F(AirportSourcesTest, ExistenceDoesNotReadRedirectsAndAsksTheArchiveOncePerRun) {
  writeProgramFile("airports/my_thirdparty2024/EGLL.txt", "");
  EXPECT_TRUE(gf_airportFileExists("EGLL"));
  // A local file settles the question, so no request goes out.
  EXPECT_TRUE(m_archive.asked.empty());
  EXPECT_FALSE(gf_airportFileExists("EDDF"));
  EXPECT_FALSE(gf_airportFileExists("EDDF"));
  // The path lookup shares the absence learned by the existence checks, which is why three calls
  // on EDDF add up to one request.
  EXPECT_EQ(gf_airportFilePath("EDDF"), "");
  EXPECT_EQ(m_archive.asked, std::vector<std::string>{m_archive.url("MSFS/archive/stock/EDDF.xml")})
      << "one transfer per code and run";
  EXPECT_FALSE(std::filesystem::exists(program("EDDF.xml"))) << "no test download in the program folder";
  EXPECT_FALSE(gf_airportFileExists("../x"));
  EXPECT_EQ(gf_airportFilePath("EG/LL"), "");
  // Still the one request for EDDF: both unsafe codes were turned away before an address was
  // built.
  EXPECT_EQ(m_archive.asked.size(), 1u) << "unsafe codes name no download";
}

// A transfer that broke off says nothing about the archive: not kept as absent, asked again on
// the next call, and a later answer counts.
TEST_F(AirportSourcesTest, AFailedTransferIsAskedAgainOnTheNextCall) {
  m_archive.fail("MSFS/archive/stock/EDDF.xml");
  EXPECT_FALSE(gf_airportFileExists("EDDF"));
  // Pending means a transfer is still under way; one that has failed is over, so it does not
  // count.
  EXPECT_FALSE(gf_archiveAnswerPending("EDDF"));
  EXPECT_EQ(gf_airportFilePath("EDDF"), "");
  // One request from the existence check and one from the path lookup. Asking whether an answer is
  // pending starts no transfer.
  EXPECT_EQ(m_archive.asked.size(), 2u) << "each call asks again";
  m_archive.failing.clear();
  m_archive.serve("MSFS/archive/stock/EDDF.xml", "<x/>");
  EXPECT_TRUE(gf_airportFileExists("EDDF"));
  EXPECT_EQ(gf_airportFilePath("EDDF"), "archive/stock/EDDF.xml");
  // The existence check made the third request, and the path lookup after it reused that answer.
  EXPECT_EQ(m_archive.asked.size(), 3u) << "the answer is kept";
  EXPECT_TRUE(std::filesystem::is_empty(program("temp")));
}

// A step that asks the archive several times while its transfers are under way waits at most the
// archive's wait in all, not once per question.
TEST_F(AirportSourcesTest, OneStepWaitsForTransfersAtMostOnce) {
  using std::chrono::steady_clock;
  ArchiveLimits limits;
  limits.waitMs = 1500;
  gf_setArchiveLimits(limits);
  // Held transfers do not finish, so each question below would use up its full wait if it had one
  // of its own.
  m_archive.hold();
  const auto begin = steady_clock::now();
  {
    // The shared wait lasts as long as this object lives, so it needs a name and a block of its
    // own. Two existence checks and one file fetch draw on the same 1500 ms.
    const ArchiveWaitScope waits;
    EXPECT_FALSE(lf_stockArchiveHas("EGLL"));
    EXPECT_FALSE(lf_stockArchiveHas("EHAM"));
    EXPECT_EQ(lf_readFileFromOnline("archive/stock/EDDF.xml", program("a.xml")), kArchiveStillFetching);
  }
  const auto waited = steady_clock::now() - begin;
  // The bound is twice the single wait of 1500 ms, which leaves room for a slow machine while
  // staying below the 4.5 s of separate waits.
  EXPECT_LT(waited, std::chrono::milliseconds(3000)) << "three waits of their own would take 4.5 s";
  EXPECT_TRUE(gf_archiveAnswerPending("EGLL"));
  m_archive.release();
  // The limits are global and would otherwise carry over into later tests.
  gf_setArchiveLimits(ArchiveLimits{});
}

TEST_F(AirportSourcesTest, ArchiveAddressesFollowTheGenerationAndEncodeEachSegment) {
  struct Case {
    bool msfs2020;
    std::string path;
    std::string expected;
  };
  // Publisher files move with the generation, MSFS2024 or MSFS, while the add-on and stock files
  // stay under MSFS with 2024 selected. A segment that is already encoded is not encoded twice:
  // A%20B stays as it is and does not become A%2520B, while a raw space, &, ? and # are escaped.
  const Case cases[] = {
      {false, "archive/thirdparty/A%20B/EGLL.xml", "MSFS2024/archive/thirdparty/A%20B/EGLL.xml"},
      {false, "archive/simaddon/EGLL.xml", "MSFS/archive/simaddon/EGLL.xml"},
      {false, "archive/stock/EGLL.xml", "MSFS/archive/stock/EGLL.xml"},
      {false, "archive/thirdparty/Pubstock Designs/EGLL.xml",
       "MSFS2024/archive/thirdparty/Pubstock%20Designs/EGLL.xml"},
      {false, "archive/thirdparty/A&B?#/EGLL.xml", "MSFS2024/archive/thirdparty/A%26B%3F%23/EGLL.xml"},
      {true, "archive/thirdparty/A%20B/EGLL.xml", "MSFS/archive/thirdparty/A%20B/EGLL.xml"},
  };
  for (const Case& c : cases) {
    g_msfs2020.assign(c.msfs2020);
    // Keeps the first entry below the request of this case.
    m_archive.asked.clear();
    // Nothing is served, so each fetch fails; the case is about the address that was asked for.
    EXPECT_EQ(lf_readFileFromOnline(c.path, program("out.xml")), "error downloading from on line") << c.path;
    // Must stop the test on a mismatch, since the next line reads the first element.
    ASSERT_EQ(m_archive.asked.size(), 1u);
    EXPECT_EQ(m_archive.asked[0], m_archive.url(c.expected)) << c.path;
  }
  // This is the address of the last case, with the older generation selected, so the log shows the
  // encoded form that was requested.
  EXPECT_TRUE(logHas("lf_readFileFromOnline, downloading \"" + m_archive.url("MSFS/archive/thirdparty/A%20B/EGLL.xml") +
                     "\" failed"));
}

TEST_F(AirportSourcesTest, AFetchReplacesTheTargetOnlyWhenItArrivedWhole) {
  test::gf_writeBytes(program("airport.xml"), "old");
  EXPECT_NE(lf_readFileFromOnline("archive/stock/EGLL.xml", program("airport.xml")), "");
  // The download goes to the temp folder first, so a failure never touches the target.
  EXPECT_EQ(test::gf_readFile(program("airport.xml")), "old") << "a failed fetch leaves the old file";
  m_archive.serve("MSFS/archive/stock/EGLL.xml", "<new/>");
  EXPECT_EQ(lf_readFileFromOnline("archive/stock/EGLL.xml", program("airport.xml")), "");
  EXPECT_EQ(test::gf_readFile(program("airport.xml")), "<new/>");
  EXPECT_TRUE(std::filesystem::is_empty(program("temp"))) << "no temporary download is left";
}

TEST_F(AirportSourcesTest, LearnedFilesLieInTheLearnedFolderOfTheirSource) {
  struct Case {
    bool msfs2020;
    std::string path;
    std::string publisher;
    std::string expected;
  };
  // For archive paths the publisher folder comes from the path itself, decoded, and the publisher
  // argument is ignored: "x" appears in no result. For a local publisher file the argument is used
  // after cleaning, so "../../.." becomes the single folder ".._.._.." and ".." becomes "__". A
  // path outside the known folders comes back unchanged.
  const Case cases[] = {
      {false, "archive/stock/EGLL.xml", "x", "airports/learned2024/stock/EGLL.xml"},
      {false, "archive/thirdparty/Some%20Pub/EGLL.xml", "x", "airports/learned2024/thirdparty/Some Pub/EGLL.xml"},
      {false, "airports/my_thirdparty2024/EGLL.xml", "B", "airports/learned2024/thirdparty/B/EGLL.xml"},
      {false, "airports/my_simaddon2024/EGLL.xml", "B", "airports/learned2024/simaddon/EGLL.xml"},
      {true, "airports/my_thirdparty/EGLL.xml", "Some Pub", "airports/learned/thirdparty/Some Pub/EGLL.xml"},
      {true, "archive/simaddon/EGLL.xml", "", "airports/learned/simaddon/EGLL.xml"},
      {false, "airports/my_thirdparty2024/EGLL.xml", "../../..", "airports/learned2024/thirdparty/.._.._../EGLL.xml"},
      {false, "airports/my_thirdparty2024/EGLL.xml", "..", "airports/learned2024/thirdparty/__/EGLL.xml"},
      {false, "elsewhere/EGLL.xml", "B", "elsewhere/EGLL.xml"},
  };
  for (const Case& c : cases) {
    g_msfs2020.assign(c.msfs2020);
    // The generic form uses forward slashes on every platform, so the expected strings hold on
    // Windows too.
    EXPECT_EQ(lf_learnedFilePath(c.path, c.publisher).generic_string(), c.expected) << c.path << " " << c.publisher;
  }
}

TEST(AirportSourceChecks, CodesPublishersAndRedirectLines) {
  // Eight characters is the longest code accepted; the nine of ABCDEFGHI are refused below.
  for (const char* good : {"EGLL", "K1", "ABCDEFGH"}) EXPECT_TRUE(gf_isSafeIcao(good)) << good;
  for (const char* bad : {"", "EG.L", "EG/L", "..", "EG LL", "ABCDEFGHI", "EG\\L"})
    EXPECT_FALSE(gf_isSafeIcao(bad)) << bad;
  EXPECT_EQ(gf_publisherFolderName("Some Pub"), "Some Pub");
  // Each separator or colon becomes one underscore, which keeps the name a single folder. Dots are
  // replaced when the name consists of nothing else, as in the next check.
  EXPECT_EQ(gf_publisherFolderName("a/b\\c:d"), "a_b_c_d");
  EXPECT_EQ(gf_publisherFolderName("..."), "___");
  EXPECT_EQ(gf_publisherFolderName(""), "_");
  EXPECT_EQ(gf_acceptedAirportPath("archive/thirdparty/A%20B/EGLL.xml"), "archive/thirdparty/A%20B/EGLL.xml");
  EXPECT_EQ(gf_acceptedAirportPath("archive/thirdparty/../EGLL.xml"), std::nullopt);
  // A publisher path has exactly one folder between thirdparty and the file.
  EXPECT_EQ(gf_acceptedAirportPath("archive/thirdparty/a/b/EGLL.xml"), std::nullopt);
  // The file name without .xml must itself pass as a code, and a dot does not.
  EXPECT_EQ(gf_acceptedAirportPath("archive/stock/EG.LL.xml"), std::nullopt);
  EXPECT_EQ(gf_acceptedAirportPath("airports/a/../../x.xml"), std::nullopt);
  EXPECT_EQ(gf_acceptedAirportPath("https://elsewhere/x.xml"), std::nullopt);
  EXPECT_EQ(gf_acceptedAirportPath("C:/x.xml"), std::nullopt);
}

// Downloads through libcurl to a server on this machine: whole files arrive, also over a slow
// link; refusals and stalls leave nothing behind; only a not-found answer is kept as absence; and
// a call waits for its transfer at most the archive's wait, the transfer going on meanwhile.
class ArchiveDownloadTest : public AirportTest {
 protected:
  // The old base is saved before it is replaced, so that TearDown can put it back. Kept answers
  // are dropped last, because they came from another source than this server.
  void SetUp() override {
    AirportTest::SetUp();
    m_oldBase = g_downloadBase;
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
    gf_resetArchiveAnswers();
  }
  void TearDown() override {
    // Transfers end first, while the server and the test's base are still in place; the members
    // are destroyed only after TearDown.
    gf_endArchiveTransfers();
    gf_setArchiveLimits(ArchiveLimits{});
    g_downloadBase = m_oldBase;
    AirportTest::TearDown();
  }
  // Short stall limits, so that a stalled server is given up within a second or two.
  static void shortStalls(long waitMs) {
    ArchiveLimits limits;
    limits.stallSeconds = 1;
    limits.waitMs = waitMs;
    gf_setArchiveLimits(limits);
  }
  test::LoopbackHttpServer m_server;
  std::string m_oldBase;
};

TEST_F(ArchiveDownloadTest, WholeFilesArriveAndFailuresLeaveNoFile) {
  // Passes the default wait on unchanged, so only the stall limit is shortened.
  shortStalls(ArchiveLimits{}.waitMs);
  m_server.serveFile("MSFS/archive/stock/EGLL.xml", "<parkpositions/>");
  // The status is 200 but the body never completes, so success must depend on the whole body and
  // not on the status.
  m_server.serve("MSFS/archive/stock/EHAM.xml", test::HttpAnswer{200, "<parkpos", test::HttpAnswer::Mode::Stall, {}});
  EXPECT_EQ(lf_readFileFromOnline("archive/stock/EGLL.xml", program("a.xml")), "");
  EXPECT_EQ(test::gf_readFile(program("a.xml")), "<parkpositions/>");
  EXPECT_TRUE(lf_stockArchiveHas("EGLL"));
  EXPECT_FALSE(lf_stockArchiveHas("EDDF"));
  EXPECT_EQ(lf_readFileFromOnline("archive/stock/EHAM.xml", program("b.xml")), "error downloading from on line");
  EXPECT_FALSE(std::filesystem::exists(program("b.xml")));
  EXPECT_TRUE(std::filesystem::is_empty(program("temp")));
}

// 300 KB at 200 KB/s: longer than any total time limit of a second, well within the stall limit.
TEST_F(ArchiveDownloadTest, ASlowLinkDeliversTheWholeFile) {
  // Takes about 1.5 s. The default limits apply here, and their wait has to outlast the transfer
  // for the single call below to succeed.
  const std::string body(300 * 1024, 'p');
  m_server.serve("MSFS/archive/stock/EGLL.xml",
                 test::HttpAnswer{200, body, test::HttpAnswer::Mode::Paced, {}, 200 * 1024});
  EXPECT_EQ(lf_readFileFromOnline("archive/stock/EGLL.xml", program("a.xml")), "");
  EXPECT_EQ(test::gf_readFile(program("a.xml")), body);
}

// Only a not-found answer is absence, kept for the run; a server error or a stall is asked again.
TEST_F(ArchiveDownloadTest, OnlyANotFoundAnswerIsKeptAsAbsence) {
  shortStalls(ArchiveLimits{}.waitMs);
  m_server.serve("MSFS/archive/stock/EGLL.xml", test::HttpAnswer{500, "busy", test::HttpAnswer::Mode::Normal, {}});
  m_server.serve("MSFS/archive/stock/EHAM.xml", test::HttpAnswer{200, "<x", test::HttpAnswer::Mode::Stall, {}});
  // A 410 counts as not found, just like the unserved EDDF, so the second question about LFPG
  // sends no request.
  m_server.serve("MSFS/archive/stock/LFPG.xml", test::HttpAnswer{410, "gone", test::HttpAnswer::Mode::Normal, {}});
  EXPECT_FALSE(lf_stockArchiveHas("EDDF"));
  EXPECT_FALSE(lf_stockArchiveHas("EDDF"));
  EXPECT_FALSE(lf_stockArchiveHas("LFPG"));
  EXPECT_FALSE(lf_stockArchiveHas("LFPG"));
  EXPECT_FALSE(lf_stockArchiveHas("EGLL"));
  EXPECT_FALSE(lf_stockArchiveHas("EHAM"));
  // The server now has both files. The checks below succeed only if the earlier 500 and the stall
  // were not kept as absence.
  m_server.serveFile("MSFS/archive/stock/EGLL.xml", "<x/>");
  m_server.serveFile("MSFS/archive/stock/EHAM.xml", "<x/>");
  EXPECT_TRUE(lf_stockArchiveHas("EGLL"));
  EXPECT_TRUE(lf_stockArchiveHas("EHAM"));
  const auto requests = m_server.requests();
  const auto count = [&](const std::string& path) { return std::count(requests.begin(), requests.end(), path); };
  EXPECT_EQ(count("MSFS/archive/stock/EDDF.xml"), 1);
  EXPECT_EQ(count("MSFS/archive/stock/LFPG.xml"), 1);
  // One request for the failed attempt and one for the successful one.
  EXPECT_EQ(count("MSFS/archive/stock/EGLL.xml"), 2);
  EXPECT_EQ(count("MSFS/archive/stock/EHAM.xml"), 2);
  EXPECT_TRUE(std::filesystem::is_empty(program("temp")));
}

// A transfer longer than the wait is answered on a later call: the first calls say it is under
// way, and the file the transfer brought is handed to the call that finds it done.
TEST_F(ArchiveDownloadTest, ATransferLongerThanTheWaitIsAnsweredLater) {
  // At 200 KB/s the 60 KB body takes about 300 ms, so a call that waits 50 ms returns well before
  // the end.
  shortStalls(50);
  const std::string body(60 * 1024, 'q');
  m_server.serve("MSFS/archive/stock/EGLL.xml",
                 test::HttpAnswer{200, body, test::HttpAnswer::Mode::Paced, {}, 200 * 1024});
  EXPECT_FALSE(lf_stockArchiveHas("EGLL"));
  EXPECT_TRUE(gf_archiveAnswerPending("EGLL"));
  EXPECT_EQ(gf_airportFilePath("EGLL"), "") << "not yet";
  bool has = false;
  // Each call waits up to 50 ms, so 200 rounds allow about 10 s before the test gives up.
  for (int i = 0; i < 200 && !has; ++i) has = lf_stockArchiveHas("EGLL");
  EXPECT_TRUE(has);
  EXPECT_FALSE(gf_archiveAnswerPending("EGLL"));
  EXPECT_EQ(gf_airportFilePath("EGLL"), "archive/stock/EGLL.xml");

  // Starts as "still fetching" so that the loop below runs at least once.
  std::string result = std::string(kArchiveStillFetching);
  // Knowing that the file exists does not supply its content here: the fetch starts a second
  // transfer, which is again longer than the wait.
  EXPECT_EQ(lf_readFileFromOnline("archive/stock/EGLL.xml", program("a.xml")), kArchiveStillFetching);
  for (int i = 0; i < 200 && result == kArchiveStillFetching; ++i)
    result = lf_readFileFromOnline("archive/stock/EGLL.xml", program("a.xml"));
  EXPECT_EQ(result, "");
  EXPECT_EQ(test::gf_readFile(program("a.xml")), body);
  // One request for the existence check and one for the fetch; the repeated calls joined the
  // transfer already running.
  EXPECT_EQ(m_server.requests().size(), 2u) << "the calls in between took no transfer of their own";
  EXPECT_TRUE(std::filesystem::is_empty(program("temp")));
}

}  // namespace
}  // namespace kvt
