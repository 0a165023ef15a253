#pragma once
// The airport file: one XML document per airport with the top-level elements "meta",
// "parameters" and "parkpositions" (no single root). The same format carries generated files
// (mode 0: every stand in full, no options), learned files (mode 1: the settings snapshot, only
// what was learned or changed per stand) and hand-made learned files (mode 1, every stand in
// full with all its options). Writers replace the file atomically; readers ignore what they do
// not know.
//
// Threads: the writer and readers touch only what they are given (the scan's workers write
// generated files at the same time); the settings snapshot reads the settings keys, which any
// thread may read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "airports/park_position.h"
#include "core/settings_store.h"
#include "model/stand_option.h"

namespace kvt {

inline constexpr int kGeneratedFile = 0;  // mode of gf_writeApf: a file generated from the scenery
inline constexpr int kLearnedFile = 1;    // mode of gf_writeApf: a learned file

// The error code of a stand id that appears twice in one file.
inline constexpr std::int32_t kRepeatedStandError = 94;

// The per-airport settings a learned file carries (its "parameters" after the airport's own).
struct LearnedSettings {
  std::int32_t lateralRange = 0;
  bool autoRange = false;
  bool week = false;
  bool parkFake = false;
  bool parkSoft = false;
  std::int32_t parkingPercentage = 0;
  bool initialLoadOnly = false;
  std::int32_t maxFit = 0;
  std::int32_t maxLive = -1;  // written only when not negative
  bool learnSoft = false;
};
// The settings as they are now.
LearnedSettings gf_currentLearnedSettings();

struct AirportFileData {
  std::string icao;
  std::string airportName;
  std::string bglPath;
  std::string publisher;
  std::string manufacturer;
  std::string creator;
  std::int32_t rtTrafficWeek = 0;
  std::int32_t realQuality = 0;
  std::int32_t softQuality = 0;
  std::int32_t altitude = 0;  // feet
  std::vector<ParkPosition> stands;
  // A learned file of a hand-made airport: every stand in full, with altitude and qualities.
  // Only mode 1 honours it; a generated file never carries the hand-made marks.
  bool handmade = false;
  // Learned entries kept as they were read (stands the airport file no longer has), written
  // after the stands byte for byte so that their learning is not lost and they never grow.
  std::vector<std::string> keptEntries;
  // The meta block and the settings as they were when the save was asked (a save written off the
  // main loop); empty: as they are when the file is written.
  std::optional<MetaValues> meta;
  std::optional<LearnedSettings> settings;
};

// How gf_writeApf replaces a file: always atomically, and durably (flushed to disk before the
// rename) unless it is one of the scan's own files, which the next scan rebuilds.
enum class ApfWrite { Durable, ScanOwned };

// Writes the file (mode kGeneratedFile or kLearnedFile); true when it was written. A failed
// write leaves an existing file as it was.
bool gf_writeApf(const AirportFileData& data, const std::filesystem::path& path, int mode,
                 ApfWrite how = ApfWrite::Durable);

// The document as the writer produces it (for writers that need the bytes, and tests), without the
// kept entries.
bool lf_buildApfDocument(pugi::xml_document& doc, const AirportFileData& data, int mode);
// The file's whole text: the document, and in a learned file the kept entries after the stands,
// each byte for byte as it was read (one that is not a single element is left out). Empty when the
// document could not be built.
std::string lf_buildApfText(const AirportFileData& data, int mode);
bool lf_writeAirportParameters(pugi::xml_node doc, const AirportFileData& data, int mode);
// owners: the registration memo of the whole write.
class OwnerMemo;
void lf_writeParkPos(pugi::xml_node parkpositions, const ParkPosition& stand, int mode, bool handmade,
                     OwnerMemo& owners);
void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option, OwnerMemo& owners);

// Registration owners looked up once per read: a file names the same aircraft many times. An open
// table of short keys kept side by side, so that the many repeated lookups stay in the cache.
class OwnerMemo {
 public:
  // The owner, asking lookup at the first sight of the registration; nullptr when it has none.
  const RegistrationOwner* find(const std::string& registration, RegistrationLookup lookup);
  // Hints for a batch of finds, so that their memory is fetched side by side rather than one miss
  // after another: first the slots of every registration, then (those being near) their owners, or
  // for a registration not seen yet what the data base's own lookup will read.
  void prefetchSlot(std::string_view registration) const;
  void prefetchOwner(std::string_view registration, RegistrationLookup lookup) const;

 private:
  static constexpr std::size_t kInlineKey = 15;  // longer registrations are rare: they lie in m_longKeys
  static constexpr std::int32_t kEmpty = -2;
  static constexpr std::int32_t kUnknown = -1;
  // A slot of the open table, one half cache line: a hit needs no other memory than its owner.
  struct Slot {
    std::uint64_t hash = 0;
    std::int32_t owner = kEmpty;  // index into m_owners, kUnknown (no owner), or kEmpty (free)
    std::int32_t longKey = -1;    // index into m_longKeys for a key longer than kInlineKey
    char key[kInlineKey] = {};
    std::uint8_t length = 0;
  };
  bool holds(const Slot& slot, std::string_view registration) const;
  void grow();
  std::vector<Slot> m_slots;
  std::vector<std::string> m_longKeys;
  std::vector<RegistrationOwner> m_owners;
  std::size_t m_used = 0;
};
// What a reader of options leaves to the thread that puts the stands together, in reading order:
// a log line, or (hours set) the half hours of an option that are not of the common form, read
// there by gf_hours2bitset with its own log lines.
struct DeferredStep {
  std::string line;
  std::size_t option = 0;  // index in the stand's options
  const char* hours = nullptr;
};
// How the readers treat an option: those of an airport file drop towing vehicles and start
// unlearned; those merged from a learned file are kept whole and count as learned.
struct OptionReading {
  bool dropTowing = true;
  bool learned = false;
  OwnerMemo* owners = nullptr;                    // nullptr: every option asks the data base
  std::vector<DeferredStep>* deferred = nullptr;  // nullptr: logged and read at once
};

// Appends every "parkpos" of the first top-level "parkpositions" to stands. A repeated id
// throws UserErrorException 94; the stands read before it stay. Registration owners are looked up
// through a memo of this read.
void lf_readParkPositions(const pugi::xml_document& doc, std::vector<ParkPosition>& stands);

// The options of one "parkpos", ordinals from firstOrdinal on; appended to options.
void lf_readOptions(pugi::xml_node parkpos, StandOptions& options, std::int32_t firstOrdinal,
                    const OptionReading& reading);
// The value of a top-level parameter; empty when there is no such parameter.
std::optional<bool> lf_boolParameter(const pugi::xml_document& doc, const std::string& key);
std::optional<std::int32_t> lf_intParameter(const pugi::xml_document& doc, const std::string& key);
std::optional<std::string> lf_stringParameter(const pugi::xml_document& doc, const std::string& key);

// The "publisher" of an airport file; empty when it does not load or has none (meta not tested).
std::string gf_readPublisher(const std::filesystem::path& path);

// The registration's owner as the data base knows it (all spelling variants); the files write
// airline and type only for registrations it does not know. Tests and benchmarks may replace it
// (nullptr restores the data base's lookup); a replacement may be asked from several threads at
// once while a large file is read.
void gf_setApfRegistrationLookup(RegistrationLookup lookup);

// Tests: while failMidway answers true, a write breaks off halfway (nullptr: writes normally).
void gf_setApfWriteFault(std::function<bool()> failMidway);

// The first character decides: '1', 'T', 't', 'Y' or 'y' is true.
bool gf_apfBoolText(const char* text);

}  // namespace kvt
