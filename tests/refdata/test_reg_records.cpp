/*
 * Checks that the flat look-up of the registration records stays in step with the map they are
 * kept in. The tests fill, change, erase, copy, move, assign and clear the records, and after most
 * of these steps a shared helper walks the map and compares addresses. A look-up must return the
 * map's own record, so an index left pointing into another container fails even when the contents
 * are equal.
 */
#include "refdata/reg_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kvt {
namespace {

// The flat look-up finds every record the map holds, at the map's own record, after each way of
// filling, changing, copying and emptying the records.
void lf_expectIndexed(const RegRecords& records) {
  std::size_t seen = 0;
  for (const auto& [reg, info] : records) {
    EXPECT_EQ(records.lookup(reg), &info) << reg;
    ++seen;
  }
  EXPECT_EQ(seen, records.size());
}

TEST(RegRecords, LookupFollowsEveryChange) {
  RegRecords records;
  EXPECT_EQ(records.lookup("G-ABCD"), nullptr);
  records["G-ABCD"] = RegInfo{"BAW", "A320", "", false};
  records.emplace("D-AIZA", RegInfo{"DLH", "A320", "DLH", false});
  // A second emplace under the same key is refused, and DLH stays the airline, as checked below.
  EXPECT_FALSE(records.emplace("D-AIZA", RegInfo{"XXX", "", "", false}).second);
  records["G-ABCD"].operatorCode = "SHT";
  ASSERT_NE(records.lookup("G-ABCD"), nullptr);
  EXPECT_EQ(records.lookup("G-ABCD")->operatorCode, "SHT");
  EXPECT_EQ(records.lookup("D-AIZA")->airline, "DLH");
  // Forty characters exceed the short-string buffer of the common standard libraries, so this key
  // lives on the heap.
  const std::string longReg(40, 'R');
  records[longReg].airline = "LNG";
  lf_expectIndexed(records);

  EXPECT_EQ(records.erase("G-ABCD"), 1u);
  EXPECT_EQ(records.lookup("G-ABCD"), nullptr);
  EXPECT_FALSE(records.contains("G-ABCD"));
  lf_expectIndexed(records);

  RegRecords copy = records;
  lf_expectIndexed(copy);
  EXPECT_NE(copy.lookup("D-AIZA"), records.lookup("D-AIZA")) << "a copy looks up its own records";
  RegRecords moved = std::move(copy);
  lf_expectIndexed(moved);
  EXPECT_EQ(moved.lookup(longReg)->airline, "LNG");

  records = {{"N1", RegInfo{"", "C172", "", false}}};
  lf_expectIndexed(records);
  EXPECT_EQ(records.lookup("D-AIZA"), nullptr);
  // Copy assignment over filled records must drop the old index entry for N1 and point at the new
  // copies.
  records = moved;
  lf_expectIndexed(records);
  records.clear();
  EXPECT_EQ(records.lookup("D-AIZA"), nullptr);
  EXPECT_TRUE(records.empty());
}

TEST(RegRecords, ManyRecordsStayFound) {
  RegRecords records;
  for (int i = 0; i < 5000; ++i) records["F-" + std::to_string(i)].airline = std::to_string(i % 7);
  // Erasing the even numbers leaves 2500 odd ones, with gaps spread throughout the index.
  for (int i = 0; i < 5000; i += 2) records.erase("F-" + std::to_string(i));
  lf_expectIndexed(records);
  EXPECT_EQ(records.size(), 2500u);
  EXPECT_EQ(records.lookup("F-10"), nullptr);
  ASSERT_NE(records.lookup("F-11"), nullptr);
  // 11 leaves 4 when divided by 7.
  EXPECT_EQ(records.lookup("F-11")->airline, "4");
}

}  // namespace
}  // namespace kvt
