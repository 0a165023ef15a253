// The aircraft.cfg reader: key lines, headers, numbering, section collection, encodings, type.
#include <gtest/gtest.h>

#include <regex>

#include "liveries/aircraft_cfg.h"
#include "liveries/livery_type.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// Feeds small texts to the aircraft.cfg readers and compares values, return flags, report lines
// and log lines with tables of expected results. The tests climb from single key lines and
// headers, through the numbering check, to whole files given to gf_searchLiveriesInFile, and end
// with the type chosen for a file. Tests that look at reports or the log create a LiveryEnv,
// inside the loop where rows must not see each other's lines. The key reader test needs only the
// reference tables.
enum class Reader { Title, Texture, Type, Airline, Parking, AtcId, BaseContainer };

struct KeyRow {
  std::string line;
  Reader reader;
  std::string expected;  // output after the call, starting from "unchanged"
  // What the reader returned. The Type and BaseContainer readers return the text itself, so their
  // rows keep the true that is set before the call.
  bool flag;
};

TEST(AircraftCfgKeys, ReadersTakeValuesAsTheFormatSays) {
  test::fillLiveryRefdata();
  // 1 << 20 is 1,048,576 characters; a title of that length has to come back whole.
  const std::string longTitle(1 << 20, 'a');
  // Flag and output are separate answers: an empty or unclosed quoted title returns true yet
  // leaves the output alone, while "title =" returns false. A quoted value ends at its closing
  // quote and keeps inner blanks, as in "A B ", whereas an unquoted one keeps a trailing "; c".
  // Types are cut to four characters with a leading blank counted, so " a20n" becomes " A20".
  const std::vector<KeyRow> rows = {
      {"title = \"ACME A320 Sky\"", Reader::Title, "ACME A320 Sky", true},
      {"  Title=\"A B \" ; c", Reader::Title, "A B ", true},
      {"title=A B ; c", Reader::Title, "A B ; c", true},
      {"title = \"unclosed", Reader::Title, "unchanged", true},
      {"title = \"\"", Reader::Title, "unchanged", true},
      {"title =", Reader::Title, "unchanged", false},
      {"title =   \t", Reader::Title, "unchanged", false},
      {"ui_title = \"x\"", Reader::Title, "unchanged", false},
      {"titles = x", Reader::Title, "unchanged", false},
      {"title = \"" + longTitle + "\"", Reader::Title, longTitle, true},
      {"texture = \"\"", Reader::Texture, "unchanged", false},
      {"TEXTURE = BAW", Reader::Texture, "BAW", true},
      {"icao_type_designator = \"a20n \"", Reader::Type, "A20N", true},
      {"icao_type_designator = \" a20n\"", Reader::Type, " A20", true},
      {"icao_type_designator = B7378 // c", Reader::Type, "B737", true},
      {"icao_type_designator = ", Reader::Type, "", true},
      {"icao_airline = \"\"", Reader::Airline, "ZZZ", true},
      {"icao_airline = ZZZZ", Reader::Airline, "ZZZ", true},
      {"icao_airline = zzzz", Reader::Airline, "ZZZZ", true},
      {"icao_airline = \"dlh, baw\"", Reader::Airline, "DLH, BAW", true},
      {"// icao_airline = SKW", Reader::Airline, "unchanged", false},
      {"atc_id = \"D-ABC\"", Reader::AtcId, "D-ABC", true},
      {"atc_id = \"JA01\"", Reader::AtcId, "unchanged", false},
      {"ATC_ID=G-ABCD", Reader::AtcId, "G-ABCD", true},
      {"atc_id_enable = 0", Reader::AtcId, "unchanged", false},
      {"atc_parking_types = \"GATE\" ; \"ANY\" / \"RAMP\"", Reader::Parking, "GATE", true},
      {"base_container = \"..\\Asobo_A320_NEO\"", Reader::BaseContainer, "A20N", true},
      {"base_container = \"../FlyByWire_A320_NEO\"", Reader::BaseContainer, "A20N", true},
      {"base_container = \"..\\asobo_a320_neo\"", Reader::BaseContainer, "", true},
      {"base_container = ab", Reader::BaseContainer, "", true},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 60));
    // This marker tells an output the reader never touched from one it set to an empty text.
    std::string out = "unchanged";
    bool flag = true;
    switch (row.reader) {
      case Reader::Title: flag = gf_readTitle(row.line, out); break;
      case Reader::Texture: flag = gf_readTexture(row.line, out); break;
      // Only the capital spelling ZZZZ is shortened to ZZZ; zzzz comes back as ZZZZ. An empty
      // quoted airline also becomes ZZZ, and a list such as "dlh, baw" stays one text here.
      case Reader::Airline: flag = gf_readIcaoAirline(row.line, out); break;
      case Reader::Parking: flag = gf_readAtcParkingTypes(row.line, out); break;
      case Reader::AtcId: flag = gf_readAtcId(row.line, out); break;
      case Reader::Type: out = gf_readIcaoTypeDesignator(row.line); break;
      // Either slash is accepted before the container name, but its letter case counts: the
      // all-lower-case spelling of a known container gives an empty text, as does the short value
      // "ab".
      case Reader::BaseContainer: out = gf_readBaseContainerModel(row.line); break;
    }
    EXPECT_EQ(out, row.expected);
    EXPECT_EQ(flag, row.flag);
  }
}

