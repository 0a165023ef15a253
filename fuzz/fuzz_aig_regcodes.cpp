// The AIG registration data as the download server hands it out (input/temp.xml): the registration
// codes entered at an index build and the titles never to be used, read over a few installed liveries.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string_view>

#include "core/paths.h"
#include "fuzz/fuzz_support.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_regcodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path source = [] {
    const std::filesystem::path folder = kvt::fuzz::gf_scratchFolder() / "aig_regcodes";
    std::filesystem::create_directories(folder / kvt::g_inputFolder);
    kvt::gf_setProgramFolder(folder);
    const std::filesystem::path input = folder / "served.xml";
    // The download copies what the server sent.
    kvt::gf_setAigRegcodesFetch([input](const std::filesystem::path& target) {
      std::error_code ec;
      std::filesystem::copy_file(input, target, std::filesystem::copy_options::overwrite_existing, ec);
      return !ec;
    });
    return input;
  }();
  kvt::fuzz::gf_writeInput(source, kvt::fuzz::gf_text(data, size));
  std::list<kvt::LiveryData> liveries(3);
  const char* titles[] = {"SKW A20N", "SKW A20N Special", "ZZZ B738"};
  for (std::size_t i = 0; auto& livery : liveries) {
    livery.airline = i < 2 ? "SKW" : "ZZZ";
    livery.type = i < 2 ? "A20N" : "B738";
    livery.title = titles[i++];
  }
  liveries.front().regcode = "D-ABCD";
  kvt::gf_resetLiveryIndexes();
  kvt::gf_buildLiveryIndexes(liveries);
  kvt::gf_readDontUseTitles();
  kvt::gf_clearDontUseTitles();
  return 0;
}
