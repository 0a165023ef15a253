#include "airports/bgl_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <numbers>

#include "core/geo.h"
#include "core/log.h"

namespace kvt {

namespace {

constexpr std::uint64_t kFileHeaderBytes = 56;      // the file header, fixed size
constexpr std::uint32_t kFileHeaderSizeField = 56;  // the header's own size field must say so
constexpr std::uint64_t kSectionHeaderBytes = 20;
constexpr std::uint32_t kAirportSectionType = 3;
constexpr std::uint32_t kSectionPassedOverFlag = 0x10000;
constexpr std::uint16_t kAirportRecordId = 0x0056;
constexpr std::uint16_t kHelipadId = 0x0026;
constexpr std::uint16_t kTaxiParkingListId = 0x00E7;
constexpr std::uint64_t kAirportSubRecordsWord = 17;  // sub-records start at +68
constexpr std::uint64_t kParkingEntryWords = 14;      // 56 bytes, then 4 bytes per airline code

// Parking radii outside this open range (metres) are no stands.
constexpr double kMinStandRadiusM = 1.0;
constexpr double kMaxStandRadiusM = 200.0;
// Airport altitudes outside this range (feet) are taken as unknown.
constexpr long kMinAltitudeFt = -20;
constexpr long kMaxAltitudeFt = 10000;
constexpr double kFeetPerMetre = 3.2808399;
// A clashing parking name gets one of these suffixes, in order.
constexpr const char* kClashSuffixes = "abcdef";
// Section headers the quick test reads at a time: it never holds a file's whole header table,
// whatever count the file claims.
constexpr std::uint64_t kHeadersPerRead = 256;

// The share of kBglReadBudgetBytes the readers hold; guarded by m_mutex.
class ReadBudget {
 public:
  std::uint64_t limit() {
    std::lock_guard lock(m_mutex);
    return m_limit;
  }
  void setLimit(std::uint64_t bytes) {
    {
      std::lock_guard lock(m_mutex);
      m_limit = bytes == 0 ? kBglReadBudgetBytes : bytes;
    }
    m_room.notify_all();
  }
  // Waits until the bytes fit beside what the others hold; false when they never can.
  bool take(std::uint64_t bytes) {
    std::unique_lock lock(m_mutex);
    if (bytes > m_limit) return false;
    ++m_waiting;
    m_room.wait(lock, [&] { return bytes > m_limit || m_held + bytes <= m_limit; });
    --m_waiting;
    if (bytes > m_limit) return false;
    m_held += bytes;
    return true;
  }
  void give(std::uint64_t bytes) {
    {
      std::lock_guard lock(m_mutex);
      m_held -= bytes;
    }
    m_room.notify_all();
  }
  std::uint64_t held() {
    std::lock_guard lock(m_mutex);
    return m_held;
  }
  int waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_room;
  std::uint64_t m_limit = kBglReadBudgetBytes;
  std::uint64_t m_held = 0;
  int m_waiting = 0;
};

ReadBudget g_readBudget;

std::uint32_t lf_u16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t lf_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

double lf_packedLongitude(std::uint32_t v) { return v * 4.470348358154297e-07 - 180.0; }
double lf_packedLatitude(std::uint32_t v) { return 90.0 - v * 3.3527612686157227e-07; }

bool lf_positionIncorrect(double lat, double lon) {
  return !(lat >= -90.0 && lat <= 90.0) || !(lon >= -180.0 && lon <= 180.0) || !gf_isValidPosition(lat, lon);
}

// Word position plus a signed step; false when the step does not move forward.
bool lf_stepOn(std::uint64_t& position, std::int32_t sizeBytes) {
  const std::int32_t step = sizeBytes / 4;  // truncating towards zero
  if (step <= 0) return false;
  position += static_cast<std::uint64_t>(step);
  return true;
}

}  // namespace

BglWords::BglWords(std::span<const std::uint8_t> bytes)
    : m_data(bytes.data()), m_size(bytes.size()), m_paddedSize((bytes.size() + 3) / 4 * 4) {}

BglWords::BglWords(std::shared_ptr<const std::uint8_t[]> buffer, std::uint64_t size, std::shared_ptr<const void> hold)
    : m_data(buffer.get()),
      m_size((size + 3) / 4 * 4),
      m_paddedSize(m_size),
      m_buffer(std::move(buffer)),
      m_hold(std::move(hold)) {}

void BglWords::check(std::uint64_t offset, std::uint64_t width) const {
  if (offset > m_paddedSize || m_paddedSize - offset < width) {
    throw BglFormatError(fmt::format("read of {} bytes at offset {} beyond the end of the file ({} bytes)", width,
                                     offset, m_paddedSize));
  }
}

std::uint16_t BglWords::u16At(std::uint64_t offset) const {
  check(offset, 2);
  if (m_size - std::min(m_size, offset) >= 2) return static_cast<std::uint16_t>(lf_u16(m_data + offset));
  return static_cast<std::uint16_t>(byteAt(offset) | (byteAt(offset + 1) << 8));
}

std::uint32_t BglWords::u32At(std::uint64_t offset) const {
  check(offset, 4);
  if (m_size - std::min(m_size, offset) >= 4) return lf_u32(m_data + offset);
  return byteAt(offset) | (byteAt(offset + 1) << 8) | (byteAt(offset + 2) << 16) | (byteAt(offset + 3) << 24);
}

float BglWords::f32At(std::uint64_t offset) const {
  const std::uint32_t bits = u32At(offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

BglWords gf_readBglWords(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BglFormatError("cannot open " + path.string());
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw BglFormatError("cannot read " + path.string());
  in.seekg(0, std::ios::beg);
  // The buffer the words keep, with room for the padding of a last short word.
  const std::uint64_t padded = (static_cast<std::uint64_t>(size) + 3) / 4 * 4;
  if (!g_readBudget.take(padded)) {
    throw BglFormatError(
        fmt::format("{} bytes, more than the scan reads of one file ({} bytes)", size, g_readBudget.limit()));
  }
  std::shared_ptr<const void> hold(&g_readBudget, [padded](const void*) { g_readBudget.give(padded); });
  // Left uninitialised: the read fills it (a short read is refused), only the padding is zeroed.
  // Zeroing it first would write every page once more before the read writes it.
  std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::uint64_t>(padded, 1)]);
  std::memset(buffer.get() + size, 0, static_cast<std::size_t>(padded - static_cast<std::uint64_t>(size)));
  if (size > 0 && !in.read(reinterpret_cast<char*>(buffer.get()), size)) {
    throw BglFormatError("cannot read " + path.string());
  }
  return BglWords(std::move(buffer), static_cast<std::uint64_t>(size), std::move(hold));
}

void gf_setBglReadBudget(std::uint64_t bytes) { g_readBudget.setLimit(bytes); }
std::uint64_t gf_bglBytesHeld() { return g_readBudget.held(); }
int gf_bglReadersWaiting() { return g_readBudget.waiting(); }

bool lf_hasAirportSection(std::span<const std::uint8_t> headerBytes, std::uint64_t fileSize) {
  // A file too short for its own header has no sections at all.
  if (fileSize < kFileHeaderBytes || headerBytes.size() < kFileHeaderBytes) return false;
  const std::uint64_t sections = lf_u32(headerBytes.data() + 20);
  if (sections == 0 || sections * kSectionHeaderBytes + kFileHeaderBytes >= fileSize) return false;
  const std::uint64_t available = (headerBytes.size() - kFileHeaderBytes) / kSectionHeaderBytes;
  if (available < sections) return false;
  for (std::uint64_t i = 0; i < sections; ++i) {
    if (lf_u32(headerBytes.data() + kFileHeaderBytes + kSectionHeaderBytes * i) == kAirportSectionType) return true;
  }
  return false;
}

bool lf_hasAirportSection(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < static_cast<std::streamoff>(kFileHeaderBytes)) return false;
  in.seekg(0, std::ios::beg);
  std::uint8_t head[kFileHeaderBytes];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  const std::uint64_t sections = lf_u32(head + 20);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
  if (sections == 0 || sections * kSectionHeaderBytes + kFileHeaderBytes >= fileSize) return false;
  // The section headers, a few at a time.
  std::vector<std::uint8_t> chunk(kHeadersPerRead * kSectionHeaderBytes);
  for (std::uint64_t done = 0; done < sections;) {
    const std::uint64_t count = std::min(kHeadersPerRead, sections - done);
    if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(count * kSectionHeaderBytes))) {
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      if (lf_u32(chunk.data() + kSectionHeaderBytes * i) == kAirportSectionType) return true;
    }
    done += count;
  }
  return false;
}

