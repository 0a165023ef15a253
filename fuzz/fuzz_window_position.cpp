// The window's start position from parameters.xml, read before the settings loader runs: whatever
// the file holds, both coordinates end within their keys' limits and off them (a coordinate at a
// limit is a lost window and takes its default).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/status_window.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

bool lf_inside(const kvt::IntParameter& key) { return key.value() > key.minimum && key.value() < key.maximum; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool folders = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "window";
    kvt::gf_setDataFolder(folder / "data");
    kvt::gf_setProgramFolder(folder / "program");
    std::filesystem::create_directories(folder / "program");
    return true;
  }();
  (void)folders;
  // Back to the defaults without a save (setValue would write the file).
  kvt::g_mainWindowX.current.store(kvt::g_mainWindowX.defaultValue);
  kvt::g_mainWindowY.current.store(kvt::g_mainWindowY.defaultValue);
  kvt::fuzz::gf_writeInput(kvt::gf_parametersPath(), kvt::fuzz::gf_text(data, size));
  kvt::lf_readWindowPosition();
  if (!lf_inside(kvt::g_mainWindowX) || !lf_inside(kvt::g_mainWindowY)) std::abort();
  return 0;
}
