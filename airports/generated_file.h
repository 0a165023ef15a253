#pragma once
// The airport file of a scanned airport, generated from the stands of its scenery and written
// into the user's add-on folders. Runs on the scan worker that read the airport.
#include "airports/bgl_reader.h"

namespace kvt {

// Writes the job's airport file (none for an airport without stands) and reports it.
void lf_generateAirportFile(AirportScanJob& job);

}  // namespace kvt
