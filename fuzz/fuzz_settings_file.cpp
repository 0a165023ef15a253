// parameters.xml as the start-up reads it: every key read, the version update, the lateral range, and
// the saves that repair or rewrite the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/errors.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/settings_load.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path data_folder = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "settings";
    kvt::gf_setDataFolder(folder / "data");
    kvt::gf_setProgramFolder(folder / "program");
    std::filesystem::create_directories(folder / "program");
    return folder / "data";
  }();
  // Each input starts from a folder of its own: no kept-aside damaged copy of an earlier input counts.
  std::filesystem::remove_all(data_folder);
  kvt::fuzz::gf_writeInput(kvt::gf_parametersPath(), kvt::fuzz::gf_text(data, size));
  kvt::gf_resetAllParametersToDefaults();
  try {
    kvt::gf_readAllParameters();
  } catch (const kvt::UserErrorException&) {
  } catch (const kvt::SysErrorException&) {}
  return 0;
}
