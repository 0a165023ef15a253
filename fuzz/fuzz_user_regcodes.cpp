// A user's registration file in input/my_regcodes, in any encoding: its codes entered at an index build
// over a few installed liveries, and its titles never to be used.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>

#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_regcodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "user_regcodes";
    kvt::gf_setProgramFolder(folder);
    return folder / kvt::g_myRegcodesFolder / "mine.txt";
  }();
  kvt::fuzz::gf_writeInput(file, kvt::fuzz::gf_text(data, size));
  std::list<kvt::LiveryData> liveries(2);
  liveries.front().airline = "SKW";
  liveries.front().type = "A20N";
  liveries.front().title = "SKW A20N";
  liveries.back().airline = "SKW";
  liveries.back().type = "A20N";
  liveries.back().title = "SKW A20N Special";
  kvt::gf_resetLiveryIndexes();
  kvt::gf_buildLiveryIndexes(liveries);
  kvt::gf_readDontUseTitles();
  kvt::gf_clearDontUseTitles();
  return 0;
}
