// The data base reader, the code scramble and the lookups over the tables, on small data base files
// written with plain codes and scrambled at test time.
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/scramble.h"
#include "tests/refdata/fake_neighbours.h"
#include "tests/support/program_folder_test.h"
#include "tools/dbasegen/dbase_writer.h"

namespace kvt {
namespace {

// Every required section, with plain codes; tests append or replace sections.
const std::string kRequired = R"~(<?xml version="1.0" encoding="utf-8"?>
<aircrafts><aircraft types="SCR(A320),SCR(A319),SCR(B738),SCR(C172),SCR(EC35),SCR(F16),SCR(GLF6),SCR(B744)"/></aircrafts>
<high_performance><hpf types="SCR(F16)"/></high_performance>
<heavy><hvy types="SCR(B744),SCR(A320)"/></heavy>
<large><lar types="SCR(A320),SCR(A319),SCR(B738)"/></large>
<buzjet><bzj types="SCR(GLF6)"/></buzjet>
<rotorcraft><rot types="SCR(EC35)"/></rotorcraft>
<cargo_types><cargo_type types="SCR(B744)"/></cargo_types>
<ICAO_airlines><ICAO codes="SCR6(DLH),SCR6(BAW)"/></ICAO_airlines>
<cargo_operators><ICAO codes="SCR6(BOX)"/></cargo_operators>
<simaddons20><simaddon20 arpts="EGLL,KJFK"/></simaddons20>
)~";

class DbaseTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    g_dbaseTables = DbaseTables{};
    test::gf_resetFakeNeighbours();
    g_similarModels.clear();
    g_airlineSimilarModels.clear();
  }
  // Writes the text with its SCR marks scrambled and reads it.
  void read(const std::string& text) {
    writeFile("input/temp2.xml", dbasegen::expandScrambleMarks(text));
    gf_readDbaseFile(at("input/temp2.xml"));
  }
  std::string marked(const std::string& text) const { return std::string(g_logMarker) + text; }
};

// ---- the scramble ----

TEST(ScrambleTest, UnscramblesWhatTheToolsScramble) {
  for (const char* type : {"A320", "B73H", "F16", "C1", "Z9Z9"}) {
    EXPECT_EQ(gf_decryptType(dbasegen::scrambleType(type)), type);
  }
  for (const char* reg : {"D-AIZA", "G-ABCD", "N123AB", "JA01", "F-HBXA", "x"}) {
    EXPECT_EQ(gf_decryptRegCode(dbasegen::scrambleRegCode(reg)), reg);
  }
  for (const char* airline : {"DLH", "BAW", "A1B", "pvt"}) {
    EXPECT_EQ(gf_decryptAirline(dbasegen::scrambleAirline(airline)), airline);
  }
  EXPECT_NE(dbasegen::scrambleType("A320"), "A320");
  EXPECT_EQ(gf_decryptType(""), "");
  EXPECT_EQ(gf_decryptAirline(""), "");
  EXPECT_EQ(gf_decryptRegCode(""), "");
}

TEST(ScrambleTest, StoredFormsOutsideTheRulesAreRefused) {
  EXPECT_EQ(gf_decryptType("X"), "") << "one character is no type";
  EXPECT_EQ(gf_decryptType("ABCDE"), "") << "five characters are no type";
  EXPECT_EQ(gf_decryptAirline("DLH"), "DLH") << "an unscrambled airline is kept";
  for (const char* bad : {"AB", "ABCDE", "ABCDEFG", "ZZZZZZ", "12345g"}) {
    try {
      gf_decryptAirline(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("decrypt airl \"") + bad + "\" error");
    }
  }
}

// ---- reading ----

