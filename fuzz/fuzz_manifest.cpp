// A package's manifest.json: manufacturer and creator. Bad JSON and values that are no text throw
// (the scan's caller logs them); nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "refdata/publisher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "Community" / "pkg" / "manifest.json";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  try {
    (void)kvt::gf_readManifest(path);
  } catch (const nlohmann::json::exception&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
