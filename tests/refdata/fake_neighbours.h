#pragma once
// Stand-ins for what the livery library and the airport parking data give the reference data: tests fill
// these tables, and gf_resetFakeNeighbours installs hooks (refdata/neighbour_hooks.h) that answer from them.
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "refdata/neighbour_hooks.h"

namespace kvt::test {

struct FakeNeighbours {
  std::set<std::string> typesWithLiveries;
  std::map<std::string, std::set<std::string>> airlineTypes;  // airline -> types it has liveries of
  std::vector<std::string> airlinePrefixes;
  std::array<std::vector<std::string>, kCategoryModelLists> categoryModels;  // types per category list
  std::map<std::string, std::pair<double, std::string>> nearestStands;       // ICAO -> distance, stand id
  std::vector<std::string> standProbes;                                      // ICAO codes asked, in order
  std::vector<std::string> reportLines;
};

// Called at the start of every test that uses them: empties the tables and installs the fakes.
FakeNeighbours& gf_fakeNeighbours();
void gf_resetFakeNeighbours();
// Puts the "nothing installed" hooks back (called by tests that end with the fakes in place).
void gf_removeFakeNeighbours();

}  // namespace kvt::test
