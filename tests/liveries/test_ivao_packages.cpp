// IVAO model libraries: type from the folder, airline from the title, texture folders.
#include <gtest/gtest.h>

#include "liveries/livery_indexes.h"
#include "liveries/ivao_packages.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// The type is the four characters right after IVAO_, so IVAO_B738WLfa gives B738 and the rest of
// the folder name is ignored. Folder and file names match in either case, as the third row shows,
// but the type keeps the case it has on disk. An empty result means that the path yields no type.
TEST(IvaoPackages, ModelFromPath) {
  test::fillLiveryRefdata();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"/r/IVAO_MTL/SimObjects/Airplanes/IVAO_B738WLfa/aircraft.cfg", "B738"},
      {"/r/x/ivao_x-csl/SimObjects/Airplanes/IVAO_A321/aircraft.cfg", "A321"},
      {"/r/ivao_mtl/simobjects/AIRPLANES/ivao_A20N/AIRCRAFT.CFG", "A20N"},
      {"/r/IVAO_MTL/SimObjects/Airplanes/IVAO_b738/aircraft.cfg", ""},    // not upper-cased: invalid
      {"/r/IVAO_MTL/SimObjects/Airplanes/IVAO_B7-8/aircraft.cfg", ""},    // not a word
      {"/r/IVAO_MTL/SimObjects/Airplanes/x/IVAO_B738/aircraft.cfg", ""},  // not the folder shape
      {"IVAO_MTL/SimObjects/Airplanes/IVAO_B738/aircraft.cfg", ""},       // nothing before the library
  };
  for (const auto& [path, type] : rows) {
    EXPECT_EQ(gf_ivaoModelFromPath(path), type) << path;
  }
  // This check minds the case where the type lookup does not: ivao_mtl is refused here, yet the
  // third row above still gets A20N from such a folder.
  EXPECT_TRUE(gf_isIvaoPath("/a/IVAO_MTL/b") && gf_isIvaoPath("/a/ivao_x-csl/b") && !gf_isIvaoPath("/a/ivao_mtl/b"));
}

// The airline is the three word characters after the type, with or without a space between, so
// A321BAW gives BAW. The type matches in either case, while the airline keeps its own: a321 baw
// gives baw. With the flag set the title must carry a W after the type, which is why B738 DLH
// gives nothing.
TEST(IvaoPackages, AirlineOfTitle) {
  const std::vector<std::tuple<std::string, std::string, bool, std::string>> rows = {
      {"B738W DLH Lufthansa", "B738", true, "DLH"},
      {"B738 DLH", "B738", true, ""},
      {"A321 BAW Speedbird", "A321", false, "BAW"},
      {"a321 baw x", "A321", false, "baw"},
      {"A321BAW", "A321", false, "BAW"},
      {"A321 B-W", "A321", false, ""},
      {"A321 BA", "A321", false, ""},
  };
  for (const auto& [title, type, w, airline] : rows) EXPECT_EQ(gf_ivaoAirlineOfTitle(title, type, w), airline) << title;
}

struct IvaoRow {
  std::string name;
  std::string model;                  // model folder below Airplanes
  std::vector<std::string> textures;  // folders made beside aircraft.cfg
  std::string section;                // lines after [fltsim.0]
  // A record without a registration code ends in a slash, as in BAW/A321 BAW/.
  std::vector<std::string> records;   // airline/title/regcode
  std::string incomplete;             // ending of the IncompleFltsimSections line, or empty
  // Left empty, the log is not checked for the row.
  std::string logLine = "";
};

