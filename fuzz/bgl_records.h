#pragma once
// What the scenery fuzz targets read of words taken from a file: every airport record the walk
// finds, with its stands. A read outside the words ends in BglFormatError.
#include <cstdint>
#include <string>

#include "airports/bgl_reader.h"

namespace kvt::fuzz {

inline void gf_readEveryAirportRecord(const BglWords& words) {
  lf_forEachAirportRecord(words, [&](std::uint64_t position, std::int64_t length, const std::string& icao) {
    AirportScanJob job;
    job.data.icao = icao;
    lf_readAirportRecord(job, words, position, length);
  });
}

}  // namespace kvt::fuzz
