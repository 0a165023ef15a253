#pragma once
// The reader of the simulator's compiled scenery (BGL) files, as far as the airport scan uses
// them: the quick test for an airport section, the walk from the file header through the
// section headers to the airport records, the packed airport identifier, and one airport
// record's altitude, helipads and parking stands.
//
// Nothing read from a file is trusted: every offset, count and size is checked against the
// file's length in 64-bit arithmetic before it is read, and a read outside the file throws
// BglFormatError, which ends that file's job (the caller reports it in one line).
//
// Thread ownership: everything here works on the data of one scan job, which belongs to the
// worker thread that reads that file; only the read budget is shared (guarded by its mutex).
// Findings go into the job's own report lines, which the scan hands on to the airport-scan
// report once the job is done.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "airports/airport_file.h"

namespace kvt {

// A read outside the file, or a file that cannot be read whole.
class BglFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One scenery file as an array of 32-bit little-endian words (a last incomplete word reads as
// if filled with zero bytes); every read is checked against its end. The words are read where
// the bytes lie: nothing is copied.
class BglWords {
 public:
  BglWords() = default;
  // A view of bytes already in memory, which must outlive the words.
  explicit BglWords(std::span<const std::uint8_t> bytes);
  // Takes over a buffer of at least size bytes rounded up to whole words, whose padding is zero;
  // hold (the file's share of the read budget) is released with the last copy of the words.
  BglWords(std::shared_ptr<const std::uint8_t[]> buffer, std::uint64_t size, std::shared_ptr<const void> hold);

  std::uint64_t wordCount() const { return m_paddedSize / 4; }
  std::uint64_t byteCount() const { return m_paddedSize; }
  std::uint32_t word(std::uint64_t position) const { return u32At(position * 4); }
  std::uint16_t u16At(std::uint64_t offset) const;
  std::uint32_t u32At(std::uint64_t offset) const;
  std::int32_t i32At(std::uint64_t offset) const { return static_cast<std::int32_t>(u32At(offset)); }
  float f32At(std::uint64_t offset) const;

 private:
  void check(std::uint64_t offset, std::uint64_t width) const;
  // The byte at the offset, zero in the padding of a view's last word.
  std::uint32_t byteAt(std::uint64_t offset) const { return offset < m_size ? m_data[offset] : 0u; }
  const std::uint8_t* m_data = nullptr;
  std::uint64_t m_size = 0;                        // bytes that lie at m_data
  std::uint64_t m_paddedSize = 0;                  // m_size rounded up to whole words
  std::shared_ptr<const std::uint8_t[]> m_buffer;  // the bytes read from a file (none for a view)
  std::shared_ptr<const void> m_hold;              // the file's share of the read budget
};

// The file bytes the scan's readers may hold at once. Each worker holds one file while it reads
// its airports; many workers reading large files side by side would otherwise hold them all.
inline constexpr std::uint64_t kBglReadBudgetBytes = 1ULL << 30;

// Reads the whole file with one read into one buffer of its size (rounded up to whole words),
// which the words keep; waits while the files the other readers hold leave no room for it in the
// read budget. Throws BglFormatError when it cannot be
// read or is larger than the whole budget.
BglWords gf_readBglWords(const std::filesystem::path& path);
// Tests: another read budget (0 restores kBglReadBudgetBytes); the bytes held now; the readers
// waiting for room.
void gf_setBglReadBudget(std::uint64_t bytes);
std::uint64_t gf_bglBytesHeld();
int gf_bglReadersWaiting();

// The working state of one airport record while it is read; it belongs to the worker that
// reads the record and lives until the airport is done.
struct AirportScanJob {
  // The airport being built: ICAO, name, BGL path, publisher, manufacturer, creator, altitude in
  // feet and the stands in the order they were read.
  AirportFileData data;
  std::set<std::string> usedNames;                          // parking names handed out so far
  int nextHelipad = 1;                                      // the helipad count is nextHelipad - 1
  std::vector<std::pair<double, double>> helipadPositions;  // (latitude, longitude)
  bool hasDuplicates = false;                               // a parking name clashed and was given a suffix
  int archivedStands = 0;                                   // stand count of the archived airport file it is linked to
  std::vector<std::string> reportLines;                     // findings for the airport-scan report
};

// The quick test: whether the file has an airport section (no job is started otherwise).
bool lf_hasAirportSection(const std::filesystem::path& path);
// The same test on bytes already read (the quick test reads only the headers).
bool lf_hasAirportSection(std::span<const std::uint8_t> headerBytes, std::uint64_t fileSize);

// Calls the visitor with (word position, length in words, ICAO) for every airport record of the
// file whose identifier is valid, in file order, each record once. Each airport section's walk
// goes on to the end of the file; where it meets a record an earlier section's walk passed, the
// rest is that walk's, so it ends there: the file is walked once however many sections it names.
void lf_forEachAirportRecord(const BglWords& words,
                             const std::function<void(std::uint64_t, std::int64_t, const std::string&)>& visitor);

// The packed identifier as text, and whether it is a valid ICAO code (4 characters, no blank).
std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(std::uint32_t value);

// Fills the job from the airport record at the word position: altitude, helipads, stands.
void lf_readAirportRecord(AirportScanJob& job, const BglWords& words, std::uint64_t position, std::int64_t length);
void lf_addHelipad(AirportScanJob& job, const BglWords& words, std::uint64_t position);
void lf_addTaxiParkings(AirportScanJob& job, const BglWords& words, std::uint64_t position);

// The name prefix of a parking entry's name code.
std::string lf_standNamePrefix(std::uint32_t nameCode);

}  // namespace kvt
