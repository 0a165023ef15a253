// Outside XML and JSON read with a bound on their nesting depth.
#include <string>

#include <gtest/gtest.h>

#include "core/bounded_documents.h"

namespace kvt {
namespace {

std::string lf_nestedJson(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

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
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "JSON nested deeper than 64 levels");
    }
    EXPECT_TRUE(gf_parseBoundedJsonOrDiscarded(lf_nestedJson(levels)).is_discarded());
  }
  std::string objects;
  for (int i = 0; i < 1000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(1000, '}');
  EXPECT_THROW(gf_parseBoundedJson(objects), std::invalid_argument);
  EXPECT_THROW(gf_parseBoundedJson("{"), nlohmann::json::parse_error);
  EXPECT_TRUE(gf_parseBoundedJsonOrDiscarded("{").is_discarded());
}

TEST(BoundedDocuments, XmlDepthIsMeasuredOverEveryBranch) {
  struct Case {
    std::string text;
    bool within;
  };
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
    ASSERT_TRUE(doc.load_string(c.text.c_str()));
    EXPECT_EQ(gf_xmlDepthWithin(doc), c.within) << c.text.substr(0, 80);
  }
  pugi::xml_document empty;
  EXPECT_TRUE(gf_xmlDepthWithin(empty));
}

}  // namespace
}  // namespace kvt
