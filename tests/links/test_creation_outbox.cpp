// The engine's outbox of live creations: its two stages share one list, and each keeps its own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "links/creation_outbox.h"
#include "tests/support/typed_ids.h"

namespace kvt::test {
namespace {

// The callsign follows from the id, so id 10 gives "CS10", which the erase by callsign below
// relies on.
AiCreateRequest lf_built(HexId hexId) {
  AiCreateRequest r;
  r.callsign = "CS" + std::to_string(gf_idValue(hexId));
  r.hexId = hexId;
  return r;
}

AiCreateRequest lf_built(std::uint32_t hexId) { return lf_built(HexId{hexId}); }

// Reduces the requests to their ids in iteration order, so one comparison checks both content and
// order.
std::vector<HexId> lf_builtIds(const BuiltCreations& built) {
  std::vector<HexId> out;
  for (const AiCreateRequest& r : built) out.push_back(r.hexId);
  return out;
}

// The outbox is declared first because members are constructed in declaration order and both
// stages are built on it.
struct OutboxFixture : ::testing::Test {
  CreationOutbox outbox;
  PlacedCreations placed{outbox};
  BuiltCreations built{outbox};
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
  // The id 2 was read into the request before this line; once the entry is gone, placed[1] is 3.
  placed.eraseAt(1);
  built.push_back(std::move(request));
  EXPECT_EQ(placed, gf_hexIds({1, 3}));
  EXPECT_EQ(lf_builtIds(built), gf_hexIds({10, 20, 2}));

  // Takes the first built request, 10, although the placed id 1 was pushed before it.
  built.pop_front();
  EXPECT_EQ(lf_builtIds(built), gf_hexIds({20, 2}));
  EXPECT_EQ(placed, gf_hexIds({1, 3})) << "the placed ones are not touched";
}

TEST_F(OutboxFixture, ErasingAndClearingTouchOnlyTheirStage) {
  struct Case {
    const char* name;
    void (*act)(PlacedCreations&, BuiltCreations&);
    std::vector<std::uint32_t> placed, built;
  };
  const std::vector<Case> cases = {
      {"clearing the placed", [](PlacedCreations& p, BuiltCreations&) { p.clear(); }, {}, {10, 20}},
      {"clearing the built", [](PlacedCreations&, BuiltCreations& b) { b.clear(); }, {1, 2}, {}},
      {"erasing a found placed id",
       [](PlacedCreations& p, BuiltCreations&) { p.erase(std::find(p.begin(), p.end(), HexId{2})); },
       {1},
       {10, 20}},
      {"erasing every built request of a callsign",
       [](PlacedCreations&, BuiltCreations& b) {
         // Moves on with the iterator erase returns, since the erased one must not be advanced;
         // only "CS10" matches, so 20 stays.
         for (auto it = b.begin(); it != b.end();) it = it->callsign == "CS10" ? b.erase(it) : std::next(it);
       },
       {1, 2},
       {20}},
  };
  for (const Case& c : cases) {
    // Emptying the shared list empties both stages, so every case starts from the same
    // interleaving: 1, 10, 2, 20.
    outbox.entries.clear();
    placed.push_back(HexId{1});
    built.push_back(lf_built(10));
    placed.push_back(HexId{2});
    built.push_back(lf_built(20));
    c.act(placed, built);
    EXPECT_EQ(placed, gf_hexIds(c.placed)) << c.name;
    EXPECT_EQ(lf_builtIds(built), gf_hexIds(c.built)) << c.name;
    // One stage must report empty even while the shared list still holds the other stage's two
    // entries.
    EXPECT_EQ(placed.empty(), c.placed.empty()) << c.name;
    EXPECT_EQ(built.empty(), c.built.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kvt::test
