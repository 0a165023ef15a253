// The park-airport list file, read against a small airport list and written back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "airports/park_airports.h"
#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "refdata/airport_list.h"

// Puts the input in the list file, reads it into g_parkAirports, saves a non-empty result and
// reads again, so the reader also meets the program's own output. Nothing is compared; only a
// crash or an escaping exception counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path program = [] {
    const fs::path folder = kvt::fuzz::gf_scratchFolder();
    // An ofstream makes no folders, so this must exist before the first write.
    fs::create_directories(folder / "airports");
    kvt::gf_setProgramFolder(folder);
    kvt::g_airports = {kvt::Airport{"EGLL", "LHR", 51.47, -0.46, 83}, kvt::Airport{"EHAM", "AMS", 52.31, 4.76, -11},
                       kvt::Airport{"KJFK", "JFK", 40.64, -73.78, 13}};
    return folder;
  }();
  {
    // The block closes the stream, so the bytes are in the file before the read.
    std::ofstream out(program / "airports" / kvt::kParkAirportsFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kvt::gf_readParkAirports();
  if (!kvt::g_parkAirports.empty()) kvt::gf_saveParkAirport();
  kvt::gf_readParkAirports();
  return 0;
}
