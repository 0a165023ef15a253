// The nearest stand of an airport's file, which tells apart airports that lie equally close to a
// position. Reads only the stands' positions and names; loads nothing into the park airport.
#include <fmt/format.h>

#include <filesystem>
#include <pugixml.hpp>
#include <system_error>

#include "airports/airport_sources.h"
#include "airports/park_airports.h"
#include "core/bounded_documents.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/xml_utils.h"
#include "refdata/airport_list.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// The last archived file fetched for this measure, in the program folder.
const fs::path kFetchedFile{"airport.xml"};

void lf_removeFetched() {
  std::error_code ec;
  fs::remove(gf_programPath(kFetchedFile), ec);
}

}  // namespace

double gf_readDestApfForClosestStand(const Airport& airport, const GeoPoint& position, std::string& stand) {
  try {
    const std::string path = gf_airportFilePath(airport.code);
    if (path.empty()) return kNoStandDistanceNm;
    fs::path file = gf_localAirportPath(path);
    const bool fetched = !path.starts_with("airports");
    if (fetched) {
      if (!lf_readFileFromOnline(path, gf_programPath(kFetchedFile)).empty()) return kNoStandDistanceNm;
      file = gf_programPath(kFetchedFile);
    }
    pugi::xml_document doc;
    const pugi::xml_node parkpositions =
        gf_loadBoundedXmlFile(doc, file) ? doc.child("parkpositions") : pugi::xml_node();
    if (!parkpositions) {
      if (fetched) lf_removeFetched();
      return kNoStandDistanceNm;
    }
    double best = kNoStandDistanceNm;
    for (pugi::xml_node parkpos : parkpositions.children("parkpos")) {
      const GeoPoint at{gf_xmlAttrDouble(parkpos, "latitude"), gf_xmlAttrDouble(parkpos, "longitude")};
      const double d = position.distanceNm(at);
      if (d < best) {
        best = d;
        stand = gf_xmlAttrString(parkpos, "id");
      }
    }
    return best;
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in gf_readDestApfForClosestStand: {}", gf_shownText(e.what())));
    return kNoStandDistanceNm;
  }
}

}  // namespace kvt
