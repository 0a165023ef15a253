// Airport files: the stand and option reader, the parameter readers and the learned-file merge over
// the same input, and a learned file written from what was read (its kept entries byte for byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/learned_merge.h"
#include "airports/park_loading.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path program = [] {
    const fs::path folder = kvt::fuzz::gf_scratchFolder();
    kvt::gf_setProgramFolder(folder);
    return folder;
  }();
  pugi::xml_document doc;
  std::vector<kvt::ParkPosition> stands;
  const pugi::xml_parse_result parsed = doc.load_buffer(data, size);
  if (parsed) {
    try {
      kvt::lf_readParkPositions(doc, stands);
    } catch (const kvt::UserErrorException&) {}
    (void)kvt::lf_stringParameter(doc, "publisher");
    (void)kvt::lf_boolParameter(doc, "handmade");
    (void)kvt::lf_intParameter(doc, "altitude");
  }
  {
    std::ofstream out(program / "learned.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kvt::ParkAirportInfo info;
  kvt::LearnedMerge merge = kvt::lf_readLearned("learned.xml", info, stands);
  kvt::gf_applyLearnedMerge(merge);
  kvt::lf_numberStands(stands);
  kvt::lf_markOverlappingStands(stands);
  (void)kvt::lf_qualityText(kvt::lf_QualityFactor(stands));
  kvt::AirportFileData out;
  out.stands = std::move(stands);
  out.keptEntries = std::move(merge.keptEntries);
  out.handmade = merge.handmade;
  // Kept entries go back into the file byte for byte, so they never grow from save to save.
  const std::string written = kvt::lf_buildApfText(out, kvt::kLearnedFile);
  for (const std::string& entry : out.keptEntries)
    if (written.find(entry) == std::string::npos) std::abort();
  kvt::gf_writeApf(out, program / "out.xml", kvt::kLearnedFile);
  kvt::gf_resetAllParametersToDefaults();
  for (const char* backup : {"learned0.xml", "learned1.xml"}) fs::remove(program / backup);
  return 0;
}