// The hand-written matchers agree with the whole-line expressions they replace on ordinary lines.
TEST(AircraftCfgKeys, MatchersAgreeWithTheExpressions) {
  const std::vector<std::string> keys = {"title", "texture", "icao_airline", "atc_id", "atc_parking_types"};
  const std::vector<std::string> shapes = {
      "{} = v",    "{}=v",     "  {}  =  \"v w\"  ", "\t{}\t=\tv ; c", "{} =",     "{}= ",     "x{} = v",
      "{}s = v",   "{} : v",   "{}  = \"\"",         "{} == v",        " {} =v\t", "[{}] = v", "{} = v\r",
      "{} = a\rb", "// {} = v"};
  for (const std::string& key : keys) {
    // The value group must end in a non-blank character, so trailing blanks and a final CR fall
    // outside it. For "title == v" the first sign is the separator and the value is "= v".
    const std::regex re("\\s*(" + key + ")\\s*=\\s*(.*\\S)\\s*", std::regex::ECMAScript | std::regex::icase);
    for (const std::string& shape : shapes) {
      // Each key starts with a lower-case ASCII letter, so subtracting 32 gives its capital, as in
      // 't' (116) to 'T' (84). Both spellings must give the same value.
      for (const std::string& spelled : {key, std::string(1, static_cast<char>(key[0] - 32)) + key.substr(1)}) {
        std::string line = shape;
        line.replace(line.find("{}"), 2, spelled);
        std::smatch m;
        // The group cannot match an empty text, so "" here means only that the whole line did not
        // match.
        const std::string expected = std::regex_match(line, m, re) ? m[2].str() : "";
        EXPECT_EQ(std::string(gf_keyValue(line, key)), expected) << line;
      }
    }
  }
}

TEST(AircraftCfgHeaders, FltsimNumberOfALine) {
  // There are three outcomes: the digits as written ("00" stays "00"), "10000" for a line that
  // mentions a section without being a proper header, and "" for lines of no interest. The
  // malformed case depends on spelling: [fltsim.x] gives "10000" but [FltSim.x] gives "". A
  // comment sign in the first column also gives "", while two blanks before it give "10000".
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"[fltsim.0]", "0"},
      {"  [FLTSIM.12]  ", "12"},
      {"[FltSim.3]", "3"},
      {"[fltsim.00]", "00"},
      {"[fltsim.x]", "10000"},
      {"[fltsim.2] // c", "10000"},
      {";[fltsim.1]", "10000"},
      {"//[fltsim.1]", ""},
      {"  //[fltsim.1]", "10000"},
      {"/", ""},
      {"[FltSim.x]", ""},
      {"[GENERAL]", ""},
      {"title = \"see [fltsim.3]\"", "10000"},
      {"[fltsim.]", "10000"},
      {"[fltsim.1", "10000"},
  };
  for (const auto& [line, number] : rows) EXPECT_EQ(gf_readFltsimNumber(line), number) << line;
}

