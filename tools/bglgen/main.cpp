// Writes add-on airport packages for the simulator stand-in:
//   kvt_bglgen_tool PACKAGES_FOLDER ICAO,lat,lon[,stands[,helipads]] ...
// Each airport becomes Community/kvt-addon-<icao>/scenery/<icao>.bgl; the same arguments
// always write the same bytes.
#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/text.h"
#include "tools/bglgen/airport_layout.h"

// Returns 2 for wrong arguments and 1 for an exception, such as a coordinate that is no number.
// Arguments are handled one by one, so files of earlier airports remain when a later one is
// refused.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PACKAGES_FOLDER ICAO,lat,lon[,stands[,helipads]] ...\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path packages = argv[1];
    for (int i = 2; i < argc; ++i) {
      const std::vector<std::string> parts = kvt::gf_splitCsv(argv[i]);
      if (parts.size() < 3 || parts[0].size() != 4) {
        std::fprintf(stderr, "not an airport: %s\n", argv[i]);
        return 2;
      }
      kvt::bglgen::AirportSpec spec;
      spec.icao = parts[0];
      spec.lat = std::stod(parts[1]);
      spec.lon = std::stod(parts[2]);
      // Fields left out keep the defaults of AirportSpec: 20 stands and 1 helipad.
      if (parts.size() > 3) spec.stands = std::stoi(parts[3]);
      if (parts.size() > 4) spec.helipads = std::stoi(parts[4]);
      std::string lower = spec.icao;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto file = packages / "Community" / ("kvt-addon-" + lower) / "scenery" / (lower + ".bgl");
      // The seed is the argument's position, 2 for the first airport, so the same airport given at
      // another position gets a different layout.
      kvt::bglgen::gf_writeBytes(file, kvt::bglgen::gf_sceneryFile({spec}, static_cast<std::uint32_t>(i)));
      // Printed after the write, so a listed path is one whose write raised no error.
      std::printf("%s\n", file.string().c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
