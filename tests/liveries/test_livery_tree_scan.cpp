// A full scan of a generated packages tree finds exactly the generator's liveries and report lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "liveries/livery_regcodes.h"
#include "liveries/scanned_liveries_file.h"
#include "tests/liveries/scan_fixture.h"
#include "tests/liveries/tree_refdata.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// Writes a generated packages tree to disk, scans it and compares the liveries, report files and
// log with the manifest the generator returns. The reference data for the same shape has to be
// installed between writing the tree and scanning it. lf_found and lf_fileLines bring the results
// into a form that can be compared, with a report file that does not exist counting as one without
// lines. The second test gives no folders and lets automatic mode find packages below the install
// path, then reads from the log which ones it took.
std::vector<std::string> lf_fileLines(const std::filesystem::path& path) {
  return std::filesystem::exists(path) ? test::gf_splitLines(test::gf_readFile(path)) : std::vector<std::string>{};
}

// Sorted, so that the comparison does not depend on the order in which the scan lists its records.
// Priority is dropped, as the expected records have no place for it.
std::vector<liverygen::ExpectedLivery> lf_found(const std::list<LiveryData>& list) {
  std::vector<liverygen::ExpectedLivery> found;
  for (const LiveryData& r : list) found.push_back({r.airline, r.type, r.title, r.regcode, r.cargo});
  std::sort(found.begin(), found.end());
  return found;
}

TEST(LiveryTreeScan, FullScanEqualsTheManifest) {
  LiveryEnv env;
  const liverygen::TreeShape shape{.liveries = 2000, .seed = 11};
  const liverygen::Manifest manifest = liverygen::writeTree(env / "tree", shape);
  test::installTreeRefdata(liverygen::treeRefdata(shape));
  g_maxWorkers.store(4);
  const std::filesystem::path aig = env / "tree/aig.xml";
  // Stands in for the download: the generator's file is copied to the target the scan names,
  // replacing one already there, and true reports success.
  gf_setAigRegcodesFetch([aig](const std::filesystem::path& target) {
    std::filesystem::copy_file(aig, target, std::filesystem::copy_options::overwrite_existing);
    return true;
  });
  // Guards against an empty success: with few liveries or no excluded titles in the tree, the
  // comparisons below would prove little.
  ASSERT_GT(manifest.liveries.size(), 1800u);
  ASSERT_FALSE(manifest.dontUseTitles.empty());

  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {manifest.community.string()}));
  const auto found = lf_found(g_liveries);
  EXPECT_EQ(found.size(), manifest.liveries.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print two lists of some 2000 records; the
  // loop below names the first difference instead.
  EXPECT_TRUE(found == manifest.liveries);
  // Runs to the shorter length. If one list is just the start of the other, the loop finds nothing
  // and the size check above is what reports it.
  for (std::size_t i = 0; i < std::min(found.size(), manifest.liveries.size()); ++i) {
    if (!(found[i] == manifest.liveries[i])) {
      ADD_FAILURE() << "first difference: found " << found[i].airline << "/" << found[i].type << "/" << found[i].title
                    << "/" << found[i].regcode << " expected " << manifest.liveries[i].airline << "/"
                    << manifest.liveries[i].type << "/" << manifest.liveries[i].title << "/"
                    << manifest.liveries[i].regcode;
      break;
    }
  }

  const std::vector<std::string> errorFiles = {"InvalidAirlineCodes.txt", "InvalidAircraftCodes.txt", "Fixes.txt",
                                               "InvalidAircraftCfgFiles.txt", "IncompleFltsimSections.txt"};
  const std::vector<std::string> infoFiles = {"AircraftCfgWithNoFltsimSection.txt", "AirlineModelConversions.txt",
                                              "LiveriesSkippedOnPriority.txt"};
  // A report the manifest does not mention is expected to have no lines, so an unexpected line in
  // it fails as well.
  auto expected = [&](const std::string& name) {
    const auto it = manifest.reports.find(name);
    return it == manifest.reports.end() ? std::vector<std::string>{} : it->second;
  };
  for (const auto& [folder, names] : {std::pair{"errors", errorFiles}, std::pair{"info", infoFiles}}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      std::vector<std::string> lines = test::sortedLines(lf_fileLines(env.dir() / "output" / folder / name));
      if (name == "IncompleFltsimSections.txt") {
        // For two sections with the same title, either may be the one refused, so exactly one of
        // the two lines must be there. It is taken out before the rest is compared with the
        // manifest's fixed lines.
        for (const liverygen::EitherLine& either : manifest.duplicateLines) {
          auto first = std::find(lines.begin(), lines.end(), either.first);
          auto second = std::find(lines.begin(), lines.end(), either.second);
          EXPECT_TRUE((first == lines.end()) != (second == lines.end())) << either.first;
          lines.erase(first != lines.end() ? first : second);
        }
      }
      EXPECT_EQ(lines, expected(name));
    }
  }
  for (const std::string& line : manifest.logLines) EXPECT_TRUE(env.logHas(line)) << line;
  EXPECT_TRUE(
      env.logHas(fmt::format("{} liveries found in {}", manifest.liveries.size(), manifest.community.string())));

  // The file read back gives the same list; a second scan writes the same file.
  const std::string written = test::gf_readFile(env / "output/LiveriesScanned.xml");
  std::list<LiveryData> back;
  gf_readScannedLiveries(back);
  EXPECT_TRUE(lf_found(back) == found);
  // Runs in the same environment on purpose of the comparison: titles registered by the first scan
  // must not be refused as existing, or the second file would lose liveries.
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {manifest.community.string()}));
  EXPECT_EQ(test::gf_readFile(env / "output/LiveriesScanned.xml"), written);
}

// Automatic mode walks only the AI-traffic packages of the tree.
TEST(LiveryTreeScan, AutomaticModeWalksTheTrafficPackages) {
  LiveryEnv env;
  const liverygen::TreeShape shape{.liveries = 3000, .seed = 5, .awkward = false};
  const liverygen::Manifest manifest = liverygen::writeTree(env / "tree", shape);
  test::installTreeRefdata(liverygen::treeRefdata(shape));
  std::filesystem::create_directories(env / "tree/Official");
  g_msfs2020.assign(true);
  g_msfsInstallPath.assign((env / "tree").string());
  ASSERT_TRUE(gf_scanLiveryFolders(true, false, {}));
  g_msfsInstallPath.assign("");
  std::set<std::string> packages;
  const std::string community = manifest.community.string() + "/";
  // The text up to the opening quote is 23 characters long and the closing quote adds one, hence
  // 24. For "fsltl-traffic-base" the line has 23 + community.size() + 18 + 1 characters, which
  // leaves a length of 18.
  for (const std::string& line : env.logLines())
    if (line.starts_with("Automatic scan found: \""))
      packages.insert(line.substr(23 + community.size(), line.size() - 24 - community.size()));
  EXPECT_EQ(packages, (std::set<std::string>{"aig-aitraffic-oci-beta", "fsltl-traffic-base",
                                             "justflight-aircraft-traffic-fleet", "aig-aitraffic-oci"}));
  EXPECT_GT(g_liveries.size(), 0u);
  // Fewer than the whole tree holds, which shows that packages outside the four were left out.
  EXPECT_LT(g_liveries.size(), manifest.liveries.size());
}

}  // namespace
}  // namespace kvt
