#pragma once
// Loading the park airport's stands from its airport file, with its learned file merged over
// them, and the quality rating of what is known about the stands' uses.
//
// Threads: main-loop thread (the stop thread only once the main loop has stopped). The finished
// stands are handed to g_parkPositions in one step under g_parkPositionsMutex, so the SimConnect
// thread never sees a half-loaded airport.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "airports/park_position.h"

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

// Loads the stands of the airport file into g_parkPositions; empty on success, "no stands found"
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
