/*
 * Checks how settings travel between memory and the parameters file. Tests write a file, or leave
 * it missing or damaged, read it through the stored parameter lists, and then compare the values
 * in memory, the file as rewritten, the log and the calls to the controls. Reading also repairs:
 * absent keys are appended, unreadable numbers replaced, and a damaged file is put aside before a
 * new one is written. Later tests save single keys and cover the meta block of other documents.
 * Assigning a value changes memory only; it reaches the file through a save.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/day_slot.h"
#include "core/settings_load.h"
#include "core/settings_store.h"
#include "tests/core/settings_fixture.h"
#include "tests/support/recording_controls.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test::SettingsTest;

TEST_F(SettingsTest, MissingFileIsCreatedWithDefaults) {
  // Put in memory only, to show that reading a missing file resets the folder keys too.
  g_lfolders[2].assign("/stale/from/an/earlier/run");
  gf_readParameters(gf_storedParameterLists());
  // 51 lines: an empty one, the heading, the not-found line, 45 keys at 3 to 47, the saved line,
  // the banner and an empty one.
  Lines lines = m_log.lines();
  // The heading starts with a line end and the closing banner ends with one: empty lines.
  ASSERT_EQ(lines.size(), 1u + 1u + 1u + 45u + 1u + 1u + 1u);
  EXPECT_EQ(lines[0], "");
  // 34 stars, 12 characters and 34 stars: as wide as the closing banner of 80.
  EXPECT_EQ(lines[1], std::string(34, '*') + " parameters " + std::string(34, '*'));
  EXPECT_EQ(lines[2], gf_parametersPath().string() + " not found, default values taken:");
  EXPECT_EQ(lines[3], "RANDOM=true");
  EXPECT_EQ(lines[4], "AEROWINX=false");
  EXPECT_EQ(lines[47], "BLOCK_CALLSIGN=");
  EXPECT_EQ(lines[48], "\"" + gf_parametersPath().string() + "\" saved");
  EXPECT_EQ(lines[49], std::string(80, '*'));
  EXPECT_EQ(lines[50], "");

  auto stored = storedParameters();
  // The lfolder keys are left out while they are empty, so the file holds fewer keys than the
  // lists.
  ASSERT_EQ(stored.size(), 45u);
  EXPECT_EQ(stored.front(), std::make_pair(std::string("RANDOM"), std::string("true")));
  EXPECT_EQ(stored.back(), std::make_pair(std::string("BLOCK_CALLSIGN"), std::string("")));
  EXPECT_EQ(stored[25].first, "CUSTOM_PARKING_PERCENTAGE");
  for (const auto& [name, value] : stored) EXPECT_EQ(name.find("lfolder"), std::string::npos);
  // The local variable hides the fixture's method of the same name, hence this.
  EXPECT_EQ(this->stored("LATERAL_RANGE"), "40");
  EXPECT_EQ(this->stored("MAX_LIVE"), "-1");
  EXPECT_EQ(this->stored("PORT_NUMBER"), "10747");
  EXPECT_EQ(g_lfolders[2].value(), "");  // no stale folder survives a missing file
  std::string text = test::gf_readFile(gf_parametersPath());
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"RANDOM\" value=\"true\" />", 0), 0u);
}

TEST_F(SettingsTest, BoolAndIntValuesAreReadAndClamped) {
  // "True", "t", "yes" and "1" count as true; "0", "false", "no", an empty text and a missing
  // value attribute as false. Only a key that is absent altogether, here g_msfs2020, takes its
  // default.
  writeParameters({{"RANDOM", "True"},
                   {"AEROWINX", "t"},
                   {"WEEK", "yes"},
                   {"PARK_FAKE", "1"},
                   {"LOG", "0"},
                   {"SCAN_AIRPORTS", "false"},
                   {"SCAN_LIVERIES", "no"},
                   {"LIGHT_AIRCRAFT", ""},
                   {"HELICOPTERS", nullptr},
                   {"MAIN_WINDOW_X", " 42"},
                   {"MAIN_WINDOW_Y", "+42"},
                   {"LAST_EPOCH_TIME", "0x2A"},
                   {"LATERAL_RANGE", "7 "},
                   {"MAX_LIVE", "99999999999"},
                   {"CUSTOM_MAX_PARK", "-99999999999"},
                   {"AIRPORT_RANGE", "25"},
                   {"AIRPORT_HEIGHT", "1"},
                   {"MATCHING_DEPTH", "7"}});
  gf_readAllParameters();
  const std::pair<BoolParameter*, bool> bools[] = {
      {&g_randomKey, true},    {&g_aerowinx, true},      {&g_week, true},          {&g_parkFake, true},
      {&g_logKey, false},      {&g_scanAirports, false}, {&g_scanLiveries, false}, {&g_lightAircraft, false},
      {&g_helicopters, false}, {&g_msfs2020, true},  // missing: default
  };
  for (const auto& [key, value] : bools) EXPECT_EQ(key->value(), value) << key->name;
  // Blanks around a number, a plus sign and hex are accepted: 0x2A is 42. Readable numbers outside
  // the limits are clamped, not replaced by the default: 99999999999 gives 300 for MAX_LIVE, and a
  // height of 1 gives 2000.
  const std::pair<IntParameter*, int> ints[] = {
      {&g_mainWindowX, 42},   {&g_mainWindowY, 42},
      {&g_lastEpochTime, 42}, {&g_lateralRange, 7},
      {&g_maxLive, 300},      {&g_customMaxPark, -1},
      {&g_airportRange, 25},  {&g_airportHeight, 2000},
      {&g_matchingDepth, 4},  {&g_autoRangeAboveHeight, 40000},
  };
  for (const auto& [key, value] : ints) EXPECT_EQ(key->value(), value) << key->name;
  EXPECT_DOUBLE_EQ(g_lateralRangeNm.load(), 7.0);
  // 7 NM times 1852: reading a key updates the values derived from it as well.
  EXPECT_EQ(g_lateralRangeMetres.load(), 12964);
}

TEST_F(SettingsTest, UnreadableNumbersTakeTheDefaultAndAreRepaired) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no value attribute
    std::string taken;
  };
  // "4O" ends in a letter O. A port is read more strictly than the other numbers: " 12000" with
  // its leading blank is refused, while MAIN_WINDOW_X accepts " 42".
  const Case cases[] = {
      {"MAX_LIVE", "abc", "-1"},          {"LATERAL_RANGE", "4O", "40"},        {"AIRPORT_RANGE", "", "20"},
      {"MATCHING_DEPTH", "3x", "4"},      {"AIRPORT_HEIGHT", "+", "18000"},     {"CUSTOM_MAX_PARK", "0x", "-1"},
      {"MAIN_WINDOW_X", nullptr, "400"},  {"PORT_NUMBER", "10747abc", "10747"}, {"PORT_NUMBER", "abc", "10747"},
      {"PORT_NUMBER", "", "10747"},       {"PORT_NUMBER", "0", "10747"},        {"PORT_NUMBER", "65536", "10747"},
      {"PORT_NUMBER", " 12000", "10747"}, {"PORT_NUMBER", nullptr, "10747"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.stored ? c.stored : "(none)"));
    gf_resetAllParametersToDefaults();
    // MAX_FIT stands after the bad entry, to show that one unreadable value does not end the
    // reading of the rest.
    writeParameters({{c.name, c.stored}, {"MAX_FIT", "12"}});
    // The log grows from case to case; only lines added after this count are searched, so an
    // earlier case's warning cannot satisfy a later one.
    const std::size_t before = m_log.lines().size();
    gf_readParameters(gf_storedParameterLists());
    EXPECT_EQ(stored(c.name), c.taken) << "the file is repaired";
    EXPECT_EQ(g_maxFit.value(), 12) << "the other keys are read as stored";
    const Lines lines = m_log.lines();
    const std::string warning =
        c.stored ? fmt::format("===> {} stored as \"{}\" is unreadable, default {} taken", c.name, c.stored, c.taken)
                 : fmt::format("===> {} is stored without a value, default {} taken", c.name, c.taken);
    EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), warning), lines.end());
  }
  // What the settings hold is what the server is opened with.
  EXPECT_EQ(g_portNumber.value(), "10747");
  EXPECT_EQ(g_mainWindowX.value(), 400);
  // Hex digits and the x may be of either case: 0X1f is 31.
  writeParameters({{"PORT_NUMBER", "12000"}, {"MAX_LIVE", "0X1f"}});
  gf_readParameters(gf_storedParameterLists());
  EXPECT_EQ(g_portNumber.value(), "12000");
  EXPECT_EQ(g_maxLive.value(), 31);
  EXPECT_EQ(stored("MAX_LIVE"), "0X1f") << "a readable value is kept as it was written";
}

TEST_F(SettingsTest, StoredNumberGrammar) {
  // A number too big for 64 bits gives 2 to the power of 40 instead of nothing, still far above an
  // int, so a key's limits can clamp it. A sign must touch its digits, and whatever follows the
  // number, trailing blanks apart, makes the text unreadable.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"42", 42},
      {" 42", 42},
      {"42 ", 42},
      {"+42", 42},
      {"-42", -42},
      {"0x2A", 42},
      {"0X2a", 42},
      {"-0x2A", -42},
      {"007", 7},
      {"0", 0},
      {"99999999999999999999", std::int64_t{1} << 40},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"4O", std::nullopt},
      {"10747abc", std::nullopt},
      {"0x", std::nullopt},
      {"- 4", std::nullopt},
      {"4 2", std::nullopt},
      {"4.5", std::nullopt},
      {"++4", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(gf_storedInteger(text), value) << text;
  // Only 1 to 65535 in plain digits is a port. "010747" is refused, though the integer reader
  // above takes "007" as 7.
  const std::pair<const char*, std::optional<std::uint16_t>> ports[] = {
      {"10747", 10747},        {"1", 1},
      {"65535", 65535},        {"0", std::nullopt},
      {"65536", std::nullopt}, {"010747", std::nullopt},
      {"", std::nullopt},      {"http", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& [text, port] : ports) EXPECT_EQ(gf_portNumberOf(text), port) << text;
}

TEST_F(SettingsTest, MissingKeysAreAppendedAndFoldersTidied) {
  writeParameters({{"LOG", "false"},
                   {"lfolder0", "/liveries/a"},
                   {"lfolder3", ""},
                   {"BLOCK_CALLSIGN", "DLH1"},
                   {"DESTINATION", "EDDF"}});
  // Must exist before the read, which is when the controls are told their values.
  test::RecordingControls controls;
  gf_readParameters(gf_storedParameterLists());
  const Lines shownControls = controls.calls();

  auto stored = storedParameters();
  // Keys already in the file keep their place and order; the missing ones are added behind them.
  // An lfolder key stored with an empty value is removed from the file.
  ASSERT_EQ(stored.size(), 45u + 1u);  // the defaults, plus lfolder0; lfolder3 is gone
  EXPECT_EQ(stored[0].first, "LOG");
  EXPECT_EQ(stored[1], std::make_pair(std::string("lfolder0"), std::string("/liveries/a")));
  EXPECT_EQ(stored[2].first, "BLOCK_CALLSIGN");
  EXPECT_EQ(stored[3].first, "DESTINATION");
  EXPECT_EQ(stored[4].first, "RANDOM");  // missing keys follow, in list order
  EXPECT_EQ(this->stored("lfolder3"), "<missing>");
  EXPECT_EQ(g_lfolders[0].value(), "/liveries/a");
  EXPECT_EQ(g_blockCallsign.value(), "DLH1");
  EXPECT_EQ(g_destination.value(), "EDDF");

  Lines lines = m_log.lines();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("from \"" + gf_parametersPath().string() + "\""));
  EXPECT_TRUE(has("lfolder0=/liveries/a"));
  // A folder key that is empty and not in the file is not logged at all.
  EXPECT_FALSE(has("lfolder1="));
  EXPECT_TRUE(has("Parameter lfolder3 removed"));
  EXPECT_TRUE(has("LOG=false"));

  // The controls show the values once read: check boxes, integer edits and BLOCK_CALLSIGN;
  // DESTINATION is read among the plain texts and not shown here.
  auto shown = [&](const std::string& s) {
    return std::find(shownControls.begin(), shownControls.end(), s) != shownControls.end();
  };
  EXPECT_TRUE(shown("LOG off"));
  EXPECT_TRUE(shown("LATERAL_RANGE 40"));
  EXPECT_TRUE(shown("BLOCK_CALLSIGN 'DLH1'"));
  // 24 check boxes, 8 integer edits and 1 text edit. The exact total proves that nothing else,
  // such as DESTINATION, was shown.
  EXPECT_EQ(shownControls.size(), 24u + 8u + 1u);
}

TEST_F(SettingsTest, SavingSingleKeys) {
  // Into a missing file: a file with that one key.
  g_week.assign(true);
  // A single save does not fill in the other keys; that is done only when the lists are read.
  g_week.save();
  EXPECT_EQ(storedParameters(), (std::vector<std::pair<std::string, std::string>>{{"WEEK", "true"}}));
  // A key not in the file is appended, one that is there is changed.
  g_maxLive.setValue(500);
  g_blockCallsign.set("BAW12");
  g_week.assign(false);
  g_week.save();
  EXPECT_EQ(storedParameters(), (std::vector<std::pair<std::string, std::string>>{
                                    {"WEEK", "false"}, {"MAX_LIVE", "300"}, {"BLOCK_CALLSIGN", "BAW12"}}));
  // An element without a value attribute gets one: the saved value is there at the next start.
  writeParameters({{"PORT_NUMBER", nullptr}});
  g_portNumber.set("12000");
  EXPECT_EQ(stored("PORT_NUMBER"), "12000");
  EXPECT_EQ(g_portNumber.value(), "12000");
  Lines lines = m_log.lines();
  // Each save logs the value as stored, in the order of the calls.
  EXPECT_EQ(lines[0], "WEEK=true");
  EXPECT_EQ(lines[1], "MAX_LIVE=300");
  EXPECT_EQ(lines[2], "BLOCK_CALLSIGN=BAW12");

  // Removing.
  writeParameters({{"AFG_AUTOMATIC", "true"}, {"LOG", "true"}});
  // The name alone identifies the entry, so a temporary parameter can remove a key that no list
  // holds. The result tells whether there was anything to remove, hence false the second time.
  EXPECT_TRUE(StringParameter("AFG_AUTOMATIC", "").remove());
  EXPECT_FALSE(StringParameter("AFG_AUTOMATIC", "").remove());
  EXPECT_EQ(storedParameters(), (std::vector<std::pair<std::string, std::string>>{{"LOG", "true"}}));
  EXPECT_EQ(m_log.lines().back(), "Parameter AFG_AUTOMATIC removed");
  fs::remove(gf_parametersPath());
  // Removing from a missing file reports false and must not create the file.
  EXPECT_FALSE(StringParameter("LOG", "").remove());
  EXPECT_FALSE(fs::exists(gf_parametersPath()));
}

TEST_F(SettingsTest, SavedValuesReadBackAtTheNextStart) {
  // Creates the file with all defaults, so that the saves below change or append entries in a full
  // file.
  gf_readParameters(gf_storedParameterLists());
  g_aerowinx.assign(true);
  g_aerowinx.save();
  g_customMaxPark.setValue(-7);  // clamped to -1 before it is stored
  g_airportHeight.setValue(30000);
  // The ampersand and angle brackets have to be escaped in XML, and the two-byte UTF-8 letter
  // kept; all must come back unchanged.
  g_msfs2024InstallPath.set("/games/Z\xC3\xBCrich & <sim>");
  g_lfolders[4].set("/liveries/four");
  // Wipes the values from memory, so that what is checked below can only come from the file.
  gf_resetAllParametersToDefaults();
  gf_readParameters(gf_storedParameterLists());
  EXPECT_TRUE(g_aerowinx.value());
  EXPECT_EQ(g_customMaxPark.value(), -1);
  EXPECT_EQ(g_airportHeight.value(), 30000);
  EXPECT_EQ(g_msfs2024InstallPath.value(), "/games/Z\xC3\xBCrich & <sim>");
  EXPECT_EQ(g_lfolders[4].value(), "/liveries/four");
  // The 45 keys written by default, plus lfolder4, which is stored now that it has a value.
  EXPECT_EQ(storedParameters().size(), 46u);
}

TEST_F(SettingsTest, LockedLoadForOtherReaders) {
  pugi::xml_document doc;
  EXPECT_FALSE(gf_loadParameters(doc));
  writeParameters({{"MAIN_WINDOW_X", "123"}});
  ASSERT_TRUE(gf_loadParameters(doc));
  // read returns whether the document has the key; when it has not, as for MAIN_WINDOW_Y, the
  // value stays at its default.
  EXPECT_TRUE(g_mainWindowX.read(doc, false));
  EXPECT_EQ(g_mainWindowX.value(), 123);
  EXPECT_FALSE(g_mainWindowY.read(doc, false));
  EXPECT_EQ(g_mainWindowY.value(), 20);
  EXPECT_TRUE(m_log.lines().empty());  // read without the log flag
}

std::string lf_repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(SettingsTest, DamagedFilesAreKeptAsideNeverOverwritten) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Well-formed XML with another root element counts as damaged too. The binary text is given its
  // length of 10, since it starts with a zero byte at which a plain C string would end.
  const Case cases[] = {
      {"not xml", "<parameters><parameter name=\"LOG\" value=\"false\">"},
      {"other root", "<settings><parameter name=\"LOG\" value=\"false\"/></settings>"},
      {"binary", std::string("\0\x01\x02garbage", 10)},
      // Rewriting it would indent every level once more: a size that grows with the square of the depth.
      {"deeply nested", "<parameters>" + lf_repeat("<x>", 3000) + lf_repeat("</x>", 3000) + "</parameters>"},
  };
  for (const Case& c : cases) {
    // Also removes the copies kept by the case before, so that the names start again at ".bad".
    for (const auto& entry : fs::directory_iterator(m_data.path())) fs::remove(entry.path());
    gf_resetAllParametersToDefaults();
    // At start-up: kept aside, defaults written, a marked line.
    test::gf_writeBytes(gf_parametersPath(), c.content);
    gf_readParameters(gf_storedParameterLists());
    fs::path kept = gf_parametersPath();
    kept += ".bad";
    // The kept file must be the damaged one byte for byte, so that its settings can still be
    // recovered by hand.
    EXPECT_EQ(test::gf_readFile(kept), c.content) << c.name;
    EXPECT_EQ(storedParameters().size(), 45u) << c.name;
    Lines lines = m_log.lines();
    auto marked = std::find(lines.begin(), lines.end(),
                            "===> " + gf_parametersPath().string() + " is damaged, kept as " + kept.string());
    EXPECT_NE(marked, lines.end()) << c.name;

    // On a single save: kept aside under the next free name, and every key written, not one.
    g_msfsInstallPath.assign("/sim/path");
    test::gf_writeBytes(gf_parametersPath(), c.content);
    // Saving this one key runs into the damaged file. ".bad" is taken by the start-up copy, so
    // this one becomes ".bad2".
    g_lateralRange.setValue(55);
    fs::path kept2 = gf_parametersPath();
    kept2 += ".bad2";
    EXPECT_EQ(test::gf_readFile(kept2), c.content) << c.name;
    EXPECT_EQ(storedParameters().size(), 45u) << c.name;
    EXPECT_EQ(stored("LATERAL_RANGE"), "55") << c.name;
    EXPECT_EQ(stored("MSFS_INSTALL_PATH"), "/sim/path") << c.name;
  }
}

TEST_F(SettingsTest, MetaBlock) {
  // A fixed time, 10:11:12 UTC on Feb 17, 2025, makes the date in the block predictable; it lies
  // hours from midnight, so a local zone a few hours off gives the same day.
  gf_setClock([] { return std::int64_t{1739787072}; });
  g_msfs2020.assign(false);
  pugi::xml_document doc;
  ASSERT_TRUE(gf_writeMeta(doc));
  doc.append_child("parkpositions");
  std::vector<std::pair<std::string, std::string>> entries;
  for (pugi::xml_node info : doc.child("meta").children("info")) {
    entries.emplace_back(info.attribute("name").value(), info.attribute("value").value());
  }
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"author", "Kestrove"},
                                                                       {"version", "10.7.1"},
                                                                       {"date", "Feb 17, 2025"},
                                                                       {"copyright", g_metaCopyright.value()},
                                                                       {"MSFS", "2024"}}));
  // The check also takes over the date it finds, as the next line shows.
  EXPECT_TRUE(gf_checkMeta(doc));
  EXPECT_EQ(g_metaDate.value(), "Feb 17, 2025");
  // An empty node cannot take children, so writing reports failure.
  EXPECT_FALSE(gf_writeMeta(pugi::xml_node()));

  pugi::xml_document onlyThree;
  ASSERT_TRUE(onlyThree.load_string(
      R"(<meta><info name="author" value="a"/><info name="date" value="d"/><info name="version" value="v"/></meta><x/>)"));
  EXPECT_TRUE(gf_checkMeta(onlyThree));
  pugi::xml_document noDate;
  ASSERT_TRUE(noDate.load_string(R"(<meta><info name="author" value="a"/><info name="version" value="v"/></meta>)"));
  EXPECT_FALSE(gf_checkMeta(noDate));
  // A failed check leaves no date behind, not even the one from an earlier document.
  EXPECT_EQ(g_metaDate.value(), "");
  EXPECT_EQ(m_log.lines().back(), "===> meta data incorrect?");
  pugi::xml_document nested;  // meta must be a top-level element
  ASSERT_TRUE(nested.load_string(
      R"(<x><meta><info name="author" value="a"/><info name="date" value="d"/><info name="version" value="v"/></meta></x>)"));
  EXPECT_FALSE(gf_checkMeta(nested));
  // The fixed clock serves the whole process and would otherwise reach later tests.
  gf_setClock({});

  EXPECT_EQ(gf_parameterXPath("LOG"), "/parameters/parameter[@name='LOG']");
  EXPECT_EQ(gf_metaInfoXPath("author"), "/meta/info[@name='author']");
  EXPECT_TRUE(gf_isFolderParameter("lfolder7"));
  EXPECT_FALSE(gf_isFolderParameter("LIG_AUTOMATIC"));
}

}  // namespace
}  // namespace kvt
