// The simulator's airport list and airport names (input/airports_msfs.xml, input/airports_msfs_names.xml)
// read from the same input, then the lookups that use the list.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "refdata/airport_list.h"

// Feeds one input to both readers as two files, so each sees the same bytes whatever their format.
// The lookups run only on a list that was accepted, using its own first airport as the key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path program = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "airports";
    kvt::gf_setProgramFolder(folder);
    return folder;
  }();
  const std::string_view text = kvt::fuzz::gf_text(data, size);
  kvt::fuzz::gf_writeInput(program / kvt::g_inputFolder / "airports_msfs.xml", text);
  kvt::fuzz::gf_writeInput(program / kvt::g_inputFolder / "airports_msfs_names.xml", text);
  kvt::gf_resetAirportsForTest();
  try {
    if (kvt::gf_readAirports()) {
      // Taken by value; front() needs a non-empty list, hence the test above.
      const kvt::Airport first = kvt::g_airports.front();
      (void)kvt::gf_findAirport(first.code);
      (void)kvt::gf_closestAirport(first.position());
      (void)first.displayName();
    }
  } catch (const kvt::UserErrorException&) {}
  // Runs even after a refused list, and outside the try: an exception here ends the fuzzing.
  kvt::gf_readAirportNames();
  kvt::g_airportNames.clear();
  return 0;
}
