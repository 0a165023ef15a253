// The park airport loaded from its airport file with its learned file merged over it, saved, and
// loaded again: the input is the airport file, then (after the first zero byte, when there is one)
// the learned file. What a load gives must come back whole after its own save: the same stands in
// the same order with the same options, the same entries kept for stands the airport lacks, and the
// same hand-made state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "airports/airport_file.h"
#include "airports/airport_sources.h"
#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kLocalPath = "airports/my_thirdparty2024/EGLL.xml";

// The loaded stands as text: names, flags and every option (positions are written with six
// decimals, so a hand-made stand's position is not compared), and the kept entries.
std::string lf_loaded() {
  std::string text = kvt::g_handmade ? "handmade\n" : "\n";
  for (const std::string& kept : kvt::g_learnedFile.keptEntries) text += "kept: " + kept + "\n";
  std::lock_guard lock(kvt::g_parkPositionsMutex);
  for (const kvt::ParkPosition& s : kvt::g_parkPositions) {
    text += fmt::format("{} {}{}{}\n", s.name, s.cargo ? "c" : "", s.ramp ? "r" : "", s.heli ? "h" : "");
    for (const kvt::StandOption& o : s.options)
      text += fmt::format(" {}/{}/{}/{}/{}/{:x}/{}/{}{}\n", o.airline, o.type, o.registration, o.callsign, o.callsign2,
                          o.slots, o.day, o.learned ? "l" : "", o.soft ? "s" : "");
  }
  return text;
}

// Empty on success, else the load's error text ("!" for a user error, which leaves no stands).
std::string lf_load() {
  kvt::g_parkAirport.assign("EGLL");
  kvt::g_parkAirportInfo = kvt::ParkAirportInfo{};
  try {
    return kvt::gf_readApf(kLocalPath, kvt::g_parkAirportInfo, kvt::g_parkAirportQuality);
  } catch (const kvt::UserErrorException&) {
    return "!";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path program = [] {
    kvt::gf_setProgramFolder(kvt::fuzz::gf_scratchFolder() / "park");
    kvt::gf_setDataFolder(kvt::fuzz::gf_scratchFolder() / "park-data");
    // No archive behind the local file.
    kvt::gf_setArchiveDownloader([](const std::string&, const fs::path&) { return kvt::ArchiveFetch::Absent; });
    return kvt::gf_programPath("");
  }();
  const std::string_view input = kvt::fuzz::gf_text(data, size);
  const std::size_t zero = input.find('\0');
  const std::string_view airport = input.substr(0, zero);
  fs::remove_all(program / "airports");
  kvt::gf_resetAllParametersToDefaults();
  kvt::g_msfs2020.assign(false);
  kvt::fuzz::gf_writeInput(kvt::gf_programPath(kLocalPath), airport);
  if (zero != std::string_view::npos) {
    // The learned file lies where the airport file's publisher puts it.
    pugi::xml_document head;
    std::string publisher;
    if (head.load_buffer(airport.data(), airport.size()))
      publisher = kvt::lf_stringParameter(head, "publisher").value_or("");
    try {
      kvt::fuzz::gf_writeInput(kvt::gf_programPath(kvt::lf_learnedFilePath(kLocalPath, publisher)),
                               input.substr(zero + 1));
    } catch (const fs::filesystem_error&) {
      // A publisher name too long for a folder name: there is no learned file.
    }
  }
  kvt::g_learnedUpdates.store(0);
  kvt::g_parameterChanged.store(false);
  if (lf_load().empty()) {
    const std::string first = lf_loaded();
    kvt::g_learnedUpdates.store(1);
    kvt::gf_saveAirportFile();
    const std::string again = lf_load();
    const std::string second = lf_loaded();
    if (!again.empty() || second != first) {
      // What differs, for the one reproducing it.
      std::fprintf(stderr, "reload: \"%s\"\nloaded first:\n%s\nloaded after the save:\n%s\n", again.c_str(),
                   first.c_str(), second.c_str());
      std::abort();
    }
  }
  kvt::g_parkingActive.store(false);
  kvt::gf_leaveParkAirport();
  kvt::g_learnedFile = kvt::LearnedFile{};
  return 0;
}
