// Final names of clashing stands: the largest keeps the plain name, the others follow by radius.
#include <gtest/gtest.h>

#include "airports/stand_names.h"

namespace kvt {
namespace {

// Builds small airport scan jobs from name, radius and clash mark, runs the renaming on them and
// compares the resulting names. The names are read back in the stands' original order, so each
// expected list tells by position which stand received which name.
struct Stand {
  const char* name;
  double radiusM;
  bool clash;
};

AirportScanJob lf_job(std::initializer_list<Stand> stands) {
  AirportScanJob job;
  job.data.icao = "EHAM";
  // Set for every job, even the one without a marked stand, so that case rests on the marks alone.
  job.hasDuplicates = true;
  for (const Stand& s : stands) {
    ParkPosition p;
    p.name = s.name;
    // Radii are given in metres but stored in nautical miles, 1852 m each.
    p.radius = s.radiusM / 1852.0;
    p.nameClash = s.clash;
    job.data.stands.push_back(p);
  }
  return job;
}

// Takes the job by value: the renaming changes this copy, and the const case table stays as it
// was.
std::vector<std::string> lf_namesAfterRenaming(AirportScanJob job) {
  lf_renameDuplicateIds(job);
  std::vector<std::string> names;
  for (const auto& stand : job.data.stands) {
    // No clash mark may survive the renaming, whether or not the stand's name changed.
    EXPECT_FALSE(stand.nameClash) << stand.name;
    names.push_back(stand.name);
  }
  return names;
}

TEST(StandNames, ClashGroupsAreNamedByFallingRadius) {
  struct Case {
    const char* what;
    AirportScanJob job;
    std::vector<std::string> names;
  };
  // In the first case the radii 20, 35, 35, 10 rank A1a, A1b, A1, A1c, which then take A1, A1a,
  // A1b, A1c. The plain-named stand carries no mark, yet it joins its group and can lose its name.
  const Case cases[] = {
      {"largest first, equal radii in reading order",
       lf_job({{"A1", 20, false}, {"A1a", 35, true}, {"A1b", 35, true}, {"A1c", 10, true}}),
       {"A1b", "A1", "A1a", "A1c"}},
      {"two of equal radius keep their names", lf_job({{"p5", 20, false}, {"p5a", 20, true}}), {"p5", "p5a"}},
      {"two groups, each on its own",
       lf_job({{"A1", 10, false}, {"p5", 10, false}, {"A1a", 30, true}, {"p5a", 40, true}, {"B2", 50, false}}),
       {"A1a", "p5a", "A1", "p5", "B2"}},
      {"others with similar names are left alone",
       lf_job({{"A1", 10, false}, {"A1a", 30, true}, {"A11", 60, false}, {"A1g", 60, false}}),
       {"A1a", "A1", "A11", "A1g"}},
      {"no clash mark, nothing moves", lf_job({{"A1", 10, false}, {"A1a", 30, false}}), {"A1", "A1a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lf_namesAfterRenaming(c.job), c.names) << c.what;
}

// The plain name and suffixes a to f make seven names; with radii rising in reading order, the
// names come out exactly reversed.
TEST(StandNames, SevenStandsUseEverySuffix) {
  const auto names = lf_namesAfterRenaming(lf_job({{"g1", 1.5, false},
                                                   {"g1a", 2, true},
                                                   {"g1b", 3, true},
                                                   {"g1c", 4, true},
                                                   {"g1d", 5, true},
                                                   {"g1e", 6, true},
                                                   {"g1f", 7, true}}));
  EXPECT_EQ(names, (std::vector<std::string>{"g1f", "g1e", "g1d", "g1c", "g1b", "g1a", "g1"}));
}

}  // namespace
}  // namespace kvt
