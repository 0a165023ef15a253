// The scenery reader on arbitrary bytes: the quick test, the record walk and every airport
// record's stands; a read outside the file must end in the format error, never anywhere else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "airports/bgl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)kvt::lf_hasAirportSection(bytes, size);
  try {
    const kvt::BglWords words(bytes);
    kvt::lf_forEachAirportRecord(words, [&](std::uint64_t position, std::int64_t length, const std::string& icao) {
      kvt::AirportScanJob job;
      job.data.icao = icao;
      kvt::lf_readAirportRecord(job, words, position, length);
    });
  } catch (const kvt::BglFormatError&) {}
  return 0;
}
