/*
 * Pins down the exact results of the text helpers with tables of inputs and expected outputs.
 * Splitting, comparing and number formatting are checked on their edge cases, such as a final
 * separator or a missing quote. The UTF conversions are run in both directions on valid text, and
 * must throw with a fixed direction, code and message on invalid text.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/text.h"
#include "core/utf.h"

namespace kvt {
namespace {

using Parts = std::vector<std::string>;

TEST(TextSplit, TrimsAndSplitsLikeAStream) {
  struct Case {
    std::string text;
    Parts csv;
  };
  const Case cases[] = {
      {" a , b ,c", {"a", "b", "c"}},
      {"a,", {"a"}},       // a final comma adds nothing
      {"a, ", {"a", ""}},  // ... unless something (a blank) follows it
      {",a", {"", "a"}},
      {"", {}},
      {"a,,b", {"a", "", "b"}},
      {"\t x y \r\n", {"x y"}},
      {",", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gf_splitCsv(c.text), c.csv) << '[' << c.text << ']';
    std::string semi = c.text;
    // The same table serves both splitters: with its commas swapped for semicolons, a text must
    // give the same parts.
    for (char& ch : semi) ch = ch == ',' ? ';' : ch;
    EXPECT_EQ(gf_splitSemicolon(semi), c.csv) << '[' << semi << ']';
  }
  EXPECT_EQ(gf_trim(" \t\r\n "), "");
  EXPECT_EQ(gf_trim("  in ner  "), "in ner");
}

// Blanks after a comma go, while those inside an entry stay, as in "A B, C". A final comma is kept
// here, although the splitter adds no part for it.
TEST(TextSplit, NormalizesCommaLists) {
  const std::pair<std::string, std::string> cases[] = {
      {"GA, GB", "GA,GB"}, {"GA,GB", "GA,GB"},   {"  ", ""},
      {"A B, C", "A B,C"}, {"GA,GB,", "GA,GB,"}, {"GA,GB, ", "GA,GB,"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    gf_normalizeCommaList(text);
    EXPECT_EQ(text, out) << '[' << in << ']';
  }
}

// Without quotes the whole text comes back, but a single quote or an empty pair gives an empty
// result. A colon splits the text just when it is the sole one: "a:b:c" yields "a" and no second
// part.
TEST(TextSplit, QuotesAndColons) {
  EXPECT_EQ(gf_betweenQuotes(R"(title="Airbus A320 Neo")"), "Airbus A320 Neo");
  EXPECT_EQ(gf_betweenQuotes("no quotes"), "no quotes");
  EXPECT_EQ(gf_betweenQuotes(R"(one " only)"), "");
  EXPECT_EQ(gf_betweenQuotes(R"(x="" y)"), "");

  struct Case {
    std::string text;
    std::string first;
    std::string second;  // starting from "old"
  };
  const Case cases[] = {
      {"EGLL", "EGLL", ""}, {"EGLL:12", "EGLL", "12"}, {"a:b:c", "a", ""}, {"EGLL:", "EGLL", ""}, {":x", "", "x"},
  };
  for (const Case& c : cases) {
    // Starting from "old" shows that the second part is cleared when there is none, not left as it
    // was.
    std::string second = "old";
    EXPECT_EQ(gf_splitAtColon(c.text, second), c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

// The first argument of gf_equalsUpper must already be in upper case, since the second alone is
// folded: ".xml" does not even match itself. The star is no wildcard either: "DLH123" matches
// "DLH123*" but not "DLH12*".
TEST(TextCompare, UpperAndStar) {
  EXPECT_TRUE(gf_equalsUpper(".XML", ".xml"));
  EXPECT_TRUE(gf_equalsUpper(".XML", ".XmL"));
  EXPECT_FALSE(gf_equalsUpper(".xml", ".xml"));
  EXPECT_FALSE(gf_equalsUpper(".XML", ".xm"));
  EXPECT_TRUE(gf_equalsWithStar("DLH123", "DLH123*"));
  EXPECT_FALSE(gf_equalsWithStar("DLH123", "DLH123"));
  EXPECT_FALSE(gf_equalsWithStar("DLH123", "DLH12*"));
  EXPECT_FALSE(gf_equalsWithStar("", ""));
}

// Whole values print without decimals and others with one. The test for a whole value comes before
// the rounding, so 0.96 gives "1.0" and not "1".
TEST(TextNumbers, FormatNumberAndSocketTexts) {
  const std::pair<float, std::string> numbers[] = {
      {3.0f, "3"},
      {2.5f, "2.5"},
      {-0.5f, "-0.5"},
      {0.96f, "1.0"},
      {std::numeric_limits<float>::infinity(), "INF"},
      {std::nanf(""), "NAN"},
      {-12.0f, "-12"},
  };
  for (const auto& [value, text] : numbers) EXPECT_EQ(gf_formatNumber(value), text) << value;

  EXPECT_EQ(gf_socketErrorText(10061), "10061 Connection refused");
  EXPECT_EQ(gf_socketErrorText(10040), "10040 Messenger too long");
  EXPECT_EQ(gf_socketErrorText(11004), "11004 No host data of that type was found");
  EXPECT_EQ(gf_socketErrorText(0), "0 Unknown errror code");
  EXPECT_EQ(gf_socketErrorText(99999), "99999 Unknown errror code");
}

TEST(Utf, ConvertsValidTextBothWays) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"EGLL", u"EGLL"},
      {"Z\xC3\xBCrich", u"Z\u00FCrich"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x9B\xA9", u"\U0001F6E9"},  // a surrogate pair
      {"\xEF\xBB\xBF", u"\uFEFF"},
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(gf_utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(gf_utf16ToUtf8(utf16), utf8);
  }
}

// Direction 0 stands for UTF-8 to UTF-16, and 1 in the next test for the way back. Line
// ADD_FAILURE is reached just when the conversion accepts the text, because a refusal leaves the
// try block by the exception.
TEST(Utf, RefusesInvalidUtf8) {
  const std::string invalid[] = {
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "ab\xE2\x82",        // truncated at the end
      "\x80x",             // stray continuation byte
      "\xFF",
      "a\xC3(",  // broken continuation
  };
  for (const std::string& text : invalid) {
    try {
      gf_utf8ToUtf16(text);
      ADD_FAILURE() << "accepted invalid UTF-8 of " << text.size() << " bytes";
    } catch (const win32::Utf8ConversionException& e) {
      EXPECT_EQ(e.direction(), 0);
      EXPECT_EQ(e.errorCode(), 1113u);
      EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
    }
  }
}

TEST(Utf, RefusesUnpairedSurrogates) {
  const std::u16string invalid[] = {
      std::u16string(1, char16_t(0xD800)),
      std::u16string(u"a") + char16_t(0xDC00),
      std::u16string(1, char16_t(0xD83D)) + u"x",
      std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D),
  };
  for (const std::u16string& text : invalid) {
    try {
      gf_utf16ToUtf8(text);
      ADD_FAILURE() << "accepted an unpaired surrogate";
    } catch (const win32::Utf8ConversionException& e) {
      EXPECT_EQ(e.direction(), 1);
      EXPECT_EQ(e.errorCode(), 1113u);
      EXPECT_STREQ(e.what(), "Invalid UTF-16 sequence found in input string.");
    }
  }
}

}  // namespace
}  // namespace kvt