TEST_F(DbaseTest, ReadsEverySection) {
  read(kRequired + R"~(
<similar_types><similar types="SCR(A320),SCR(A319)"/><similar types=" SCR(B738) , SCR(A320) "/></similar_types>
<publishers><pub names="Beta Scenery"/><pub names="Alpha,alphasim"/><pub names="Beta Scenery"/></publishers>
<wingspans><wingspan type="SCR(A320)" meters="35.8"/><wingspan type="SCR(A320)" meters="50"/><wingspan type="SCR(XXXX)" meters="10"/></wingspans>
<thirdparties20><thirdpartie20 pub="Beta Scenery" arpts="EHAM80,EGLL12"/></thirdparties20>
<thirdparties24><thirdpartie24 pub="Beta Scenery" arpts="EHAM82"/></thirdparties24>
<dbase><db reg="SCRR(D-AIZA)" airl="SCR6(DLH)" type="SCR(A320)" opr="" cargo="0"/>
<db reg="SCRR(G-ABCD)" airl="SCR6(BAW)" type="SCR(B738)" opr="SCR6(BOX)" cargo="y"/>
<db reg="SCRR(G-ABCD)" airl="SCR6(DLH)"/>
<db reg="SCRR(N1)"/></dbase>)~");
  EXPECT_EQ(g_validModels.size(), 8u);
  EXPECT_TRUE(g_heavyModels.contains("B744"));
  EXPECT_EQ(g_icaoAirlines, (std::set<std::string>{"BAW", "DLH"}));
  EXPECT_EQ(g_simaddonAirports20, (std::set<std::string>{"EGLL", "KJFK"}));
  EXPECT_EQ(g_similarGroups, (std::vector<std::vector<std::string>>{{"A319", "A320"}, {"A320", "B738"}}));
  EXPECT_EQ(g_publishers, (std::vector<std::vector<std::string>>{{"Alpha", "alphasim"}, {"Beta Scenery"}}));
  EXPECT_DOUBLE_EQ(g_halfWingspans.at("A320"), 35.8 * kHalfMetresToNm);
  EXPECT_NEAR(g_halfWingspans.at("A320"), 0.009665226781857451, 1e-17);
  EXPECT_DOUBLE_EQ(g_maxHalfWingspan, 50 * kHalfMetresToNm) << "the maximum sees the skipped second value";
  ASSERT_EQ(g_thirdParties20.size(), 1u);
  EXPECT_EQ(g_thirdParties20[0].arpts, (std::vector<std::string>{"EHAM80", "EGLL12"}));
  EXPECT_EQ(g_thirdParties24[0].pub, "Beta Scenery");
  ASSERT_EQ(g_dbaseRecords.size(), 3u);
  const RegInfo& g = g_dbaseRecords.at("G-ABCD");
  EXPECT_EQ(g.airline, "BAW");
  EXPECT_EQ(g.type, "B738");
  EXPECT_EQ(g.operatorCode, "BOX");
  EXPECT_TRUE(g.cargo);
  EXPECT_FALSE(g_dbaseRecords.at("D-AIZA").cargo);
  EXPECT_EQ(g_dbaseRecords.at("N1").airline, "");
  const auto log = logText();
  EXPECT_NE(log.find(marked("regcode G-ABCD already exists")), std::string::npos);
  EXPECT_NE(log.find(marked("wingspan model XXXX is no valid model, skipped")), std::string::npos);
  EXPECT_NE(log.find("3 dbase records read"), std::string::npos);
}

TEST_F(DbaseTest, ListsAreTrimmedAndKeepInnerEmptyParts) {
  std::string text = kRequired;
  text.replace(text.find("<aircrafts>"), text.find("</aircrafts>") - text.find("<aircrafts>"),
               R"~(<aircrafts><aircraft types=" SCR(A320) , SCR(A319) ,,"/><aircraft types="SCR(A319),SCR(B744)"/>)~");
  read(text);
  EXPECT_EQ(g_validModels, (std::set<std::string>{"", "A319", "A320", "B744"}));
}

