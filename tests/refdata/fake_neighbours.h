#pragma once
// Stand-ins for what the livery library and the airport parking data give the reference data: tests fill
// these tables and the fakes of neighbour_services.h answer from them.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvt::test {

struct FakeNeighbours {
  std::set<std::string> typesWithLiveries;
  std::map<std::string, std::set<std::string>> airlineTypes;  // airline -> types it has liveries of
  std::vector<std::string> airlinePrefixes;
  std::map<std::string, std::pair<double, std::string>> nearestStands;  // ICAO -> distance, stand id
  std::vector<std::string> standProbes;                                   // ICAO codes asked, in order
  std::vector<std::string> reportLines;
};

// Reset at the start of every test that uses them.
FakeNeighbours& gf_fakeNeighbours();
void gf_resetFakeNeighbours();

}  // namespace kvt::test
