#pragma once
// aircraft.cfg files of the IVAO traffic model libraries ("IVAO_MTL", "ivao_x-csl"): the type is
// the model folder's name, the airline the three characters after the type in each title, and a
// section counts only when its texture folder exists beside the file.
//
// Thread ownership: the worker runs on a scan thread like the ordinary one.
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>

#include "liveries/livery_list.h"

namespace kvt {

// True when the scan hands the file to the IVAO worker (exact-case path texts).
bool gf_isIvaoPath(std::string_view path);
// The model folder's type of a path .../IVAO_MTL|ivao_x-csl/SimObjects/Airplanes/IVAO_<model>/aircraft.cfg
// (any letter case), cut to four characters and validated; empty (reported) otherwise.
std::string gf_ivaoModelFromPath(const std::string& path);
// The airline of a title "<type>[W]<blanks><3 word characters>...", case kept; empty when the title
// does not have that shape.
std::string gf_ivaoAirlineOfTitle(std::string_view title, std::string_view type, bool wModel);

std::list<LiveryData> gf_searchIvaoLiveriesInFile(std::int32_t priority, const std::filesystem::path& path);

}  // namespace kvt
