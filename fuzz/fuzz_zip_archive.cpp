// A downloaded zip archive: opened, listed, and every entry read whole and streamed in chunks, under the
// size bounds the program gives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "refdata/zip_archive.h"

namespace {

// Bounds well above the seeds' entries and far below what would slow the fuzzer.
constexpr std::uint64_t kMaxEntryBytes = 1 << 20;
constexpr std::size_t kChunkBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "archive.zip";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  kvt::ZipArchive archive(path);
  if (!archive.open()) return 0;
  for (const kvt::ZipEntry& entry : archive.entries()) {
    if (entry.isDirectory()) continue;
    (void)archive.readAsText(entry, kMaxEntryBytes);
    std::ostringstream out;
    (void)archive.readContent(entry, out, kChunkBytes, kMaxEntryBytes);
  }
  return 0;
}