void lf_forEachAirportRecord(const BglWords& words,
                             const std::function<void(std::uint64_t, std::int64_t, const std::string&)>& visitor) {
  if (words.wordCount() <= kFileHeaderBytes / 4 || words.u32At(4) != kFileHeaderSizeField) return;
  const std::uint64_t sections = words.u32At(20);
  const auto walked = [&](std::uint64_t i) {
    const std::uint64_t header = kFileHeaderBytes + kSectionHeaderBytes * i;
    return words.u32At(header) == kAirportSectionType && (words.u32At(header + 4) & kSectionPassedOverFlag) == 0;
  };
  // The positions the walks passed, kept only when a second walk could meet them (one bit a word).
  // Counted over the headers the file holds, without reading beyond it: a header past the end
  // still ends the file's job where the walks reach it, after the airports before it.
  const std::uint64_t headersInFile = (words.byteCount() - kFileHeaderBytes) / kSectionHeaderBytes;
  std::uint64_t walks = 0;
  for (std::uint64_t i = 0; i < std::min(sections, headersInFile) && walks < 2; ++i) walks += walked(i) ? 1 : 0;
  std::vector<std::uint64_t> passed(walks > 1 ? words.wordCount() / 64 + 1 : 0, 0);
  for (std::uint64_t i = 0; i < sections; ++i) {
    if (!walked(i)) continue;
    const std::uint64_t subsections = words.u32At(kFileHeaderBytes + kSectionHeaderBytes * i + 12);
    std::uint64_t position = words.u32At(subsections + 8) / 4;
    // The walk goes on through whatever follows the section's records, to the end of the file.
    while (position < words.wordCount()) {
      if (!passed.empty()) {
        std::uint64_t& bits = passed[position / 64];
        const std::uint64_t bit = std::uint64_t{1} << (position % 64);
        if ((bits & bit) != 0) break;  // an earlier walk went on from here: the rest is its own
        bits |= bit;
      }
      const std::uint16_t id = static_cast<std::uint16_t>(words.word(position) & 0xFFFF);
      const std::int32_t size = words.i32At(position * 4 + 2);
      if (id == kAirportRecordId) {
        const auto [icao, valid] = lf_decodeIdentifierOrRegionCode(words.word(position + 10));
        if (valid) visitor(position, size / 4, icao);
      }
      if (!lf_stepOn(position, size)) break;
    }
  }
}

