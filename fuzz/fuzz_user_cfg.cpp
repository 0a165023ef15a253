// The simulator's UserCfg.opt: the packages folder named by its InstalledPackagesPath line, found and
// checked the way the start-up does. "@SIM@" in the input stands for a valid packages folder of the
// scratch folder, so seeds reach the folder checks past the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "refdata/sim_install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path shell = kvt::fuzz::gf_scratchFolder() / "shell";
  static const std::filesystem::path path = [] {
    // Both shell folders point here: the boxed install's UserCfg.opt is the one found.
    ::setenv("LOCALAPPDATA", shell.c_str(), 1);
    ::setenv("APPDATA", shell.c_str(), 1);
    std::filesystem::create_directories(shell / "sim" / "Community");
    std::filesystem::create_directories(shell / "sim" / "Official");
    return shell / "MSFSPackages" / "UserCfg.opt";
  }();
  std::string text(kvt::fuzz::gf_text(data, size));
  constexpr std::string_view kSimMark = "@SIM@";
  if (const auto at = text.find(kSimMark); at != std::string::npos) {
    text.replace(at, kSimMark.size(), (shell / "sim").string());
  }
  kvt::fuzz::gf_writeInput(path, text);
  try {
    (void)kvt::gf_findPackagesFolder();
  } catch (const kvt::UserErrorException&) {}
  return 0;
}
