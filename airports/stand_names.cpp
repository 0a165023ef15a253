#include "airports/stand_names.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

namespace {

// The suffixes a clash group hands out after its plain name, in order.
constexpr std::string_view kSuffixes = "abcdef";

bool lf_inGroup(const std::string& name, const std::string& base) {
  if (name == base) return true;
  return name.size() == base.size() + 1 && name.compare(0, base.size(), base) == 0 &&
         kSuffixes.find(name.back()) != std::string_view::npos;
}

}  // namespace

void lf_renameDuplicateIds(AirportScanJob& job) {
  while (true) {
    auto marked =
        std::find_if(job.data.stands.begin(), job.data.stands.end(), [](const ParkPosition& s) { return s.nameClash; });
    if (marked == job.data.stands.end()) return;
    marked->nameClash = false;
    const std::string base = marked->name.substr(0, marked->name.size() - 1);

    // The group in list order; the names move by falling radius, equal radii keeping their
    // order, while the stands keep their places.
    std::vector<std::size_t> group;
    for (std::size_t i = 0; i < job.data.stands.size(); ++i) {
      if (!lf_inGroup(job.data.stands[i].name, base)) continue;
      job.data.stands[i].nameClash = false;
      group.push_back(i);
    }
    std::vector<std::size_t> byRadius = group;
    std::stable_sort(byRadius.begin(), byRadius.end(), [&](std::size_t a, std::size_t b) {
      return job.data.stands[a].radius > job.data.stands[b].radius;
    });
    for (std::size_t rank = 0; rank < byRadius.size(); ++rank) {
      job.data.stands[byRadius[rank]].name =
          rank == 0 ? base : base + kSuffixes[std::min(rank - 1, kSuffixes.size() - 1)];
    }
  }
}

}  // namespace kvt
