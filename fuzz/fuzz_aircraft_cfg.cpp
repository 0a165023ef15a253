// An aircraft.cfg of any bytes, as the livery scan reads it: through the ordinary reader and, at an
// IVAO model folder's place, through the IVAO reader.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_packages.h"
#include "liveries/scan_reports.h"
#include "refdata/dbase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  struct Files {
    std::filesystem::path ordinary, ivao;
  };
  static const Files files = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "aircraft_cfg";
    Files f{folder / "pkg" / "aircraft.cfg",
            folder / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A20N" / "aircraft.cfg"};
    std::filesystem::create_directories(f.ivao.parent_path() / "texture.SKW");
    kvt::g_validModels = {"A20N", "C172"};
    kvt::g_largeModels = {"A20N"};
    kvt::g_icaoAirlines = {"SKW", "ZZZ", "PVT"};
    return f;
  }();
  const std::string_view bytes = kvt::fuzz::gf_text(data, size);
  kvt::fuzz::gf_writeInput(files.ordinary, bytes);
  kvt::fuzz::gf_writeInput(files.ivao, bytes);
  (void)kvt::gf_searchLiveriesInFile(1, files.ordinary);
  (void)kvt::gf_searchIvaoLiveriesInFile(1, files.ivao);
  kvt::gf_clearScanReports();  // also forgets the titles, so every input starts alike
  return 0;
}