TEST(AircraftCfgHeaders, NumberingMustRunFromZero) {
  struct Row {
    std::vector<std::string> headers;
    bool ok;
    std::vector<std::string> invalid;  // InvalidAircraftCfgFiles lines after "p contains "
    bool empty;                        // listed as a file without livery sections
    bool logged;                       // "fltsim num ... incorrect"
  };
  // The order of the headers does not matter, only the set of numbers. The expected reports fit a
  // count that moves on only at a match: with 1 and 2 it stays at 0, so both are named, while with
  // 0, 0 and 1 only the second 0 is named and 1 still fits. A file without livery sections passes
  // but is listed as empty. 99999999999 does not fit in 32 bits; it fails with a log line and no
  // report line.
  const std::vector<Row> rows = {
      {{"[fltsim.0]", "[fltsim.1]", "[fltsim.2]"}, true, {}, false, false},
      {{"[fltsim.2]", "[fltsim.0]", "[fltsim.1]"}, true, {}, false, false},
      {{"[fltsim.0]", "[fltsim.1]", "[fltsim.3]"}, false, {"non-consecutive [fltsim.x] numbers at .x=3"}, false, false},
      {{"[fltsim.1]", "[fltsim.2]"},
       false,
       {"non-consecutive [fltsim.x] numbers at .x=1", "non-consecutive [fltsim.x] numbers at .x=2"},
       false,
       false},
      {{"[fltsim.0]", "[fltsim.0]", "[fltsim.1]"}, false, {"non-consecutive [fltsim.x] numbers at .x=0"}, false, false},
      {{"[fltsim.0]", "[fltsim.x]"}, false, {"a [fltsim.] section without a number"}, false, false},
      {{"[GENERAL]"}, true, {}, true, false},
      {{"[fltsim.0]", "[fltsim.99999999999]"}, false, {}, false, true},
  };
  for (const Row& row : rows) {
    // A fresh environment for each row empties the reports, which would otherwise still hold the
    // lines of the rows before.
    LiveryEnv env;
    SCOPED_TRACE(row.headers.back());
    EXPECT_EQ(gf_checkFltsimNumbers(row.headers, "p"), row.ok);
    std::vector<std::string> expected;
    for (const std::string& text : row.invalid) expected.push_back("p contains " + text);
    EXPECT_EQ(gf_reportLines(ScanReport::InvalidCfgFiles), expected);
    EXPECT_EQ(gf_reportLines(ScanReport::EmptyCfgFiles),
              row.empty ? std::vector<std::string>{"p"} : std::vector<std::string>{});
    // The same log line is looked for in every row, so its absence is checked as well as its
    // presence.
    EXPECT_EQ(env.logHas("===> fltsim num [fltsim.99999999999] incorrect"), row.logged);
  }
}

std::vector<std::string> lf_titles(const std::list<LiveryData>& records) {
  std::vector<std::string> titles;
  // A record without a registration ends in a bare slash, as in "AAL/A20N/T1/".
  for (const LiveryData& r : records) titles.push_back(r.airline + "/" + r.type + "/" + r.title + "/" + r.regcode);
  return titles;
}