TEST_F(DbaseTest, RequiredSectionsMustHoldCodes) {
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  std::string noSimaddons = kRequired;
  noSimaddons.erase(noSimaddons.find("<simaddons20>"));
  std::string emptyHeavy = kRequired;
  const std::string heavy = "<hvy types=\"SCR(B744),SCR(A320)\"/>";
  emptyHeavy.replace(emptyHeavy.find(heavy), heavy.size(), "<hvy/>");
  const Row rows[] = {
      {"common root", "<root>" + kRequired.substr(kRequired.find("<aircrafts>")) + "</root>",
       "61: In an xml file section aircrafts aircraft types is empty "},
      {"no simaddons20", noSimaddons, "61: In an xml file section simaddons20 simaddon20 arpts is empty "},
      {"empty heavy", emptyHeavy, "61: In an xml file section heavy hvy types is empty "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      read(row.text);
      ADD_FAILURE() << "read";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST_F(DbaseTest, AFailedReadChangesNoTable) {
  read(kRequired + R"~(<similar_types><similar types="SCR(A320),SCR(A319)"/></similar_types>
<dbase><db reg="SCRR(D-AIZA)" airl="SCR6(DLH)"/></dbase>)~");
  writeFile("input/temp2.xml", "<aircrafts><aircraft types=\"");
  try {
    gf_readDbaseFile(at("input/temp2.xml"));
    ADD_FAILURE() << "read";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("60: \"" + at("input/temp2.xml").string() + "\" not read because of ", 0),
              0u);
  }
  EXPECT_THROW(read("<root/>"), UserErrorException);
  EXPECT_EQ(g_similarGroups.size(), 1u);
  EXPECT_EQ(g_dbaseRecords.size(), 1u);
  EXPECT_EQ(g_validModels.size(), 8u);
}

TEST_F(DbaseTest, BadDownloadedRecordsCostOnlyThemselves) {
  read(kRequired + R"~(<dbase>
<db reg="SCRR(D-AIZA)" airl="ABCDE" type="SCR(A320)"/>
<db reg="SCRR(D-AIZB)" airl="DLH" type="X"/>
<db reg="SCRR(D-AIZC)" airl="SCR6(DLH)" opr="TOOLONGOPR"/>
<db reg="SCRR(D-AIZD)" airl="SCR6(DLH)"/></dbase>)~");
  EXPECT_FALSE(g_dbaseRecords.contains("D-AIZA"));
  EXPECT_FALSE(g_dbaseRecords.contains("D-AIZC"));
  EXPECT_EQ(g_dbaseRecords.at("D-AIZB").airline, "DLH");
  EXPECT_EQ(g_dbaseRecords.at("D-AIZB").type, "") << "a one-character stored type is no type";
  EXPECT_TRUE(g_dbaseRecords.contains("D-AIZD"));
  const auto log = logText();
  EXPECT_NE(log.find(marked("Unencrypted airline DLH in decrypt airl?")), std::string::npos);
  EXPECT_NE(log.find(marked("regcode D-AIZA skipped: decrypt airl \"ABCDE\" error")), std::string::npos);
}

TEST_F(DbaseTest, UnusablePublisherNamesAreDropped) {
  read(kRequired + R"~(<publishers><pub names=",Foo"/><pub names="Foo,,Bar"/><pub names="../x,Good"/>
<pub names="Fine,a/b,c\d,e:f"/></publishers>
<thirdparties24><thirdpartie24 pub="../../etc" arpts="EGLL5"/><thirdpartie24 pub="Fine" arpts="EGLL5"/></thirdparties24>)~");
  EXPECT_EQ(g_publishers, (std::vector<std::vector<std::string>>{{"Fine"}, {"Foo", "Bar"}}));
  ASSERT_EQ(g_thirdParties24.size(), 1u);
  EXPECT_EQ(g_thirdParties24[0].pub, "Fine");
}

TEST_F(DbaseTest, CategoryAveragesNeverBecomeNaN) {
  read(kRequired + R"~(<wingspans><wingspan type="SCR(A320)" meters="30"/><wingspan type="SCR(B744)" meters="60"/>
<wingspan type="SCR(C172)" meters="11"/></wingspans>)~");
  // A320 counts as large (large before heavy); B744 heavy; C172 other. No buzjet, rotorcraft or fighter.
  EXPECT_DOUBLE_EQ(g_avgHalfWingspans[kCategoryLarge], 30 * kHalfMetresToNm);
  EXPECT_DOUBLE_EQ(g_avgHalfWingspans[kCategoryHeavy], 60 * kHalfMetresToNm);
  for (const auto category : {kCategoryBuzjet, kCategoryRotorcraft, kCategoryHighPerformance}) {
    EXPECT_FALSE(std::isnan(g_avgHalfWingspans[static_cast<std::size_t>(category)]));
    EXPECT_DOUBLE_EQ(g_avgHalfWingspans[static_cast<std::size_t>(category)], (30 + 60 + 11) / 3.0 * kHalfMetresToNm);
  }
  EXPECT_TRUE(logHas(marked("no wingspan for category 1")));
  EXPECT_DOUBLE_EQ(gf_halfWingspanNm("A320"), 30 * kHalfMetresToNm);
  EXPECT_DOUBLE_EQ(gf_halfWingspanNm("A319"), 30 * kHalfMetresToNm) << "large average";
  EXPECT_FALSE(std::isnan(gf_halfWingspanNm("GLF6")));
  EXPECT_FALSE(std::isnan(gf_halfWingspanNm("ZZZZ")));
}

TEST_F(DbaseTest, WithoutWingspansTheAveragesStayZero) {
  read(kRequired);
  for (double avg : g_avgHalfWingspans) EXPECT_EQ(avg, 0.0);
  EXPECT_EQ(gf_halfWingspanNm("A320"), 0.0);
}

// ---- lookups ----

TEST_F(DbaseTest, CategoriesAndValidity) {
  read(kRequired);
  struct Row {
    const char* type;
    ModelCategory category;
    bool valid;
  };
  const Row rows[] = {
      {"A320", kCategoryLarge, true},  // large and heavy: large wins
      {"B744", kCategoryHeavy, true},      {"GLF6", kCategoryBuzjet, true},
      {"EC35", kCategoryRotorcraft, true}, {"F16", kCategoryHighPerformance, true},
      {"C172", kCategoryOther, true},      {"ZZZZ", kCategoryOther, false},
      {"", kCategoryOther, false},         {"a320", kCategoryOther, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(gf_modelCategory(row.type), row.category) << row.type;
    EXPECT_EQ(gf_isValidModel(row.type), row.valid) << row.type;
  }
  EXPECT_TRUE(gf_isIcaoAirline("DLH"));
  EXPECT_FALSE(gf_isIcaoAirline("BOX"));
  EXPECT_FALSE(gf_isIcaoAirline(""));
}

TEST_F(DbaseTest, RegistrationsAreFoundThroughTheirVariants) {
  struct VariantRow {
    const char* reg;
    std::vector<std::string> variants;
  };
  const VariantRow variantRows[] = {
      {"GABCD", {"GABCD", "GA-BCD", "G-ABCD"}},
      {"N123AB", {"N123AB"}},
      {"D-ABCD", {"D-ABCD"}},
      {"JA01", {"JA01"}},
      {"", {""}},
  };
  for (const auto& row : variantRows) EXPECT_EQ(gf_regVariants(row.reg), row.variants) << row.reg;

  read(kRequired + R"~(<dbase><db reg="SCRR(G-ABCD)" airl="SCR6(BAW)" type="SCR(B738)" opr="SCR6(BOX)"/>
<db reg="SCRR(HB-JNA)" airl="SCR6(DLH)"/></dbase>)~");
  EXPECT_EQ(gf_operatorOfReg("GABCD"), "BOX");
  EXPECT_EQ(gf_airlineOfReg("G-ABCD"), "BAW");
  EXPECT_EQ(gf_typeOfReg("GABCD"), "B738");
  EXPECT_EQ(gf_airlineOfReg("HBJNA"), "DLH") << "second variant";
  EXPECT_EQ(gf_typeOfReg("HBJNA"), "");
  EXPECT_EQ(gf_airlineOfReg("XXXXX"), "");
  EXPECT_EQ(gf_airlineOfReg(""), "");
  std::optional<RegInfo> info;
  EXPECT_FALSE(gf_findRegRecord(info, "GABCD"));
  EXPECT_FALSE(info.has_value());
  EXPECT_TRUE(gf_findRegRecord(info, "G-ABCD"));
  EXPECT_EQ(info->operatorCode, "BOX");
  // The record lookup tries the same variants in the same order as the field lookups.
  for (const char* reg : {"GABCD", "G-ABCD", "HBJNA", "HB-JNA", "XXXXX", "", "GAB", "NABCD", "G-ABC-D"}) {
    const RegInfo* found = gf_findRegInfo(reg);
    EXPECT_EQ(found != nullptr ? found->airline : std::string(), gf_airlineOfReg(reg)) << reg;
  }
  EXPECT_EQ(gf_findRegInfo("HBJNA"), &g_dbaseRecords.at("HB-JNA"));
}

TEST_F(DbaseTest, SimilarModelsJoinGroupsWithInstalledLiveries) {
  read(kRequired + R"~(<similar_types><similar types="SCR(A320),SCR(A319),SCR(B738)"/>
<similar types="SCR(A320),SCR(C172)"/><similar types="SCR(GLF6),SCR(EC35),SCR(F16)"/></similar_types>)~");
  auto& fakes = test::gf_fakeNeighbours();
  fakes.typesWithLiveries = {"A320", "A319", "B738", "C172", "EC35"};
  fakes.airlineTypes = {{"DLH", {"A319"}}, {"BAW", {"A320", "A319"}}};
  fakes.airlinePrefixes = {"DLH", "BAW", "KLM"};
  g_randomKey.assign(false);
  gf_buildSimilarModels();
  // "A320,A319,B738" sorts before "A320,C172": A320 keeps the list of its first group.
  EXPECT_EQ(g_similarModels.at("A320"), (TypeList{"A319", "B738"}));
  EXPECT_EQ(g_similarModels.at("A319"), (TypeList{"A320", "B738"}));
  EXPECT_EQ(g_similarModels.at("C172"), (TypeList{"A320"}));
  EXPECT_EQ(g_similarModels.at("GLF6"), (TypeList{"EC35"})) << "only members with liveries";
  EXPECT_FALSE(g_similarModels.contains("EC35")) << "its group has no other member with liveries";
  EXPECT_TRUE(logHas("6 similar model definitions"));
  EXPECT_EQ(gf_similarModelsOfAirline("DLH", "A320"), (TypeList{"A319"}));
  EXPECT_EQ(gf_similarModelsOfAirline("DLH", "A319"), TypeList{}) << "the airline has that type itself";
  EXPECT_EQ(gf_similarModelsOfAirline("BAW", "B738"), (TypeList{"A319", "A320"}));
  EXPECT_FALSE(g_airlineSimilarModels.contains("KLM"));
  EXPECT_EQ(gf_substituteModels("A320"), (TypeList{"A319", "B738"}));
}

TEST_F(DbaseTest, SubstitutesFallBackToTheCategoryLists) {
  read(kRequired);
  test::gf_fakeNeighbours().categoryModels = {TypeList{"C150", "C172"}, TypeList{}, TypeList{"EC35"}};
  g_randomKey.assign(false);
  EXPECT_EQ(gf_substituteModels("ZZZZ"), (TypeList{"C150"})) << "category 0, first entry without RANDOM";
  EXPECT_EQ(gf_substituteModels("GLF6"), TypeList{}) << "empty buzjet list";
  EXPECT_EQ(gf_substituteModels("EC35"), (TypeList{"EC35"}));
  EXPECT_EQ(gf_substituteModels("B744"), TypeList{}) << "heavy";
  test::gf_fakeNeighbours().categoryModels[0] = TypeList{""};
  EXPECT_EQ(gf_substituteModels("ZZZZ"), TypeList{}) << "an empty pick";

  g_similarModels = {{"A320", TypeList{"A318", "A319", "A321", "B738"}}};
  g_randomKey.assign(true);
  gf_seedThreadRandom(3);
  TypeList shuffled = gf_substituteModels("A320");
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (TypeList{"A318", "A319", "A321", "B738"}));
}

TEST_F(DbaseTest, PublisherNamesMatchAsPlainTextIgnoringCase) {
  read(kRequired +
       R"~(<publishers><pub names="Alpha,alphasim"/><pub names="Beta (Scenery)"/><pub names="a.c"/></publishers>)~");
  struct Row {
    const char* text;
    const char* publisher;
  };
  const Row rows[] = {
      {"/Community/ALPHA-egll/scenery/x.bgl", "Alpha"},
      {"alphasim studios", "Alpha"},
      {"beta (scenery) ltd", "Beta (Scenery)"},
      {"abc", "unknown"},  // "a.c" is no pattern
      {"A.C airports", "a.c"},
      {"", "unknown"},
      {"Gamma", "unknown"},
  };
  for (const auto& row : rows) EXPECT_EQ(gf_publisherOf(row.text), row.publisher) << row.text;
  EXPECT_TRUE(gf_containsIgnoringCase("anything", ""));
  EXPECT_TRUE(gf_containsIgnoringCase(std::string(100000, 'a') + "(x", "A(X"));
  EXPECT_FALSE(gf_containsIgnoringCase("short", "shorter"));
}

TEST_F(DbaseTest, PublisherAirportEntriesBelongByTheirCode) {
  struct Row {
    const char* entry;
    const char* icao;
    bool belongs;
    int count;
    bool logged;
  };
  const Row rows[] = {
      {"EGLL2", "EGLL", true, 2, false},   {"EHAM80", "EHAM", true, 80, false},
      {"EGLL", "EGLL", true, -1, true},    {"EGLL99999999999", "EGLL", true, -1, true},
      {"EGLL2", "EGL", false, -1, false},  {"EGLLX7", "EGLL", false, -1, false},
      {"KJFK3", "EGLL", false, -1, false}, {"EGL", "EGLL", false, -1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    int count = -1;
    const auto before = logLines().size();
    EXPECT_EQ(matchArptEntry("Beta", row.icao, count)(row.entry), row.belongs);
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(logLines().size() > before, row.logged);
  }
  EXPECT_TRUE(logHas(marked("Beta EGLL EGLL invalid stoi argument")));
  EXPECT_TRUE(logHas(marked("Beta EGLL EGLL99999999999 stoi argument out of range")));
}

}  // namespace
}  // namespace kvt
