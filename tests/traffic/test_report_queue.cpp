// The report queue of a live flight: its order through the ring's wrap and growth, and the front
// report's keys it keeps beside the ring, which must follow every change of the front.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "traffic/report_queue.h"

namespace kvt {
namespace {

// Report n: keys that tell it apart from every other.
PositionReport lf_report(int n) {
  PositionReport r;
  r.latitude = 40.0 + n;
  r.longitude = 8.0 + n;
  // Due ticks identify the reports: report 5 is due at 1500, report 6 at 1600. The expected values
  // further down are worked out from this.
  r.dueTick = 1000 + 100 * n;
  // Neighbouring reports differ in hold, so after a pop by one a kept key from the old front is
  // wrong here as well.
  r.hold = n % 2 == 0;
  return r;
}

// Reports first..last-1 pushed at the back.
ReportQueue lf_queue(int first, int last) {
  ReportQueue q;
  for (int n = first; n < last; ++n) q.push_back(lf_report(n));
  return q;
}

// The due ticks from the front, read without writable access.
std::vector<std::int32_t> lf_dues(const ReportQueue& q) {
  std::vector<std::int32_t> dues;
  for (std::size_t i = 0; i < q.size(); ++i) dues.push_back(q[i].dueTick);
  return dues;
}

void lf_expectKeysOfFront(const ReportQueue& q) {
  // A failed ASSERT leaves only this helper. It keeps front() from being called on an empty queue,
  // but the calling test goes on.
  ASSERT_FALSE(q.empty());
  const PositionReport& front = q.front();
  // The parameter is const, so front() is the reading overload and the comparison itself hands out
  // no writable access to the front.
  const FrontKeys keys = q.frontKeys();
  EXPECT_EQ(keys.dueTick, front.dueTick);
  EXPECT_EQ(keys.hold, front.hold);
  EXPECT_EQ(keys.latitude, front.latitude);
}

struct FrontChange {
  // Becomes the last part of the test's name, so it must be unique among the rows and usable in an
  // identifier.
  std::string name;
  int first, last;  // the queue before: reports first..last-1
  std::function<void(ReportQueue&)> change;
  std::int32_t frontDue;  // the front's due tick after
  bool keysStayKnown;     // the change leaves the front alone and the keys need no new read
};

class ReportQueueFront : public ::testing::TestWithParam<FrontChange> {};

// Builds a queue, turns it five places, has the keys read once, applies the change, and then
// compares the kept keys with the real front.
TEST_P(ReportQueueFront, KeptKeysFollowTheFront) {
  const FrontChange& c = GetParam();
  ReportQueue q = lf_queue(c.first, c.last);
  // Wrapped: the front away from the ring's start, so that growth and index 0 are not slot 0.
  for (int n = 0; n < 5; ++n) {
    // Popping before pushing keeps the size at its starting value, so this loop alone asks for no
    // more room. Reports 0 to 9 become 5 to 14, and reports 0 to 2 become 5 to 7: the front is
    // then report 5, due 1500.
    q.pop_front();
    q.push_back(lf_report(c.last + n));
  }
  // The keys must be known before the change. Otherwise the later read would fetch them fresh and
  // a missed update would go unnoticed.
  q.frontKeys();
  ASSERT_TRUE(q.frontKeysKnown());
  c.change(q);
  // Asked before the keys are compared, because comparing reads them and makes them known again. A
  // row with false demands nothing here; only the values count.
  if (c.keysStayKnown) {
    EXPECT_TRUE(q.frontKeysKnown());
  }
  lf_expectKeysOfFront(q);
  EXPECT_EQ(q.frontKeys().dueTick, c.frontDue);
  // The line above checks the kept key, this one the report in the ring, read without writable
  // access.
  EXPECT_EQ(std::as_const(q).front().dueTick, c.frontDue);
}

// Due at 6000, beyond the turned queues' own reports, whose latest is report 20 at 3000, so it
// cannot be mistaken for one of them.
const PositionReport kNew = [] {
  PositionReport r = lf_report(50);
  r.hold = false;
  return r;
}();

// Before each change the front is report 5, due 1500. The end of an erase is exclusive: erase(0,
// 3) takes reports 5, 6 and 7 and leaves report 8 in front, due 1800, while erase(1, 3) takes 6
// and 7 and leaves the front alone.
INSTANTIATE_TEST_SUITE_P(
    EveryChange, ReportQueueFront,
    ::testing::Values(FrontChange{"PushFront", 0, 10, [](ReportQueue& q) { q.push_front(kNew); }, kNew.dueTick, false},
                      FrontChange{"PopFront", 0, 10, [](ReportQueue& q) { q.pop_front(); }, 1600, false},
                      FrontChange{"EraseFromFront", 0, 10, [](ReportQueue& q) { q.erase(0, 3); }, 1800, false},
                      FrontChange{"EraseBehindFront", 0, 10, [](ReportQueue& q) { q.erase(1, 3); }, 1500, true},
                      FrontChange{"InsertAtFront", 0, 10, [](ReportQueue& q) { q.insert(0, kNew); }, kNew.dueTick,
                                  false},
                      FrontChange{"InsertBehindFront", 0, 10, [](ReportQueue& q) { q.insert(1, kNew); }, 1500, true},
                      FrontChange{"ClearAndPush", 0, 10,
                                  [](ReportQueue& q) {
                                    // On an empty queue push_back also sets the front, so keys
                                    // from before the clear must not survive it.
                                    q.clear();
                                    q.push_back(kNew);
                                  },
                                  kNew.dueTick, false},
                      FrontChange{"PopBackToEmptyAndPush", 0, 3,
                                  [](ReportQueue& q) {
                                    while (!q.empty()) q.pop_back();
                                    q.push_back(kNew);
                                  },
                                  kNew.dueTick, false},
                      FrontChange{"PushBackThroughGrowth", 0, 16,
                                  [](ReportQueue& q) {
                                    // Sixteen reports become 56. The keys are values and not a
                                    // place in the ring, so they stay right when the reports move
                                    // to a larger one.
                                    for (int n = 0; n < 40; ++n) q.push_back(kNew);
                                  },
                                  1500, true},
                      FrontChange{"PopBackBehindFront", 0, 10, [](ReportQueue& q) { q.pop_back(); }, 1500, true},
                      FrontChange{"CutToFront", 0, 10, [](ReportQueue& q) { q.cutToFront(); }, 1500, true},
                      FrontChange{"WriteThroughFront", 0, 10, [](ReportQueue& q) { q.front().dueTick = 7; }, 7, false},
                      FrontChange{"WriteThroughIndexZero", 0, 10,
                                  [](ReportQueue& q) {
                                    q[0].hold = !q[0].hold;
                                    q[0].latitude = -80;
                                    q[0].dueTick = 8;
                                  },
                                  8, false},
                      FrontChange{"WriteThroughBackOfOne", 0, 10,
                                  [](ReportQueue& q) {
                                    // With a single report left, back() is the front too, so a
                                    // write through it must reach the keys.
                                    q.cutToFront();
                                    q.back().dueTick = 9;
                                  },
                                  9, false},
                      FrontChange{"WriteBehindFront", 0, 10, [](ReportQueue& q) { q[1].dueTick = 10; }, 1500, true},
                      FrontChange{"WriteThroughHeldReference", 0, 10,
                                  [](ReportQueue& q) {
                                    // The writes come after front() has returned, so the keys have
                                    // to be read again later and not at the moment of the call.
                                    PositionReport& r = q.front();
                                    r.dueTick = 11;
                                    r.hold = true;
                                  },
                                  11, false}),
    [](const ::testing::TestParamInfo<FrontChange>& p) { return p.param.name; });

// Reports 6 to 39 remain after the pops and pushes, then 5 goes in front and 100 at index 3.
// Indexes 10 and 11 now hold reports 14 and 15, which the erase takes out.
TEST(ReportQueue, KeepsOrderThroughWrapAndGrowth) {
  ReportQueue q = lf_queue(0, 16);
  for (int n = 0; n < 6; ++n) q.pop_front();
  for (int n = 16; n < 40; ++n) q.push_back(lf_report(n));
  q.push_front(lf_report(5));
  q.insert(3, lf_report(100));
  q.erase(10, 12);
  std::vector<std::int32_t> want;
  for (int n = 5; n < 40; ++n) want.push_back(lf_report(n).dueTick);
  want.insert(want.begin() + 3, lf_report(100).dueTick);
  want.erase(want.begin() + 10, want.begin() + 12);
  EXPECT_EQ(lf_dues(q), want);
  lf_expectKeysOfFront(q);
}

TEST(ReportQueue, CopiesKeepTheirOwnKeys) {
  ReportQueue a = lf_queue(0, 4);
  // Has the keys known before the copy, so the copy is made with them and must not follow the
  // later write to the original.
  a.frontKeys();
  ReportQueue b = a;
  a.front().dueTick = 1;
  EXPECT_EQ(b.frontKeys().dueTick, 1000);
  EXPECT_EQ(a.frontKeys().dueTick, 1);
  ReportQueue c = std::move(b);
  c.pop_front();
  EXPECT_EQ(c.frontKeys().dueTick, 1100);
  lf_expectKeysOfFront(c);
}

}  // namespace
}  // namespace kvt
