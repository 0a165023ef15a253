// Fuzz target: one aircraft.cfg file of any bytes through the ordinary and the IVAO readers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/log.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_packages.h"
#include "liveries/scan_reports.h"
#include "refdata/dbase.h"

namespace {

struct Files {
  std::filesystem::path ordinary, ivao;
  Files() {
    const auto base = std::filesystem::temp_directory_path() / ("kvt-fuzz-cfg-" + std::to_string(getpid()));
    ordinary = base / "pkg" / "aircraft.cfg";
    ivao = base / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A20N" / "aircraft.cfg";
    std::filesystem::create_directories(ordinary.parent_path());
    std::filesystem::create_directories(ivao.parent_path() / "texture.SKW");
    kvt::g_validModels = {"A20N", "C172"};
    kvt::g_largeModels = {"A20N"};
    kvt::g_icaoAirlines = {"SKW", "ZZZ", "PVT"};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Files files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& path : {files.ordinary, files.ivao}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  (void)kvt::gf_searchLiveriesInFile(1, files.ordinary);
  (void)kvt::gf_searchIvaoLiveriesInFile(1, files.ivao);
  kvt::gf_clearScanReports();
  return 0;
}
