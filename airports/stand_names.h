#pragma once
// Final names of the stands whose names clashed in a scenery file: in each clash group the
// largest stand keeps the plain name and the smaller ones get the suffixes "a" to "f" in
// order of falling radius. Runs on the scan worker that read the airport.
#include "airports/bgl_reader.h"

namespace kvt {

// Gives every clash group of the job its final names; the stands keep their places.
void lf_renameDuplicateIds(AirportScanJob& job);

}  // namespace kvt
