// A LiveriesScanned.xml of any bytes, read back as a start-up without a scan reads it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>

#include "core/errors.h"
#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "liveries/scanned_liveries_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "scanned_liveries";
    kvt::gf_setProgramFolder(folder);
    return folder / kvt::g_scannedLiveriesFile;
  }();
  kvt::fuzz::gf_writeInput(file, kvt::fuzz::gf_text(data, size));
  std::list<kvt::LiveryData> liveries;
  try {
    kvt::gf_readScannedLiveries(liveries);
  } catch (const kvt::UserErrorException&) {
    // 51, 52 or 533: the damaged file is refused, as the start-up reports it
  }
  return 0;
}