TEST(IvaoPackages, SectionOutcomes) {
  const std::vector<IvaoRow> rows = {
      {"w model",
       "IVAO_B738WLfa",
       {"texture.DLH"},
       "title=B738W DLH Lufthansa\ntexture=DLH\natc_id=D-ABCD\n",
       {"DLH/B738W DLH Lufthansa/D-ABCD"},
       ""},
      {"w model without w",
       "IVAO_B738WLfa",
       {"texture.DLH"},
       "title=B738 DLH\ntexture=DLH\n",
       {},
       " misses airlinecode in title"},
      {"plain",
       "IVAO_A321",
       {"texture.BAW"},
       "title=A321 BAW Speedbird\ntexture=BAW\natc_id=G-EUXC\natc_parking_types=CARGO\n",
       {"BAW/A321 BAW Speedbird/G-EUXC"},
       ""},
      {"texture in another case", "IVAO_A321", {"texture.baw"}, "title=A321 BAW\ntexture=BAW\n", {"BAW/A321 BAW/"}, ""},
      {"empty texture", "IVAO_A321", {"texture"}, "title=A321 BAW\n", {"BAW/A321 BAW/"}, ""},
      {"missing texture", "IVAO_A321", {}, "texture=XYZ\n", {}, "texture.XYZ [fltsim.0] does not exist"},
      {"lower-case airline", "IVAO_A321", {"texture.x"}, "title=a321 baw\ntexture=x\n", {}, ""},
      {"trimmed title",
       "IVAO_A321",
       {"texture.x"},
       "title=\" A321 KLM \"\ntexture=x\n",
       {"KLM/A321 KLM/"},
       "",
       "removed spaces around title \" A321 KLM \" --> \"A321 KLM\""},
      {"two codes",
       "IVAO_A321",
       {"texture.x"},
       "title=A321 KLM\ntexture=x\natc_id=\"PH-AAA, PH-AAB\"\n",
       {"KLM/A321 KLM/"},
       ""},
      {"G-BAFM", "IVAO_A321", {"texture.x"}, "title=A321 BAW\ntexture=x\natc_id=G-BAFM\n", {"BAW/A321 BAW/"}, ""},
      {"generic", "IVAO_A321", {"texture.x"}, "title=A321 ZZZ\ntexture=x\natc_id=G-ABCD\n", {"ZZZ/A321 ZZZ/"}, ""},
      {"icao_airline ignored",
       "IVAO_A321",
       {"texture.x"},
       "title=A321 BAW\ntexture=x\nicao_airline=DLH\n",
       {"BAW/A321 BAW/"},
       ""},
      {"no title", "IVAO_A321", {"texture.x"}, "texture=x\n", {}, " [fltsim.0] misses title"},
      {"two titles",
       "IVAO_A321",
       {"texture.x"},
       "title=A321 BAW\ntitle=A321 KLM\ntexture=x\n",
       {},
       " has more than one title key"},
      {"dont use", "IVAO_A321", {"texture.x"}, "title=A321 BAW never\ntexture=x\n", {}, ""},
      {"bracket anywhere ends",
       "IVAO_A321",
       {"texture.x"},
       "texture=x\n  some [thing]\ntitle=A321 BAW\n",
       {},
       " misses title"},
  };
  for (const IvaoRow& row : rows) {
    // Titles such as A321 BAW come back in several rows and the report is expected to hold this
    // row's line alone, so each row starts in its own environment.
    LiveryEnv env;
    SCOPED_TRACE(row.name);
    // The title is registered for all rows, but just the row with exactly this title loses its
    // record. A321 BAW, which is its beginning, still passes.
    gf_addDontUseTitle("A321 BAW never");
    const auto folder = env / ("p/IVAO_MTL/SimObjects/Airplanes/" + row.model);
    env.write(folder / "aircraft.cfg", "[fltsim.0]\n" + row.section);
    for (const std::string& t : row.textures) std::filesystem::create_directories(folder / t);
    std::vector<std::string> got;
    for (const LiveryData& r : gf_searchIvaoLiveriesInFile(2, folder / "aircraft.cfg")) {
      got.push_back(r.airline + "/" + r.title + "/" + r.regcode);
      // This also holds for the plain row, whose atc_parking_types=CARGO must not turn the livery
      // into a cargo one.
      EXPECT_FALSE(r.cargo);
    }
    EXPECT_EQ(got, row.records);
    const auto incomplete = gf_reportLines(ScanReport::IncompleteFltsims);
    // An unusable airline or a title on the don't-use list drops the section without a line in
    // this report.
    if (row.incomplete.empty()) {
      EXPECT_TRUE(incomplete.empty());
    } else {
      // The assertion stops the test before incomplete[0] is read from an empty list.
      ASSERT_EQ(incomplete.size(), 1u);
      EXPECT_TRUE(incomplete[0].ends_with(row.incomplete)) << incomplete[0];
      EXPECT_TRUE(incomplete[0].starts_with(folder.string())) << incomplete[0];
    }
    // The row is picked by its name, so renaming it in the table would drop this check unnoticed.
    // The airline comes out of the title as baw and is reported in that case.
    if (row.name == "lower-case airline") {
      EXPECT_EQ(gf_reportLines(ScanReport::InvalidAirlines),
                (std::vector<std::string>{"baw          in " + (folder / "aircraft.cfg").string() + " [fltsim.0]"}));
    }
    if (!row.logLine.empty()) {
      EXPECT_TRUE(env.logHas(row.logLine)) << env.logText();
    }
  }
}

}  // namespace
}  // namespace kvt
