// The engine's outbox of creations: its stages (placed and built live ones, static ones) share one list,
// and each keeps its own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "traffic/creation_outbox.h"
#include "tests/support/typed_ids.h"

namespace kvt::test {
namespace {

// Fills one outbox through its three views and reads it back through each of them. Pushes of
// placed ids, built requests and static requests are interleaved on purpose. Each view must still
// give back just its own entries in push order, and erasing, clearing or popping through one view
// must leave the other two alone. Requests are made from plain numbers, so a callsign follows from
// its id: 10 becomes CS10.
AiCreateRequest lf_built(HexId hexId) {
  AiCreateRequest r;
  r.callsign = "CS" + std::to_string(gf_idValue(hexId));
  r.hexId = hexId;
  return r;
}

AiCreateRequest lf_built(std::uint32_t hexId) { return lf_built(HexId{hexId}); }

// A template, because the built view and the static view are both read through it.
template <class Requests>
std::vector<HexId> lf_builtIds(const Requests& built) {
  std::vector<HexId> out;
  for (const AiCreateRequest& r : built) out.push_back(r.hexId);
  return out;
}

struct OutboxFixture : ::testing::Test {
  // Has to stay the first member: members are initialised in declaration order, and the three
  // views below are constructed from it.
  CreationOutbox outbox;
  PlacedCreations placed{outbox};
  BuiltCreations built{outbox};
  StaticCreations statics{outbox};
};

TEST_F(OutboxFixture, EachStageKeepsItsOwnOrderWhileTheirEntriesInterleave) {
  placed.push_back(HexId{1});
  built.push_back(lf_built(10));
  placed.push_back(HexId{2});
  built.push_back(lf_built(20));
  placed.push_back(HexId{3});
  EXPECT_EQ(placed, gf_hexIds({1, 2, 3}));
  EXPECT_EQ(lf_builtIds(built), gf_hexIds({10, 20}));
  EXPECT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[2], HexId{3});
  EXPECT_EQ(built[1].hexId, HexId{20});
  EXPECT_EQ(built.front().hexId, HexId{10});

  // Building the middle placed entry puts its request behind the built ones waiting already.
  AiCreateRequest request = lf_built(placed[1]);
  // The id was read into the request before this erase. Afterwards index 1 gives 3, no longer 2.
  placed.eraseAt(1);
  built.push_back(std::move(request));
  EXPECT_EQ(placed, gf_hexIds({1, 3}));
  EXPECT_EQ(lf_builtIds(built), gf_hexIds({10, 20, 2}));

  built.pop_front();
  EXPECT_EQ(lf_builtIds(built), gf_hexIds({20, 2}));
  EXPECT_EQ(placed, gf_hexIds({1, 3})) << "the placed ones are not touched";
}

TEST_F(OutboxFixture, ErasingAndClearingTouchOnlyTheirStage) {
  struct Case {
    const char* name;
    void (*act)(OutboxFixture&);
    std::vector<std::uint32_t> placed, built, statics;
  };
  const std::vector<Case> cases = {
      {"clearing the placed", [](OutboxFixture& f) { f.placed.clear(); }, {}, {10, 20}, {5, 6}},
      {"clearing the built", [](OutboxFixture& f) { f.built.clear(); }, {1, 2}, {}, {5, 6}},
      {"clearing the statics", [](OutboxFixture& f) { f.statics.clear(); }, {1, 2}, {10, 20}, {}},
      {"erasing a found placed id",
       [](OutboxFixture& f) { f.placed.erase(std::find(f.placed.begin(), f.placed.end(), HexId{2})); },
       {1},
       {10, 20},
       {5, 6}},
      {"erasing every built request of a callsign",
       [](OutboxFixture& f) {
         // The loop steps on only where nothing was erased; erase itself gives the next position,
         // so no neighbour is skipped.
         for (auto it = f.built.begin(); it != f.built.end();)
           it = it->callsign == "CS10" ? f.built.erase(it) : std::next(it);
       },
       {1, 2},
       {20},
       {5, 6}},
      {"sending the first static", [](OutboxFixture& f) { f.statics.pop_front(); }, {1, 2}, {10, 20}, {6}},
  };
  for (const Case& c : cases) {
    // The fixture lives through the whole loop, so each case has to empty the shared list and
    // refill it. The common order is then 5, 1, 10, 6, 2, 20.
    outbox.entries.clear();
    statics.push_back(lf_built(5));
    placed.push_back(HexId{1});
    built.push_back(lf_built(10));
    statics.push_back(lf_built(6));
    placed.push_back(HexId{2});
    built.push_back(lf_built(20));
    c.act(*this);
    EXPECT_EQ(placed, gf_hexIds(c.placed)) << c.name;
    EXPECT_EQ(lf_builtIds(built), gf_hexIds(c.built)) << c.name;
    EXPECT_EQ(lf_builtIds(statics), gf_hexIds(c.statics)) << c.name;
    EXPECT_EQ(placed.empty(), c.placed.empty()) << c.name;
    EXPECT_EQ(built.empty(), c.built.empty()) << c.name;
    EXPECT_EQ(statics.size(), c.statics.size()) << c.name;
  }
}

}  // namespace
}  // namespace kvt::test
