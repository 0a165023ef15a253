/*
 * Checks the file layer on real files in temporary folders: encoding detection and line reading,
 * replacing writers, XML helpers and folder operations. The reading tests write exact bytes, let
 * the detected encoding choose how they are decoded, and compare the resulting lines. The writing
 * and folder tests look at what is left on disk afterwards, above all after a failure. Where a
 * failure is reported through the log, a captured log is opened just before the call, so that its
 * lines can be compared exactly.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/folders.h"
#include "core/text_files.h"
#include "core/text_in_file.h"
#include "core/xml_utils.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Lines = std::vector<std::string>;

// Lays out the bytes by shifting, so the result does not depend on the byte order of the machine.
// 'a' (0x0061) becomes 61 00 in little endian and 00 61 in big endian; the mark 0xFEFF becomes FF
// FE or FE FF in the same way.
std::string lf_utf16(const std::u16string& text, bool bigEndian, bool mark) {
  std::string bytes;
  std::u16string all = mark ? std::u16string(1, char16_t(0xFEFF)) + text : text;
  for (char16_t c : all) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// Detects first and reads with that answer, so a wrong detection also shows up as wrong lines. A
// test that must force an encoding calls gf_readTextLines itself.
Lines lf_read(const fs::path& path, bool* ok = nullptr) {
  Lines lines;
  bool result = gf_readTextLines(gf_detectEncoding(path), path, lines);
  if (ok) *ok = result;
  return lines;
}

TEST(TextFiles, EveryEncodingReadsTheSameLines) {
  TempDir dir;
  const Lines expected = {"[fltsim.0]", "title=Z\xC3\xBCrich \xE2\x82\xAC", "", "atc_id=D-AIXA"};
  const std::u16string wide = u"[fltsim.0]\r\ntitle=Z\u00FCrich \u20AC\r\n\r\natc_id=D-AIXA\r\n";
  const std::string narrowCrLf = "[fltsim.0]\r\ntitle=Z\xC3\xBCrich \xE2\x82\xAC\r\n\r\natc_id=D-AIXA\r\n";
  // This variant also lacks the final line end, and must still give the same four lines, the blank
  // third one included.
  const std::string narrowLf = "[fltsim.0]\ntitle=Z\xC3\xBCrich \xE2\x82\xAC\n\natc_id=D-AIXA";
  struct Case {
    const char* name;
    std::string bytes;
    int encoding;
  };
  const Case cases[] = {
      {"utf8-lf.cfg", narrowLf, kEncodingNarrow},
      {"utf8-crlf.cfg", narrowCrLf, kEncodingNarrow},
      {"utf8-bom.cfg", "\xEF\xBB\xBF" + narrowCrLf, kEncodingUtf8Bom},
      {"utf16le.cfg", lf_utf16(wide, false, true), kEncodingUtf16Le},
      {"utf16be.cfg", lf_utf16(wide, true, true), kEncodingUtf16Be},
  };
  for (const Case& c : cases) {
    test::gf_writeBytes(dir / c.name, c.bytes);
    EXPECT_EQ(gf_detectEncoding(dir / c.name), c.encoding) << c.name;
    // Starts as false, so a true can come from the read alone.
    bool ok = false;
    EXPECT_EQ(lf_read(dir / c.name, &ok), expected) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

// Fewer than three bytes cannot hold the UTF-8 mark, so EF BB alone stays text. A file with
// nothing but the mark reads as one empty line, whereas an empty file has no lines at all.
TEST(TextFiles, EncodingDetectionEdges) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int encoding;
    Lines lines;
  };
  const Case cases[] = {
      {"empty", "", kEncodingNarrow, {}},
      {"one-byte", "x", kEncodingNarrow, {"x"}},
      {"ef-bb-only", "\xEF\xBB", kEncodingNarrow, {"\xEF\xBB"}},
      // EF BB followed by another byte is real text (U+FEC0..), not a mark: nothing is cut.
      {"ef-bb-text", "\xEF\xBB\x80 ok", kEncodingNarrow, {"\xEF\xBB\x80 ok"}},
      {"bom-only", "\xEF\xBB\xBF", kEncodingUtf8Bom, {""}},
  };
  for (const Case& c : cases) {
    test::gf_writeBytes(dir / c.name, c.bytes);
    EXPECT_EQ(gf_detectEncoding(dir / c.name), c.encoding) << c.name;
    EXPECT_EQ(lf_read(dir / c.name), c.lines) << c.name;
  }
  // Opened after the table has run, so the single line expected below belongs to the missing file.
  test::CapturedLog log;
  EXPECT_EQ(gf_detectEncoding(dir / "missing"), kEncodingNotOpened);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Compares the start of the line and leaves open the error text after "err: ".
  EXPECT_EQ(lines[0].rfind("cannot open file " + (dir / "missing").string() + " for character encoding, err: ", 0), 0u);
}

TEST(TextFiles, Utf16LineEnds) {
  TempDir dir;
  // Bare line feeds keep every character; a file without a mark is big endian.
  test::gf_writeBytes(dir / "lf.txt", lf_utf16(u"ab\ncd\n", false, true));
  EXPECT_EQ(lf_read(dir / "lf.txt"), (Lines{"ab", "cd"}));
  Lines lines;
  test::gf_writeBytes(dir / "nomark.txt", lf_utf16(u"xy\r\nz", true, false));
  // The encoding is passed in directly instead of being detected, as these bytes carry no mark.
  // The last line, "z", has no line end and is still returned.
  EXPECT_TRUE(gf_readTextLines(kEncodingUtf16Be, dir / "nomark.txt", lines));
  EXPECT_EQ(lines, (Lines{"xy", "z"}));
}

TEST(TextFiles, InvalidUtf16StopsWithAMessageAndKeepsEarlierLines) {
  TempDir dir;
  std::u16string text = u"good\r\n";
  // A high surrogate followed by 'b' is unpaired, so the second line cannot be converted. Reading
  // ends there: "later" is valid but is not returned, while "good" from before the error is kept.
  text += char16_t(0xD800);
  text += u"bad\r\nlater\r\n";
  test::gf_writeBytes(dir / "bad.txt", lf_utf16(text, false, true));
  test::CapturedLog log;
  bool ok = true;
  Lines lines = lf_read(dir / "bad.txt", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lines, (Lines{"good"}));
  EXPECT_EQ(log.lines(), (Lines{"conversion from error from utf16 to utf8, code: 1113"}));
}

// A carriage return before the line feed is dropped, but other blanks and tabs stay in the line. A
// final line feed ends the last line and does not start another, so "\n\n" is two empty lines and
// not three.
TEST(TextInputFile, LinesAndReopening) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"no-final-lf", "a\nb", {"a", "b"}},
      {"final-lf", "a\nb\n", {"a", "b"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"blank-lines", "\n\n", {"", ""}},
      {"bytes-kept", "  x\t\n", {"  x\t"}},
  };
  for (const Case& c : cases) {
    test::gf_writeBytes(dir / c.name, c.bytes);
    TextInFile file;
    ASSERT_TRUE(file.open(dir / c.name)) << c.name;
    Lines lines;
    gf_readLines(file, lines);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  TextInFile file;
  // A failed open leaves the object usable: reading adds no lines, and the same object can then
  // open another file.
  EXPECT_FALSE(file.open(dir / "missing"));
  Lines none;
  file.readLines(none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(file.open(dir / "final-lf"));
  file.readLines(none);
  EXPECT_EQ(none, (Lines{"a", "b"}));

  // An empty file gives no value, just like a missing one, so a caller cannot tell the two apart
  // by this result.
  EXPECT_FALSE(gf_readAllLines(dir / "empty").has_value());
  EXPECT_FALSE(gf_readAllLines(dir / "missing").has_value());
  TextFile tf{dir / "crlf", {}};
  ASSERT_TRUE(tf.readAllLines(4).has_value());
  EXPECT_EQ(tf.lines, (Lines{"a", "b"}));
}

TEST(TextFiles, WritersReplaceAtomicallyAndReportFailures) {
  TempDir dir;
  // The last argument decides whether a line end is added: true writes "one\n" and false writes
  // "two" as it is. gf_writeLines ends every line, the last one too.
  EXPECT_TRUE(gf_writeFile("one", dir / "a.txt", true));
  EXPECT_EQ(test::gf_readFile(dir / "a.txt"), "one\n");
  EXPECT_TRUE(gf_writeFile("two", dir / "a.txt", false));
  EXPECT_EQ(test::gf_readFile(dir / "a.txt"), "two");
  EXPECT_TRUE(gf_writeLines({"x", "", "y"}, dir / "b.txt"));
  EXPECT_EQ(test::gf_readFile(dir / "b.txt"), "x\n\ny\n");

  // A writer that fails half way leaves the old content and no temporary file behind.
  EXPECT_FALSE(gf_replaceFile(dir / "a.txt", [](std::ostream& out) {
    out << "partial";
    return false;
  }));
  EXPECT_EQ(test::gf_readFile(dir / "a.txt"), "two");
  // The target's folder has to exist; the writer does not create it.
  EXPECT_FALSE(gf_writeFile("x", dir / "no-such-folder" / "c.txt", true));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // Just a.txt and b.txt may be left; a forgotten temporary file would raise the count to 3.
  EXPECT_EQ(entries, 2);
  // A stream that fails while writing (a full disk) is reported, not taken for success.
  EXPECT_FALSE(gf_replaceFile(dir / "a.txt", [](std::ostream& out) {
    out << "half";
    // The callback still returns true, so the replacement must check the stream as well as the
    // callback's answer before it touches the old file.
    out.setstate(std::ios::badbit);
    return true;
  }));
  EXPECT_EQ(test::gf_readFile(dir / "a.txt"), "two");
}

TEST(TextFiles, WritersRemoveTemporariesOfInterruptedSaves) {
  // What killed saves of earlier versions left beside the settings file goes at the next save;
  // a user's file of a similar name stays.
  TempDir dir;
  // The names removed have two numbers joined by a dash between the target's name and ".tmp", such
  // as 12345-0. "old" does not fit that form, so that file is kept.
  test::gf_writeBytes(dir / "parameters.xml.12345-0.tmp", "stale");
  test::gf_writeBytes(dir / "parameters.xml.812-77.tmp", "stale");
  test::gf_writeBytes(dir / "parameters.xml.old.tmp", "mine");
  pugi::xml_document doc;
  doc.append_child("parameters");
  ASSERT_TRUE(gf_writeXmlFile(doc, dir / "parameters.xml"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // A directory iterator returns entries in no fixed order, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"parameters.xml", "parameters.xml.old.tmp"}));
}

// Numbers are read from the start of the text as far as they go: "12.5abc" gives 12.5, and "0x10"
// stops after its 0. "nan" and "inf" count as 0, so neither can get into later calculations. A
// null node behaves like a missing attribute.
TEST(XmlAttributes, ReadWithDefaults) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<s a="yes" b="no" c="0" d="12.5abc" e="nan" f="inf" g=" +3.25" h="0x10" i="-7" j="True" k=""/>)"));
  pugi::xml_node s = doc.child("s");
  const std::pair<const char*, bool> bools[] = {{"a", true}, {"b", false}, {"c", false},
                                                {"j", true}, {"k", false}, {"missing", false}};
  for (const auto& [name, value] : bools) EXPECT_EQ(gf_xmlAttrBool(s, name), value) << name;
  const std::pair<const char*, double> doubles[] = {{"d", 12.5}, {"e", 0.0},  {"f", 0.0}, {"g", 3.25},
                                                    {"h", 0.0},  {"i", -7.0}, {"a", 0.0}, {"missing", 0.0}};
  for (const auto& [name, value] : doubles) EXPECT_EQ(gf_xmlAttrDouble(s, name), value) << name;
  EXPECT_EQ(gf_xmlAttrString(s, "d"), "12.5abc");
  EXPECT_EQ(gf_xmlAttrString(s, "missing"), "");
  EXPECT_EQ(gf_xmlAttrString(pugi::xml_node(), "a"), "");
  EXPECT_FALSE(gf_xmlAttrBool(pugi::xml_node(), "a"));
}

TEST(XmlFiles, MultiRootDocumentsLoadAndSaveUnchanged) {
  TempDir dir;
  // Two top-level elements are not well-formed XML, but pugixml takes them, and the files tested
  // here have that shape.
  pugi::xml_document doc;
  ASSERT_TRUE(gf_appendMetaInfo(doc.append_child("meta"), "author", "Kestrove"));
  pugi::xml_node parks = doc.append_child("parkpositions");
  parks.append_child("park").append_attribute("name").set_value("A1");
  test::CapturedLog log;
  ASSERT_TRUE(gf_saveXmlFile(doc, dir / "EGLL.xml"));
  EXPECT_EQ(log.lines(), (Lines{"\"" + (dir / "EGLL.xml").string() + "\" saved"}));
  std::string saved = test::gf_readFile(dir / "EGLL.xml");
  pugi::xml_document back;
  ASSERT_TRUE(back.load_file((dir / "EGLL.xml").c_str()));
  EXPECT_TRUE(back.child("meta") && back.child("parkpositions"));
  // Writing the reloaded document must give the same bytes, so loading and saving a file again
  // does not alter it.
  ASSERT_TRUE(gf_writeXmlFile(back, dir / "again.xml"));
  EXPECT_EQ(test::gf_readFile(dir / "again.xml"), saved);
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?>\n<meta>\n\t<info name=\"author\" value=\"Kestrove\" />", 0), 0u);
  // The missing folder makes the save return false, and the reason goes to the log that is already
  // open; hence the look at its last line.
  EXPECT_FALSE(gf_saveXmlFile(doc, dir / "none" / "x.xml"));
  EXPECT_EQ(log.lines().back(), "could not save to \"" + (dir / "none" / "x.xml").string() + "\"");
  // Writers refuse nodes that cannot take children.
  EXPECT_FALSE(gf_appendParameterElement(pugi::xml_node(), "a", "b"));
  // A text node is a valid node but cannot hold children, so the refusal must cover more than the
  // null node above.
  pugi::xml_node text = doc.child("meta").append_child(pugi::node_pcdata);
  EXPECT_FALSE(gf_appendIntParameter(text, "a", 1));
  EXPECT_FALSE(text.first_child());
}

TEST(Folders, FailuresNameTheirOperation) {
  TempDir dir;
  // The link points to itself, so resolving it never reaches a file. That makes a query fail with
  // a real error instead of answering that nothing is there.
  fs::create_symlink("loop", dir / "loop");  // any query of it fails (too many links)
  // With "sub" inside, "full" cannot be removed by a plain remove, and as a folder it cannot be
  // overwritten by a file copy.
  fs::create_directories(dir / "full" / "sub");
  test::gf_writeBytes(dir / "file.txt", "x");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* operation;
  };
  const Case cases[] = {
      {"query", [&] { gf_pathExists(dir / "loop"); }, "filesystem error: exists: "},
      {"remove", [&] { gf_removePath(dir / "full"); }, "filesystem error: remove: "},
      {"remove if exists", [&] { gf_removeFileIfExists(dir / "full"); }, "filesystem error: remove: "},
      {"copy", [&] { gf_copyFileOver(dir / "file.txt", dir / "full"); }, "filesystem error: copy_file: "},
      {"copy from nothing", [&] { gf_copyFileOver(dir / "missing", dir / "copy"); }, "filesystem error: copy_file: "},
  };
  for (const Case& c : cases) {
    // On a mismatch the call runs a second time to print its text, so a case must be repeatable
    // and must not depend on its first run.
    EXPECT_EQ(test::gf_fsErrorText(c.call).rfind(c.operation, 0), 0u) << c.what << ": " << test::gf_fsErrorText(c.call);
  }
  // A removal whose existence test fails counts the path as absent, but says so.
  {
    test::CapturedLog log;
    EXPECT_TRUE(gf_removeFileIfExists(dir / "loop" / "x"));
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("cannot test " + (dir / "loop" / "x").string() + ": ") != std::string::npos;
    })) << log.text();
  }
  // Absence is no failure.
  EXPECT_FALSE(gf_pathExists(dir / "missing"));
  // A path below a regular file counts as absent, not as an error.
  EXPECT_FALSE(gf_pathExists(dir / "file.txt" / "below"));
  EXPECT_TRUE(gf_pathExists(dir / "file.txt"));
  // gf_removePath answers whether something was removed, so a missing path gives false.
  // gf_removeFileIfExists gives true for a missing path, as it answers that the file is gone.
  EXPECT_FALSE(gf_removePath(dir / "missing"));
  gf_copyFileOver(dir / "file.txt", dir / "copy");
  test::gf_writeBytes(dir / "file.txt", "new");
  // The second copy goes over an existing target, which must then hold "new" instead of "x".
  gf_copyFileOver(dir / "file.txt", dir / "copy");
  EXPECT_EQ(test::gf_readFile(dir / "copy"), "new");
  EXPECT_TRUE(gf_removePath(dir / "copy"));
}

TEST(Folders, ListCountAndRemove) {
  TempDir dir;
  // Listed are names of four characters with the extension in any case, so "EG" and "EGLL1" drop
  // out, as does the .txt file. EGLL.XML and egll.xml must be two files, which needs a file system
  // that tells case apart.
  for (const char* name : {"EGLL.XML", "egll.xml", "EGLL1.xml", "EG.xml", "EGLL.txt", "KJFK.Xml"}) {
    test::gf_writeBytes(dir / name, "x");
  }
  fs::create_directory(dir / "LFPG.xml");  // a folder is no airport file
  // The result is sorted with upper case before lower case, so "egll" comes after "KJFK".
  EXPECT_EQ(gf_listXmlFiles(dir.path()), (std::vector<std::string>{"EGLL", "KJFK", "egll"}));
  // The count takes the six files whatever their names or extensions, and leaves out the folder
  // LFPG.xml.
  EXPECT_EQ(gf_countFiles(dir.path()), 6);
  EXPECT_EQ(gf_countFiles(dir / "missing"), 0);

  EXPECT_TRUE(gf_removeFileIfExists(dir / "missing"));
  EXPECT_TRUE(gf_removeFileIfExists(dir / "EG.xml"));
  EXPECT_FALSE(fs::exists(dir / "EG.xml"));

  // Clearing a folder removes files and empty sub-folders, and links as links.
  TempDir outside;
  test::gf_writeBytes(outside / "keep.txt", "precious");
  fs::path target = dir / "clear";
  fs::create_directories(target / "empty");
  test::gf_writeBytes(target / "a.txt", "a");
  fs::create_directory_symlink(outside.path(), target / "link");
  // The folder itself stays and is merely emptied. The link inside it is deleted without being
  // followed, which keep.txt in the other folder proves.
  gf_removeFilesInFolder(target);
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(test::gf_readFile(outside / "keep.txt"), "precious");

  // A folder that is itself a link is not emptied through it.
  fs::create_directory_symlink(outside.path(), dir / "linked");
  gf_removeFilesInFolder(dir / "linked");
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A sub-folder that is not empty is a user error 5.
  fs::create_directories(target / "full");
  test::gf_writeBytes(target / "full" / "x", "x");
  try {
    // The plain clear does not descend, so "full" with its file inside cannot be removed and the
    // call throws. The number before the colon in the message is what is checked.
    gf_removeFilesInFolder(target);
    ADD_FAILURE() << "no error for a full sub-folder";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("5: ", 0), 0u);
  }

  // The recursive clear empties a publisher tree and keeps what links point to.
  fs::path tree = dir / "thirdparty";
  fs::create_directories(tree / "pub1" / "deeper");
  test::gf_writeBytes(tree / "pub1" / "EGLL.xml", "x");
  test::gf_writeBytes(tree / "pub1" / "deeper" / "KJFK.xml", "x");
  fs::create_directory_symlink(outside.path(), tree / "pub1" / "link");
  // Unlike the plain clear, this one goes down into filled sub-folders, so "deeper" and its file
  // go too. The root stays, and the link is again removed without touching its target.
  gf_removeFilesRecursive(tree);
  EXPECT_TRUE(fs::is_empty(tree));
  EXPECT_EQ(test::gf_readFile(outside / "keep.txt"), "precious");
  gf_removeFilesRecursive(dir / "missing");  // nothing to do
}

}  // namespace
}  // namespace kvt
