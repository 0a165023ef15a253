#pragma once
// Writes scenery (BGL) files byte by byte, laid out as the airport scan reads them: a file
// header, section headers, one subsection header per section and the records, every
// structure on a 4-byte boundary. Airport sections hold airport records with filler
// sub-records, helipads and taxi-parking lists; other sections carry opaque payloads. Knobs
// for damaged files override header fields and record sizes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvt::bglgen {

// Packed forms of what the reader decodes.
std::uint32_t gf_packLatitude(double lat);
std::uint32_t gf_packLongitude(double lon);
std::uint32_t gf_packIdentifier(const std::string& text);  // "EHAM" -> 0x01BA5180

struct BglParking {
  std::uint32_t nameCode = 12;  // 12 = "A"
  std::uint32_t type = 1;       // 1..11, 14, 15 kept; 5 cargo
  std::uint32_t number = 1;
  float radiusM = 20.0f;
  float headingDeg = 90.0f;
  double lat = 52.3;
  double lon = 4.76;
  std::vector<std::uint32_t> airlineCodes;
};

struct BglSubRecord {
  std::vector<std::uint8_t> bytes;  // whole sub-record, header included
};

class BglAirportBuilder {
 public:
  BglAirportBuilder(std::string ident, std::int32_t altitudeMm) : m_ident(std::move(ident)), m_altitudeMm(altitudeMm) {}
  BglAirportBuilder& identWord(std::uint32_t word) {
    m_identWord = word;
    return *this;
  }
  BglAirportBuilder& filler(std::uint16_t id, std::uint32_t bytes);
  BglAirportBuilder& helipad(double lat, double lon, float sizeM);
  BglAirportBuilder& taxiList(const std::vector<BglParking>& entries);
  BglAirportBuilder& raw(std::vector<std::uint8_t> bytes);
  // The record's size field; by default the real size.
  BglAirportBuilder& sizeOverride(std::uint32_t size) {
    m_sizeOverride = size;
    return *this;
  }
  std::vector<std::uint8_t> build() const;

 private:
  std::string m_ident;
  std::int32_t m_altitudeMm;
  std::optional<std::uint32_t> m_identWord, m_sizeOverride;
  std::vector<BglSubRecord> m_subRecords;
};

class BglBuilder {
 public:
  // An airport section (type 3) with the given flags; its records follow in order.
  BglBuilder& airportSection(const std::vector<BglAirportBuilder>& airports, std::uint32_t flags = 0);
  // A section of another type whose single record is the payload.
  BglBuilder& otherSection(std::uint32_t type, std::vector<std::uint8_t> payload);
  BglBuilder& headerSizeOverride(std::uint32_t value) {
    m_headerSize = value;
    return *this;
  }
  BglBuilder& sectionCountOverride(std::uint32_t value) {
    m_sectionCount = value;
    return *this;
  }
  std::vector<std::uint8_t> build() const;
  void writeTo(const std::filesystem::path& path) const;

 private:
  struct Section {
    std::uint32_t type;
    std::uint32_t flags;
    std::vector<std::uint8_t> records;
  };
  std::vector<Section> m_sections;
  std::uint32_t m_headerSize = 56;
  std::optional<std::uint32_t> m_sectionCount;
};

void gf_writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kvt::bglgen
