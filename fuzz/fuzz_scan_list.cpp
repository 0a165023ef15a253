// A scan's list of the files it wrote into a folder (airports/my_thirdparty.scanned beside
// airports/my_thirdparty), read when the scan writes one more file and when the next scan clears the
// folder. Whatever the list holds, clearing removes only files of that folder, and a file the
// scan itself wrote is gone afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "airports/scan_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = kvt::fuzz::gf_scratchFolder() / "scan-list";
  const fs::path folder = root / "airports" / "my_thirdparty";
  // Files outside the folder, beside it and above it, which no list may reach.
  const fs::path beside = root / "airports" / "EGLL.xml";
  const fs::path above = root / "keep.txt";
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directories(folder);
  for (const fs::path& keep : {beside, above, folder / "EHAM.xml"}) std::ofstream(keep) << "the user's";
  kvt::fuzz::gf_writeInput(root / "airports" / ("my_thirdparty" + std::string(kvt::kScanManifestSuffix)),
                           kvt::fuzz::gf_text(data, size));

  (void)kvt::gf_isScanWrittenFile(folder / "EHAM.xml");
  const fs::path written = folder / "KJFK.xml";
  const kvt::ScanWrite result = kvt::gf_writeScanFile(written, [&] {
    return kvt::gf_replaceScanFile(written, [](std::ostream& out) { return static_cast<bool>(out << "made"); });
  });
  if (result == kvt::ScanWrite::Written && !kvt::gf_isScanWrittenFile(written)) std::abort();
  if (result == kvt::ScanWrite::NotOurs) std::abort();  // the folder held no such file
  kvt::gf_removeScanWrittenFiles(folder);
  if (!fs::exists(beside) || !fs::exists(above)) std::abort();
  if (fs::exists(written)) std::abort();
  if (kvt::gf_isScanWrittenFile(written)) std::abort();
  return 0;
}
