// Fuzz target: a LiveriesScanned.xml of any bytes read back as the start-up reads it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include <unistd.h>

#include "core/errors.h"
#include "core/paths.h"
#include "liveries/scanned_liveries_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = [] {
    const auto base = std::filesystem::temp_directory_path() / ("kvt-fuzz-scanned-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "output");
    kvt::gf_setProgramFolder(base);
    return base;
  }();
  std::ofstream(folder / kvt::g_scannedLiveriesFile, std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);
  std::list<kvt::LiveryData> liveries;
  try {
    kvt::gf_readScannedLiveries(liveries);
  } catch (const kvt::UserErrorException&) {
    // 51, 52 or 533: the damaged file is refused, as the start-up reports it
  }
  return 0;
}
