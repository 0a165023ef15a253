// Airport files: the stand and option reader, the parameter readers and the learned-file merge over
// the same input, and a learned file written from what was read (its kept entries byte for byte).
// The input parsed in pieces must read as the whole input does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_document.h"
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
  // The stand names read, "!" after them when the reader threw; empty when the text does not parse.
  const auto standNames = [](const pugi::xml_parse_result& parsed, const pugi::xml_document& head,
                             const std::vector<pugi::xml_node>& lists, std::vector<kvt::ParkPosition>& read) {
    std::string names = std::to_string(parsed.status) + ":";
    if (!parsed) return names;
    try {
      kvt::lf_readParkPositions(lists, read);
    } catch (const kvt::UserErrorException&) {
      names += "!";
    }
    for (const kvt::ParkPosition& s : read) names += s.name + "/" + std::to_string(s.options.size()) + "\n";
    return names + kvt::lf_stringParameter(head, "publisher").value_or("-");
  };
  pugi::xml_document doc;
  std::vector<kvt::ParkPosition> stands;
  const pugi::xml_parse_result parsed = doc.load_buffer(data, size);
  std::vector<pugi::xml_node> lists;
  if (doc.child("parkpositions")) lists.push_back(doc.child("parkpositions"));
  const std::string whole = standNames(parsed, doc, lists, stands);
  if (parsed) {
    (void)kvt::lf_boolParameter(doc, "handmade");
    (void)kvt::lf_intParameter(doc, "altitude");
  }
  for (const std::size_t pieces : {2u, 3u}) {
    kvt::AirportDocument document;
    const pugi::xml_parse_result cut =
        kvt::gf_parseAirportText(std::string(reinterpret_cast<const char*>(data), size), document, pieces);
    std::vector<kvt::ParkPosition> read;
    if (standNames(cut, document.head, document.standLists(), read) != whole) std::abort();
  }
  {
    std::ofstream out(program / "learned.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kvt::ParkAirportInfo info;
  kvt::LearnedMerge merge = kvt::lf_readLearned("learned.xml", info, stands);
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
