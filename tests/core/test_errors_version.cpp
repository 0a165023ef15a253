/*
 * Checks the message texts of the program's exception types and the reading, printing and ordering
 * of version numbers. The exceptions are built directly and their what() texts compared. Version
 * texts come in a dotted and a JSON form, and input that cannot be read ends as zeros instead of
 * an exception, so the tests compare values throughout.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/version.h"

namespace kvt {
namespace {

TEST(ErrorTypes, MessagesFollowTheCode) {
  struct Case {
    bool user;
    int code;
    std::string text;
    std::string message;
  };
  // User error 99 shows its text alone; the other codes put the number in front, even when the
  // text is empty.
  const Case cases[] = {
      {true, 99, "New version available", "New version available"},
      {true, 0, "T", "0: T"},
      {true, 41, "T", "41: T"},
      {true, 41, "", "41: "},
      {false, -1, "socket", "sys error -1: socket"},
      {false, 40, "", "sys error 40: "},
  };
  for (const Case& c : cases) {
    // what() points into a temporary exception, so its text is copied while that object still
    // lives.
    std::string what = c.user ? std::string(UserErrorException(c.code, c.text).what())
                              : std::string(SysErrorException(c.code, c.text).what());
    EXPECT_EQ(what, c.message) << c.code;
  }
}

TEST(ErrorTypes, ConversionErrorKeepsCodeAndDirectionWhenCaughtByValue) {
  try {
    throw win32::Utf8ConversionException("Invalid UTF-16 sequence found in input string.", 1113, 1);
  } catch (const win32::Utf8ConversionException& caught) {
    win32::Utf8ConversionException e = caught;  // a copy keeps both fields
    EXPECT_EQ(e.errorCode(), 1113u);
    EXPECT_EQ(e.direction(), 1);
    EXPECT_STREQ(e.what(), "Invalid UTF-16 sequence found in input string.");
  }
  EXPECT_STREQ(gf_utf8OverflowError().what(), "Input string too long: size_t-length doesn't fit into int.");
}

TEST(VersionValue, ParsesDottedAndJsonTexts) {
  struct Case {
    std::string text;
    Version expected;
  };
  // A dotted text must fit the form as a whole, so a trailing blank or carriage return gives
  // 0.0.0, the same value as a real "0.0.0". JSON fields are taken in the order major, minor,
  // patch up to the first that fails: a minor of "2" as a string leaves 1.0.0 although patch is
  // good. A missing field just stays 0, booleans count as 1 or 0, and 1.5 is cut to 1.
  const Case cases[] = {
      {"10.7.1", {10, 7, 1}},
      {"0.0.0", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"1.2", {0, 0, 0}},
      {"10.7.1 ", {0, 0, 0}},
      {" 10.7.1", {0, 0, 0}},
      {"12345", {0, 0, 0}},  // a bare number is no version
      {"1a2b3", {0, 0, 0}},  // only dots separate the numbers
      {"10.7.1\r", {0, 0, 0}},
      {"99999999999.1.1", {0, 0, 0}},
      {"1.99999999999.1", {1, 0, 0}},  // the fields before the failing one stay
      {R"({"major":1,"minor":2,"patch":3})", {1, 2, 3}},
      {R"({"major":1,"minor":2})", {1, 2, 0}},
      {R"({"major":true,"minor":false,"patch":7})", {1, 0, 7}},
      {R"({"major":1,"minor":"2","patch":3})", {1, 0, 0}},
      {R"({"major":99999999999,"minor":2,"patch":3})", {0, 0, 0}},
      {R"({"major":1.5,"minor":2,"patch":3})", {1, 2, 3}},
      {R"({"major":1e300,"minor":2,"patch":3})", {0, 0, 0}},
      {R"([1,2,3])", {0, 0, 0}},
      {R"({"major":1,)", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Version(c.text), c.expected) << c.text;
  }
}

TEST(VersionValue, LongOutsideLinesEndQuickly) {
  // A downloaded version file can hold anything; these texts must neither hang nor crash.
  const std::string texts[] = {std::string(100000, '9'), std::string(100000, '1') + ".1.1", std::string(50000, '.'),
                               "1." + std::string(100000, '2') + ".x", "{\"major\":" + std::string(100000, '1') + "}"};
  for (const std::string& text : texts) {
    EXPECT_EQ(Version(text), Version(0, 0, 0));
  }
}

TEST(VersionValue, PrintsAndOrders) {
  EXPECT_EQ(Version(10, 7, 1).toString(), "10.7.1");
  // This literal and the one compared with g_programVersion below must change together with the
  // program version, as must the log header in the log tests.
  EXPECT_EQ(g_programVersion.toString(), "10.7.1");
  EXPECT_LT(Version(10, 6, 9), Version(10, 7, 1));
  EXPECT_LT(Version(10, 7, 1), Version(11, 0, 0));
  EXPECT_LT(Version(10, 7, 0), Version(10, 7, 1));
  EXPECT_EQ(Version("10.7.1"), g_programVersion);
  // The minor number decides before the patch is looked at, so 8.0 beats 7.99.
  EXPECT_GT(Version(10, 8, 0), Version(10, 7, 99));
  EXPECT_EQ(Version(Version(3, 4, 5).toString()), Version(3, 4, 5));
}

}  // namespace
}  // namespace kvt
