// A package's manifest.json: manufacturer and creator. Bad JSON (too deep a nesting included) and
// values that are no text throw, and the scan's caller logs whatever it throws; what the fuzzer looks
// for is everything else: memory faults, stack exhaustion, hangs.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "refdata/publisher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "Community" / "pkg" / "manifest.json";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  try {
    (void)kvt::gf_readManifest(path);
  } catch (const std::exception&) {}
  return 0;
}