std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(std::uint32_t value) {
  std::string text;
  try {
    std::uint32_t v = value >> 5;
    std::string digits;  // base-38 digits, most significant first
    if (v > 37) {
      while (true) {
        digits.insert(digits.begin(), static_cast<char>(v % 38));
        v /= 38;
        if (v < 38) {
          digits.insert(digits.begin(), static_cast<char>(v));
          break;
        }
      }
    }
    for (const char digit : digits) {
      if (digit == 0) {
        text += ' ';
      } else if (digit >= 2 && digit <= 11) {
        text += static_cast<char>(digit + 46);
      } else {
        text += static_cast<char>(digit + 53);
      }
    }
  } catch (const std::bad_alloc&) {
    gf_logLine(fmt::format("! Exception in {}", "lf_decodeIdentifierOrRegionCode"));
  }
  const bool valid = text.size() == 4 && text.find(' ') == std::string::npos;
  return {text, valid};
}

std::string lf_standNamePrefix(std::uint32_t nameCode) {
  static const char* const kPrefixes[] = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
  if (nameCode < std::size(kPrefixes)) return kPrefixes[nameCode];
  return std::string(1, static_cast<char>(nameCode + 53));
}

void lf_readAirportRecord(AirportScanJob& job, const BglWords& words, std::uint64_t position, std::int64_t length) {
  const long feet = std::lround(words.i32At(position * 4 + 20) * kFeetPerMetre / 1000.0);
  job.data.altitude = (feet < kMinAltitudeFt || feet > kMaxAltitudeFt) ? 0 : static_cast<int>(feet);
  if (length <= 0) return;
  const std::uint64_t end = position + static_cast<std::uint64_t>(length);
  std::uint64_t q = position + kAirportSubRecordsWord;
  // Every helipad and every taxi-parking list of the record is read: large airports split
  // their stands over several lists.
  while (q < end) {
    const std::uint16_t id = words.u16At(q * 4);
    const std::int32_t size = words.i32At(q * 4 + 2);
    if (id == kHelipadId) {
      lf_addHelipad(job, words, q);
    } else if (id == kTaxiParkingListId) {
      lf_addTaxiParkings(job, words, q);
    }
    if (!lf_stepOn(q, size)) break;
  }
}

