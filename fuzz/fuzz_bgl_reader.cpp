// The scenery reader on arbitrary bytes: the quick test, the record walk and every airport
// record's stands; a read outside the file must end in the format error, never anywhere else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "airports/bgl_reader.h"
#include "fuzz/bgl_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)kvt::lf_hasAirportSection(bytes, size);
  try {
    kvt::fuzz::gf_readEveryAirportRecord(kvt::BglWords(bytes));
  } catch (const kvt::BglFormatError&) {}
  return 0;
}
