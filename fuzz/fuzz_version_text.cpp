// Version texts: "N.N.N" or a JSON object with major/minor/patch. Never throws; a version read
// from its own text gives itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/version.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kvt::Version version(kvt::fuzz::gf_text(data, size));
  if (version.major >= 0 && version.minor >= 0 && version.patch >= 0 && kvt::Version(version.toString()) != version)
    std::abort();
  return 0;
}
