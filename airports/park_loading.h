#pragma once
// Loading the park airport's stands from its airport file, with its learned file merged over
// them, and the quality rating of what is known about the stands' uses.
//
// Threads: the files are read, merged and the stands numbered on any thread (gf_readApfFiles, which
// touches none of the main loop's state); what that leaves for the main loop, and the finished
// stands, are applied there (gf_applyApfRead; the stop thread only once the main loop has stopped).
// The stands are handed to g_parkPositions in one step under g_parkPositionsMutex, so the SimConnect
// thread never sees a half-loaded airport.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "airports/learned_settings.h"
#include "airports/park_position.h"
#include "airports/read_log.h"

namespace kvt {

struct ParkAirportInfo {
  std::string airportName;
  std::string publisher;
  std::int32_t altitude = 0;  // feet
};

enum class LearnedState {
  Absent,     // there was no learned file at loading
  Merged,     // it was merged whole
  NotMerged,  // it exists but could not be read or merged whole: a save must not overwrite it
};

// The learned file of the loaded park airport: found once at loading and saved to that same path.
struct LearnedFile {
  std::filesystem::path path;  // relative to the program folder; empty before a load
  LearnedState state = LearnedState::Absent;
  bool backupMade = false;               // a copy of the file as it was is kept already
  std::vector<std::string> keptEntries;  // entries of stands the airport file does not have
};

// The parking share (percent) of an airport without a learned file, or whose learned file gives none.
inline constexpr std::int32_t kDefaultParkingPercentage = 30;
// All bits set: no quality known (a half of all bits set: that half unknown).
inline constexpr std::uint64_t kNoQuality = ~std::uint64_t{0};
// The local copy of the park airport's archived file.
inline const std::filesystem::path g_parkAirportCopy{"airports/park_airport.xml"};

extern ParkAirportInfo g_parkAirportInfo;   // main-loop thread
extern LearnedFile g_learnedFile;           // main-loop thread
extern std::uint64_t g_parkAirportQuality;  // real quality low 32 bits, soft high 32 bits
extern bool g_handmade;                     // the learned file is a hand-made airport
extern std::atomic<int> g_learnedUpdates;   // learned changes since the airport was loaded
extern std::atomic<bool> g_softLearningAllowed;

// What a read of the park airport's files found, for gf_applyApfRead: plain data, so that the read
// changes nothing outside it. Each optional is set once the read came that far.
struct ApfRead {
  ReadLog log;                           // the read's log lines, in order
  std::size_t settingsAt = 0;            // the settings found (and their lines) come before this line
  ParkAirportInfo info;                  // as far as the read came
  std::optional<std::uint64_t> quality;  // once the stands were read
  std::optional<bool> handmade;          // once the file was found; true: the learned file's stands
  std::optional<std::int32_t> rtTrafficWeek;
  std::optional<std::int32_t> altitude;    // for g_parkAirportAltitude
  std::optional<LearnedFile> learnedFile;  // once it was looked for (and merged, when there is one)
  bool defaultSettings = false;            // no learned file: the default parking share
  std::string nameWarning;                 // the message of another airport name in the learned file
  std::optional<FoundSettings> settings;   // the learned file's settings
  std::optional<std::int32_t> standCount;  // the count the window shows
  std::string result;                      // the error text of a read that ended early
  std::exception_ptr userError;            // UserErrorException 65 or 94, passed on by the apply
  bool complete = false;                   // read to the end: the stands are installed
  std::string shownPath;                   // the file the log names: the learned one for a hand-made airport
  std::vector<ParkPosition> stands;        // merged, numbered, overlaps marked, capacity cut
};

// Reads the airport file of the path (fetching an archived one), merges its learned file and
// numbers the stands; any thread. It changes no setting, global, control or filter: all it found is
// in the result. dropped (may be empty) tells that the result is no longer wanted: the read then
// ends early with a result that must not be applied.
ApfRead gf_readApfFiles(const std::string& path, const std::function<bool()>& dropped);
// Main-loop thread: the one step that applies a read: sets the settings, globals, controls and the
// filter from what it found, writes its log lines in their place, installs its stands into
// g_parkPositions and reports the airport; returns as gf_readApf does (and throws its user errors).
std::string gf_applyApfRead(ApfRead& read, ParkAirportInfo& info, std::uint64_t& quality);
// gf_readApfFiles and gf_applyApfRead on the calling thread: loads the stands of the airport file
// into g_parkPositions; empty on success, "no stands found"
// for a file without stands, else the error text. UserErrorException 65 (no altitude) and 94
// (a repeated stand) pass on; g_parkPositions then stays empty.
std::string gf_readApf(const std::string& path, ParkAirportInfo& info, std::uint64_t& quality);

// The real (low half) and soft (high half) quality of the stands; kNoQuality without options.
std::uint64_t lf_QualityFactor(const std::vector<ParkPosition>& stands);
// "  " when both halves are unknown, "{:2}/{:2}" when the real one is below 45, else "{:2}".
std::string lf_qualityText(std::uint64_t quality);
inline std::int32_t gf_realQuality(std::uint64_t q) { return static_cast<std::int32_t>(q & 0xFFFFFFFFu); }
inline std::int32_t gf_softQuality(std::uint64_t q) { return static_cast<std::int32_t>(q >> 32); }
inline std::uint64_t gf_qualityPair(std::int32_t real, std::int32_t soft) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(soft)) << 32) | static_cast<std::uint32_t>(real);
}

}  // namespace kvt
