// The livery data corrections (input/fixes.xml), checked against a few valid types and airlines as the
// data base would give them.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/errors.h"
#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "refdata/dbase.h"
#include "refdata/fixes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "fixes";
    kvt::gf_setProgramFolder(folder);
    kvt::g_validModels = {"A320", "B738", "C172", "B77W"};
    kvt::g_icaoAirlines = {"KLM", "BAW", "DLH"};
    return folder / kvt::g_inputFolder / "fixes.xml";
  }();
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  try {
    kvt::gf_readFixes();
  } catch (const kvt::UserErrorException&) {}
  return 0;
}
