// The scenery reader on a file: the quick test and the whole-file read by path, then the record
// walk and every airport record's stands on what was read. A file that cannot be read, or a read
// outside it, ends in the format error; what was read holds the file's bytes, padded to whole words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "airports/bgl_reader.h"
#include "fuzz/bgl_records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "bgl" / "scenery.bgl";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  const bool hasAirports = kvt::lf_hasAirportSection(path);
  try {
    const kvt::BglWords words = kvt::gf_readBglWords(path);
    if (words.byteCount() < size || words.byteCount() >= size + 4 || words.byteCount() % 4 != 0) std::abort();
    if (!hasAirports) return 0;
    kvt::fuzz::gf_readEveryAirportRecord(words);
  } catch (const kvt::BglFormatError&) {}
  return 0;
}