void lf_addHelipad(AirportScanJob& job, const BglWords& words, std::uint64_t position) {
  const double lon = lf_packedLongitude(words.word(position + 3));
  const double lat = lf_packedLatitude(words.word(position + 4));
  const double size = words.f32At(position * 4 + 28);
  if (lf_positionIncorrect(lat, lon)) {
    job.reportLines.push_back("lat/lon helipad incorrect (skipped): " + gf_latLonText(lat, lon));
    return;
  }
  if (!std::isfinite(size) || size <= 0.0) {
    job.reportLines.push_back("size helipad incorrect (skipped): " + gf_latLonText(lat, lon));
    return;
  }
  for (const auto& [otherLat, otherLon] : job.helipadPositions) {
    if (otherLat == lat && otherLon == lon) {
      job.reportLines.push_back("double helipad " + job.data.airportName + " (skipped) " + gf_latLonText(lat, lon));
      return;
    }
  }
  job.helipadPositions.emplace_back(lat, lon);
  ParkPosition stand;
  stand.name = fmt::format("helipad{}", job.nextHelipad++);
  stand.lat = lat;
  stand.lon = lon;
  stand.heading = 0;
  stand.radius = size / 2.0 / 1852.0;
  stand.heli = true;
  job.data.stands.push_back(std::move(stand));
}

void lf_addTaxiParkings(AirportScanJob& job, const BglWords& words, std::uint64_t position) {
  const std::uint32_t count = words.u16At(position * 4 + 6);
  std::uint64_t entry = position + 2;
  const std::string path = job.data.bglPath;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t bits = words.word(entry);
    const std::uint32_t nameCode = bits & 0x3F;
    const std::uint32_t type = (bits >> 8) & 0x0F;
    const std::uint32_t number = (bits >> 12) & 0x0FFF;
    const std::uint32_t airlineCodes = bits >> 24;
    const std::uint64_t current = entry;
    // The entry's airline codes follow its position fields and come before its last 20
    // bytes; the entry's size is the same either way.
    entry += kParkingEntryWords + airlineCodes;

    const double radius = words.f32At(current * 4 + 4);
    const double headingDeg = words.f32At(current * 4 + 8);
    const double lon = lf_packedLongitude(words.word(current + 7));
    const double lat = lf_packedLatitude(words.word(current + 8));
    if (!(radius > kMinStandRadiusM && radius < kMaxStandRadiusM)) {  // NaN fails too
      job.reportLines.push_back(fmt::format("skipped position with radius {:.1F} meters, in {}", radius, path));
      continue;
    }
    const std::string base = lf_standNamePrefix(nameCode) + std::to_string(number);
    if (type == 0 || type == 12 || type == 13) continue;
    if (lf_positionIncorrect(lat, lon)) {
      job.reportLines.push_back("lat/lon: " + gf_latLonText(lat, lon) + ", incorrect (skipped) ");
      continue;
    }
    if (!std::isfinite(headingDeg)) {
      job.reportLines.push_back("heading incorrect (skipped): " + gf_latLonText(lat, lon));
      continue;
    }
    std::string name = base;
    bool clash = false;
    if (!job.usedNames.insert(base).second) {
      job.hasDuplicates = true;
      clash = true;
      name.clear();
      for (const char* suffix = kClashSuffixes; *suffix != 0; ++suffix) {
        std::string candidate = base + *suffix;
        if (job.usedNames.insert(candidate).second) {
          name = std::move(candidate);
          break;
        }
      }
      if (name.empty()) {
        job.reportLines.push_back(fmt::format("{}Warning more then 6 the same ids {}, in {}", "===> ", base, path));
        continue;
      }
    }
    ParkPosition stand;
    stand.name = std::move(name);
    stand.lat = lat;
    stand.lon = lon;
    stand.heading = headingDeg == 0.0 ? 2.0 * std::numbers::pi : headingDeg * 0.017453292519943295;
    stand.radius = radius / 1852.0;
    stand.cargo = type == 5;
    stand.ramp = (type >= 1 && type <= 7) || type == 14;
    stand.nameClash = clash;
    job.data.stands.push_back(std::move(stand));
  }
}

}  // namespace kvt
