// A large airport file is parsed in pieces side by side. Whatever the text, the pieces must read
// as the whole text does: the same parse result, parameters, stands and options, the same error
// for a repeated id. Plain files are cut into pieces; texts whose cuts could change the meaning
// are parsed whole.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_document.h"
#include "airports/airport_file.h"
#include "core/errors.h"
#include "tests/airports/airport_fixture.h"
#include "tests/support/files.h"

namespace kvt {
namespace {

using test::AirportTest;

// What a reader makes of a document.
struct Reading {
  pugi::xml_parse_status status = pugi::status_ok;
  std::string description;
  std::string publisher;
  std::vector<std::string> stands;  // "name options first-registration slots"
  std::string error;                // what the stand reader threw

  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* out) {
  *out << r.status << " " << r.description << " publisher=" << r.publisher << " error=" << r.error << ", "
       << r.stands.size() << " stands:";
  for (std::size_t i = 0; i < r.stands.size() && i < 3; ++i) *out << " [" << r.stands[i] << "]";
}

Reading lf_reading(const pugi::xml_parse_result& parsed, const pugi::xml_document& head,
                   const std::vector<pugi::xml_node>& lists) {
  Reading r;
  r.status = parsed.status;
  r.description = parsed.description();
  if (!parsed) return r;
  r.publisher = lf_stringParameter(head, "publisher").value_or("-");
  std::vector<ParkPosition> stands;
  try {
    lf_readParkPositions(lists, stands);
  } catch (const UserErrorException& e) {
    r.error = e.what();
  }
  for (const ParkPosition& s : stands)
    r.stands.push_back(fmt::format("{} {} {} {}", s.name, s.options.size(),
                                   s.options.empty() ? "" : s.options.front().registration,
                                   s.options.empty() ? 0 : s.options.front().slots));
  return r;
}

Reading lf_wholeReading(const std::string& text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  std::vector<pugi::xml_node> lists;
  if (doc.child("parkpositions")) lists.push_back(doc.child("parkpositions"));
  return lf_reading(parsed, doc, lists);
}

std::string lf_stand(int i, const std::string& inside = "") {
  return fmt::format(R"(<parkpos id="S{}" latitude="52" longitude="{}" radius="20">)", i, i * 0.001) +
         fmt::format(R"(<opt reg="PH-BXA" day="{}" hh="{},{}"/>)", 1 + i % 7, i % 48, (i + 1) % 48) + inside +
         fmt::format(R"(<opt reg="N{}" airl="AAL" type="B38M" day="2" hh="3" cs="C{}"/>)", i, i) + "</parkpos>\n";
}

// An airport file: head, `before` inside the list ahead of the stands, the stands (stand `at` gets
// `inside` among its options), `after` after the list.
std::string lf_file(int stands, const std::string& before = "", int at = -1, const std::string& inside = "",
                    const std::string& after = "", const std::string& declaration = "<?xml version=\"1.0\"?>") {
  std::string text = declaration +
                     "\n<meta><info name=\"author\" value=\"Kestrove\"/></meta>\n<parameters><parameter "
                     "name=\"publisher\" value=\"Some Pub\"/></parameters>\n<parkpositions>" +
                     before;
  for (int i = 0; i < stands; ++i) text += lf_stand(i, i == at ? inside : "");
  return text + "</parkpositions>\n" + after;
}

class AirportDocumentTest : public AirportTest {};

// Whether the pieces are kept: always, never, or where no cut falls inside the odd construct.
enum class Cut { Kept, Whole, Either };

TEST_F(AirportDocumentTest, PiecesReadAsTheWholeTextDoes) {
  struct Case {
    const char* what;
    std::string text;
    Cut cut;
  };
  std::string twoLists = lf_file(12);
  twoLists.insert(twoLists.find(lf_stand(6)), "</parkpositions><parkpositions>");
  std::string repeated = lf_file(12);
  repeated.replace(repeated.find("id=\"S9\""), 7, "id=\"S2\"");
  std::string latin1 = lf_file(12, "", -1, "", "", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  latin1.replace(latin1.find("id=\"S8\""), 7, "id=\"S\xE9\"");
  std::string truncated = lf_file(12);
  truncated.resize(truncated.find(lf_stand(10)) + 40);
  std::string inAttribute = lf_file(12);
  inAttribute.resize(inAttribute.find("id=\"S11\"") + 6);
  std::string zeroByte = lf_file(12);
  zeroByte.insert(zeroByte.find("</parkpositions>"), std::string("x=\0\"", 3));
  const std::vector<Case> cases{
      {"a plain file", lf_file(12), Cut::Kept},
      {"a byte order mark and no declaration", "\xEF\xBB\xBF" + lf_file(12, "", -1, "", "", ""), Cut::Kept},
      {"a declared UTF-8 encoding", lf_file(12, "", -1, "", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
       Cut::Kept},
      {"parameters after the list",
       lf_file(12, "", -1, "", "<parameters><parameter name=\"publisher\" value=\"Late\"/></parameters>"), Cut::Kept},
      {"a comment holding a stand's close", lf_file(12, "", 5, "<!-- </parkpos> -->"), Cut::Either},
      {"a comment holding a stand's close in every stand",
       [] {
         std::string t = lf_file(0);
         std::string stands;
         for (int i = 0; i < 12; ++i) stands += lf_stand(i, "<!-- </parkpos> -->");
         return t.insert(t.find("</parkpositions>"), stands);
       }(),
       Cut::Whole},
      {"character data holding a stand's close", lf_file(12, "", 5, "<![CDATA[ </parkpos> ]]>"), Cut::Either},
      {"an attribute holding a stand's close", lf_file(12, "", 5, "<opt reg=\"</parkpos>\" day=\"1\" hh=\"1\"/>"),
       Cut::Either},
      {"a second list in the middle", twoLists, Cut::Whole},
      {"a second list after the first", lf_file(12, "", -1, "", "<parkpositions>" + lf_stand(20) + "</parkpositions>"),
       Cut::Whole},
      {"a comment after the list naming its close", lf_file(12, "", -1, "", "<!-- </parkpositions> -->"), Cut::Whole},
      {"stands nested in another element",
       [] {
         std::string t = lf_file(12);
         t.insert(t.find("<parkpositions>") + 15, "<group>");
         return t.insert(t.find("</parkpositions>"), "</group>");
       }(),
       Cut::Whole},
      {"a repeated id in a later piece", repeated, Cut::Kept},
      {"a declared Latin-1 encoding", latin1, Cut::Whole},
      {"an empty list", lf_file(0), Cut::Whole},
      {"a text that breaks off", truncated, Cut::Whole},
      {"a text that breaks off in an attribute", inAttribute, Cut::Whole},
      {"a zero byte after the stands", zeroByte, Cut::Whole},
      {"wide text", std::string("\0<\xBF", 3), Cut::Whole},
      {"a list opened with attributes",
       [] {
         std::string t = lf_file(12);
         return t.replace(t.find("<parkpositions>"), 15, "<parkpositions kind=\"x\">");
       }(),
       Cut::Whole},
  };
  for (const Case& c : cases) {
    const Reading whole = lf_wholeReading(c.text);
    for (const std::size_t pieces : {1u, 2u, 3u, 7u}) {
      AirportDocument document;
      const pugi::xml_parse_result parsed = gf_parseAirportText(c.text, document, pieces);
      EXPECT_EQ(lf_reading(parsed, document.head, document.standLists()), whole)
          << c.what << ", " << pieces << " pieces";
      if (c.cut != Cut::Either) {
        EXPECT_EQ(!document.rest.empty(), c.cut == Cut::Kept && pieces > 1) << c.what << ", " << pieces << " pieces";
      }
    }
  }
}

// The file reader: a large file is cut, a missing one gives the whole parse's error.
TEST_F(AirportDocumentTest, TheFileReaderCutsLargeFilesAndReportsMissingOnes) {
  const std::string text = lf_file(20000);
  writeProgramFile("big.xml", text);
  AirportDocument document;
  ASSERT_TRUE(gf_loadAirportDocument(program("big.xml"), document));
  EXPECT_EQ(document.rest.empty(), gf_parsePiecesFor(text.size()) == 1);
  pugi::xml_parse_result ok;
  ok.status = pugi::status_ok;
  EXPECT_EQ(lf_reading(ok, document.head, document.standLists()), lf_wholeReading(text));

  AirportDocument missing;
  pugi::xml_document plain;
  EXPECT_EQ(gf_loadAirportDocument(program("none.xml"), missing).parsed.status,
            plain.load_file(program("none.xml").c_str()).status);
}

// Nesting beyond the bound is refused wherever it lies, in the head or in a later piece, with the
// depth a whole read would measure; a file too large is not read at all.
TEST_F(AirportDocumentTest, TheFileReaderRefusesDeepNestingInAnyPieceAndFilesTooLarge) {
  const auto deep = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<x>";
    for (int i = 0; i < levels; ++i) text += "</x>";
    return text;
  };
  // A stand lies at level 2, so 62 levels inside it reach the bound exactly.
  struct Case {
    const char* what;
    int at;
    int levels;
    bool taken;
  };
  const Case cases[] = {
      {"at the bound in the last piece", 29999, kMaxDocumentDepth - 2, true},
      {"one deeper in the last piece", 29999, kMaxDocumentDepth - 1, false},
      {"one deeper in the head", 0, kMaxDocumentDepth - 1, false},
      {"100,000 deep in the middle", 15000, 100000, false},
  };
  for (const Case& c : cases) {
    const std::string text = lf_file(30000, "", c.at, deep(c.levels));
    ASSERT_GT(gf_parsePiecesFor(text.size()), 1u) << "the file is read in pieces";
    writeProgramFile("big.xml", text);
    AirportDocument document;
    const BoundedXml loaded = gf_loadAirportDocument(program("big.xml"), document);
    EXPECT_EQ(static_cast<bool>(loaded), c.taken) << c.what;
    EXPECT_EQ(loaded.refusal, c.taken ? "" : "nested deeper than 64 levels") << c.what;
    if (!c.taken) {
      EXPECT_TRUE(document.standLists().empty()) << c.what;
    }
  }
  writeProgramFile("huge.xml", lf_file(1));
  std::filesystem::resize_file(program("huge.xml"), kMaxXmlFileBytes + 1);  // sparse: costs no disk
  AirportDocument document;
  EXPECT_EQ(gf_loadAirportDocument(program("huge.xml"), document).description(),
            "larger than 256 MB (268435457 bytes)");
}

}  // namespace
}  // namespace kvt
