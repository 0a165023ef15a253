// Outside XML and JSON read with a bound on their nesting depth.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/bounded_documents.h"
#include "core/log_repeats.h"
#include "tests/support/temp_dir.h"

namespace kvt {
namespace {

// Nested input is generated on both sides of the depth bound to check that JSON and XML are
// accepted up to it and refused beyond it. XML files are also checked against a size bound, and
// texts meant for display against a byte bound. Refusals must carry their own reason, while plain
// syntax or file errors keep the message of the parsing library.
std::string lf_nestedJson(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Two levels give "<x><x></x></x>". The elements hold no text, so the depth is exactly the number
// of levels.
std::string lf_nestedXml(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<x>";
  for (int i = 0; i < levels; ++i) text += "</x>";
  return text;
}

TEST(BoundedDocuments, JsonDeeperThanTheBoundIsRefusedBeforeItIsBuilt) {
  EXPECT_NO_THROW(gf_parseBoundedJson(lf_nestedJson(kMaxDocumentDepth)));
  EXPECT_NO_THROW(gf_parseBoundedJson(R"({"a":[{"b":1}],"c":{"d":[2,3]}})"));
  // The manifest that used to overflow the stack while its error message was built.
  for (int levels : {kMaxDocumentDepth + 1, 80000}) {
    SCOPED_TRACE(levels);
    try {
      gf_parseBoundedJson(lf_nestedJson(levels));
      // Reached only if the parser returned normally. It records the failure without throwing, so
      // the handler below does not see it.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      // Only the depth refusal has this type; the JSON library's own parse errors are not derived
      // from it and would escape the handler.
      EXPECT_STREQ(e.what(), "JSON nested deeper than 64 levels");
    }
    EXPECT_TRUE(gf_parseBoundedJsonOrDiscarded(lf_nestedJson(levels)).is_discarded());
  }
  std::string objects;
  for (int i = 0; i < 1000; ++i) objects += R"({"a":)";
  // Objects count towards the depth just as arrays do: this text is well formed, yet its 1000
  // levels are refused.
  objects += "1" + std::string(1000, '}');
  EXPECT_THROW(gf_parseBoundedJson(objects), std::invalid_argument);
  // Within the bound but malformed, so the library's own error comes through and not the depth
  // refusal.
  EXPECT_THROW(gf_parseBoundedJson("{"), nlohmann::json::parse_error);
  EXPECT_TRUE(gf_parseBoundedJsonOrDiscarded("{").is_discarded());
}

TEST(BoundedDocuments, XmlDepthIsMeasuredOverEveryBranch) {
  struct Case {
    std::string text;
    bool within;
  };
  // The wrapper element counts as a level: one element around 63 others makes 64 and passes, while
  // one around 64 makes 65 and fails, even though an earlier branch is shallow.
  const Case cases[] = {
      {lf_nestedXml(kMaxDocumentDepth), true},
      {lf_nestedXml(kMaxDocumentDepth + 1), false},
      {"<a>" + lf_nestedXml(kMaxDocumentDepth - 1) + "</a>", true},
      // A shallow first branch and a deep later one, below a second top-level element.
      {"<a><b/><c/></a><d><e/>" + lf_nestedXml(kMaxDocumentDepth) + "</d>", false},
      {"<a><b/><c/></a><d><e/>" + lf_nestedXml(kMaxDocumentDepth - 1) + "</d>", true},
      // Text counts as a level below its element.
      {"<a>" + lf_nestedXml(kMaxDocumentDepth - 2) + "text</a>", true},
      {lf_nestedXml(20000), false},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    // The parse itself sets no bound on depth or on the number of top-level elements, so every row
    // must load before its depth can be measured.
    ASSERT_TRUE(doc.load_string(c.text.c_str()));
    EXPECT_EQ(gf_xmlDepthWithin(doc), c.within) << c.text.substr(0, 80);
  }
  pugi::xml_document empty;
  EXPECT_TRUE(gf_xmlDepthWithin(empty));
}

// A file too large is refused before it is read (a sparse file of that size costs no disk), one
// nested too deep after its parse, both with their reason; a missing file gives pugixml's own error.
TEST(BoundedDocuments, XmlFilesAreRefusedWhenTooLargeOrTooDeep) {
  test::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned.
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return dir.path() / name;
  };
  const std::filesystem::path large = write("large.xml", "<a/>");
  // The file starts with valid XML, so its size is the first thing wrong with it: 256 MB is
  // 268435456 bytes, and one more gives the number in the expected text.
  std::filesystem::resize_file(large, kMaxXmlFileBytes + 1);
  struct Case {
    std::filesystem::path path;
    bool taken;
    std::string description;
  };
  const Case cases[] = {
      {write("plain.xml", "<a><b x=\"1\"/></a>"), true, "No error"},
      {write("deepest.xml", lf_nestedXml(kMaxDocumentDepth)), true, "No error"},
      {write("deep.xml", lf_nestedXml(kMaxDocumentDepth + 1)), false, "nested deeper than 64 levels"},
      {write("broken.xml", "<a>"), false, "Start-end tags mismatch"},
      {large, false, "larger than 256 MB (268435457 bytes)"},
      {dir.path() / "none.xml", false, "File was not found"},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    std::string text = "old";
    const BoundedXml loaded = gf_loadBoundedXmlFile(doc, c.path, &text);
    EXPECT_EQ(static_cast<bool>(loaded), c.taken) << c.path;
    EXPECT_EQ(loaded.description(), c.description) << c.path;
    if (!loaded.refusal.empty()) {
      EXPECT_FALSE(doc.first_child()) << c.path << ": a refused document is left empty";
    }
  }
  pugi::xml_document doc;
  std::string text;
  ASSERT_TRUE(gf_loadBoundedXmlFile(doc, dir.path() / "plain.xml", &text));
  EXPECT_EQ(text, "<a><b x=\"1\"/></a>") << "the bytes read, for offsets into them";
  // Offsets point at the element name: "<a>" fills bytes 0 to 2, the next bracket is byte 3 and
  // the name "b" is byte 4.
  EXPECT_EQ(doc.child("a").child("b").offset_debug(), 4);
  pugi::xml_document plain;
  // The text argument may be left out. A missing file must give the same status as loading it with
  // the library directly.
  EXPECT_EQ(gf_loadBoundedXmlFile(doc, dir.path() / "none.xml").parsed.status,
            plain.load_file((dir.path() / "none.xml").c_str()).status);
}

TEST(BoundedDocuments, ShownTextsAreCutAtACharacterAndMarked) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  };
  const std::string fifty(50 * 1024 * 1024, 'N');
  // The length in brackets is that of the whole input, not of the part shown. A cut inside a
  // character moves back to its start: "ab" plus a two-byte character, limited to 3 bytes, leaves
  // "ab". Each control character becomes one question mark.
  const Case cases[] = {
      {"a short name stays as it is", "Z\xC3\xBCrich Kloten", 160, "Z\xC3\xBCrich Kloten"},
      {"control characters cannot start a line", "EGLL\nfake line\r\t\x7F", 160, "EGLL?fake line???"},
      {"cut short with its length", "ABCDEFGHIJ", 4, "ABCD... (10 bytes)"},
      {"a two-byte character is not split", "ab\xC3\xBC", 3, "ab... (4 bytes)"},
      {"a four-byte character is not split",
       "a\xF0\x9F\x98\x80"
       "b",
       3, "a... (6 bytes)"},
      {"a character that fits stays",
       "a\xF0\x9F\x98\x80"
       "b",
       5, "a\xF0\x9F\x98\x80... (6 bytes)"},
      {"a 50 MB name", fifty, kMaxShownBytes, std::string(160, 'N') + "... (52428800 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_shownText(c.text, c.maxBytes), c.expected) << c.what;
}

}  // namespace
}  // namespace kvt