// Which lines belong to which section: other sections end them, commented headers too.
TEST(AircraftCfgFile, SectionsAreCollectedBetweenHeaders) {
  LiveryEnv env;
  // Both records take their type from [GENERAL], although their own sections have no type line.
  // The titles "before any livery", "lost" and "in views" stand outside any open livery section,
  // so none of them may appear in a record.
  const std::string text =
      "[GENERAL]\nicao_type_designator = A20N\ntitle = \"before any livery\"\n"
      "[FLTSIM.0]\ntitle = T0\nicao_airline = SKW\n//[fltsim.1]\ntitle = lost\n"
      "[fltsim.1]\ntitle = T1\nicao_airline = AAL\n[VIEWS]\ntitle = in views\n"
      "  [fltsim.2]  \n    [x]\ntitle = after x\n";
  env.write(env / "a/aircraft.cfg", text);
  const auto records = gf_searchLiveriesInFile(1, env / "a/aircraft.cfg");
  // Section 2 ends at "    [x]" (a bracket in the first six characters) before it has a title.
  EXPECT_EQ(lf_titles(records), (std::vector<std::string>{"AAL/A20N/T1/", "SKW/A20N/T0/"}));
  // The report names the folder of the file, followed by the header of the section that was
  // dropped.
  EXPECT_EQ(gf_reportLines(ScanReport::IncompleteFltsims),
            (std::vector<std::string>{(env / "a").string() + "   [fltsim.2]   misses title"}));
}

std::string lf_utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  // This widening works for ASCII only: each character gets one zero byte, before it in big-endian
  // and after it in little-endian order, so 'A' becomes 00 41 or 41 00.
  for (char c : ascii) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

// The same file in every encoding and line end gives the same records; a CR never reaches a
// reader, so a trailing commented key line is dropped as in a LF file.
TEST(AircraftCfgFile, EncodingsAndLineEndsGiveTheSameRecords) {
  // Section 1 names two airlines, so it must give two records with the same title, one for AAL and
  // one for UAL. The commented airline line in section 0 must not replace SKW.
  const std::string lf =
      "[GENERAL]\nicao_type_designator = \"A20N\"\n[FLTSIM.0]\ntitle = \"T0 D-ABCD\"\nicao_airline = SKW\n"
      "atc_id = D-ABCD\n// icao_airline = OLD\n\n[fltsim.1]\ntitle = T1\nicao_airline = \"AAL, UAL\"\n";
  std::string crlf;
  // Only the line feeds are widened to CR LF, so both texts hold the same lines.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<std::pair<std::string, std::string>> twins = {
      {"utf8", lf},
      {"utf8 crlf", crlf},
      {"utf8 bom", "\xEF\xBB\xBF" + lf},
      {"utf8 bom crlf", "\xEF\xBB\xBF" + crlf},
      {"utf16le", lf_utf16(lf, false)},
      {"utf16le crlf", lf_utf16(crlf, false)},
      {"utf16be", lf_utf16(lf, true)},
      {"utf16be crlf", lf_utf16(crlf, true)},
  };
  for (const auto& [name, bytes] : twins) {
    LiveryEnv env;
    SCOPED_TRACE(name);
    env.write(env / "m/aircraft.cfg", bytes);
    EXPECT_EQ(lf_titles(gf_searchLiveriesInFile(1, env / "m/aircraft.cfg")),
              (std::vector<std::string>{"AAL/A20N/T1/", "SKW/A20N/T0 D-ABCD/D-ABCD", "UAL/A20N/T1/"}));
    EXPECT_TRUE(gf_reportLines(ScanReport::IncompleteFltsims).empty());
  }
}

// Bad files: a one-line megabyte, a binary file, a missing file, a broken UTF-16 file.
TEST(AircraftCfgFile, BadFilesGiveNothingAndNameTheFile) {
  LiveryEnv env;
  env.write(env / "long/aircraft.cfg", "title = \"" + std::string(1 << 20, 'x') + "\"");
  EXPECT_TRUE(gf_searchLiveriesInFile(1, env / "long/aircraft.cfg").empty());
  std::string binary;
  // The formula gives the same mix of byte values from 0 to 250 on each run, zeros and line feeds
  // included, so a failure can be repeated.
  for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>((i * 7919) % 251));
  env.write(env / "bin/aircraft.cfg", binary);
  EXPECT_TRUE(gf_searchLiveriesInFile(1, env / "bin/aircraft.cfg").empty());
  EXPECT_TRUE(gf_searchLiveriesInFile(1, env / "gone/aircraft.cfg").empty());
  // The explicit length of 6 is needed because the text contains zero bytes, where a plain C
  // string would end. After the byte order mark comes D800, followed by 'A' instead of the second
  // half of a pair.
  env.write(env / "u16/aircraft.cfg", std::string("\xFF\xFE\x00\xD8\x41\x00", 6));  // lone high surrogate
  EXPECT_TRUE(gf_searchLiveriesInFile(1, env / "u16/aircraft.cfg").empty());
  // The log is read once, after all four files. A file that cannot be opened and one that cannot
  // be decoded leave different messages, each with the full path.
  const std::string log = env.logText();
  EXPECT_NE(log.find("cannot open file " + (env / "gone/aircraft.cfg").string() + " for character encoding"),
            std::string::npos);
  EXPECT_NE(log.find("===> " + (env / "u16/aircraft.cfg").string() + " could not be read, skipped"), std::string::npos);
}

TEST(AircraftCfgType, TypeOfAFile) {
  struct Row {
    std::vector<std::string> lines;
    std::string path;
    std::string type;
    std::vector<std::string> fixes, invalidModels, invalidCfg;
  };
  const std::string missing = "Line icao_type_designator= is missing in [General] section of ";
  // The first type line wins and is cut to four characters. A type that is present but not valid
  // gives an empty result and a report, even when base_container would have led to A20N.
  // base_container counts only when no type line exists, and one that yields nothing is passed
  // over for the next. When neither helps, the missing line is reported, except for the two longer
  // paths in the table, which stay silent.
  const std::vector<Row> rows = {
      {{"[fltsim.0]", "icao_type_designator = b738"}, "p", "B738", {}, {}, {}},
      {{"icao_type_designator = A20N", "icao_type_designator = B738"}, "p", "A20N", {}, {}, {}},
      {{"icao_type_designator = A20NX"}, "p", "A20N", {}, {}, {}},
      {{"icao_type_designator = XXXX", "base_container = \"..\\Asobo_A320_NEO\""},
       "p",
       "",
       {},
       {"XXXX             in p"},
       {}},
      {{"icao_type_designator = B73H"}, "p", "B738", {"Fix: B73H found in p changed into B738"}, {}, {}},
      {{"base_container = \"..\\Asobo_A320_NEO\""}, "p", "A20N", {}, {}, {}},
      {{"base_container = ab", "base_container = \"..\\Asobo_C172sp_AS1000\""}, "p", "C172", {}, {}, {}},
      {{"base_container = \"..\\Other\""}, "p", "", {}, {}, {missing + "p"}},
      {{"base_container = \"..\\Other\""}, "x/pmdg-aircraft-737/y", "", {}, {}, {}},
      {{"title = x"}, "x/fnx-aircraft-320/y", "", {}, {}, {}},
      {{"base_container = \"..\\Asobo_TBM930\""}, "p", "", {}, {"TBM9             in p"}, {}},
  };
  for (const Row& row : rows) {
    LiveryEnv env;
    SCOPED_TRACE(row.lines.front());
    // The path "p" names no real file: the lines are passed in directly, and the path serves for
    // the report texts and the silent cases.
    EXPECT_EQ(gf_aircraftModel(row.path, row.lines), row.type);
    EXPECT_EQ(gf_reportLines(ScanReport::Fixes), row.fixes);
    EXPECT_EQ(gf_reportLines(ScanReport::InvalidModels), row.invalidModels);
    EXPECT_EQ(gf_reportLines(ScanReport::InvalidCfgFiles), row.invalidCfg);
  }
}

}  // namespace
}  // namespace kvt
