/*
 * Assembles scenery files in memory as little-endian bytes and writes them to disk. The airport
 * builder collects finished sub-records in call order, and its build puts the airport header in
 * front of them. The file builder takes such records, or opaque payloads, as sections, and its
 * build lays out all headers first and the records behind them. Sizes and offsets come from the
 * real lengths; an override replaces just its own field and leaves the layout as it is.
 */
#include "tools/bglgen/bgl_builder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kvt::bglgen {

namespace {

// Low byte first whatever the host's byte order: 0x0056 becomes 56 00. The put functions overwrite
// in place and check no bounds, so the caller must have sized the buffer.
void lf_put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void lf_put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The float's bit pattern is copied, not its value converted: 20.0f is stored as 0x41A00000.
void lf_putF32(std::vector<std::uint8_t>& out, std::size_t at, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  lf_put32(out, at, bits);
}

// Zero-filled sub-record that starts with its id (2 bytes) and its whole size (4 bytes), so size
// must be at least 6 and payload fields start at offset 6 or later.
std::vector<std::uint8_t> lf_subRecord(std::uint16_t id, std::uint32_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  lf_put16(bytes, 0, id);
  lf_put32(bytes, 2, size);
  return bytes;
}

void lf_append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

// Counts down from the north pole in steps of 180/2^29 degrees: 90 gives 0, the equator 2^28.
std::uint32_t gf_packLatitude(double lat) {
  return static_cast<std::uint32_t>(std::llround((90.0 - lat) * 536870912.0 / 180.0));
}

// Counts eastwards from 180 west, with 3 * 2^28 steps to the full circle: -180 gives 0, Greenwich
// 402653184.
std::uint32_t gf_packLongitude(double lon) {
  return static_cast<std::uint32_t>(std::llround((lon + 180.0) * 805306368.0 / 360.0));
}

// Base-38 number, first character most significant, shifted left by 5 bits. Space is 0, '0' to '9'
// are 2 to 11 and 'A' to 'Z' are 12 to 37, so letters must be upper case. Five characters still
// fit into the 32 bits after the shift; a sixth would lose high bits.
std::uint32_t gf_packIdentifier(const std::string& text) {
  std::uint64_t v = 0;
  for (const char c : text) {
    std::uint64_t digit = 0;
    if (c == ' ') {
      digit = 0;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - 46);
    } else {
      digit = static_cast<std::uint64_t>(c - 53);
    }
    v = v * 38 + digit;
  }
  return static_cast<std::uint32_t>(v << 5);
}

BglAirportBuilder& BglAirportBuilder::filler(std::uint16_t id, std::uint32_t bytes) {
  m_subRecords.push_back({lf_subRecord(id, bytes)});
  return *this;
}

BglAirportBuilder& BglAirportBuilder::helipad(double lat, double lon, float sizeM) {
  auto bytes = lf_subRecord(0x0026, 36);
  lf_put32(bytes, 12, gf_packLongitude(lon));
  lf_put32(bytes, 16, gf_packLatitude(lat));
  lf_putF32(bytes, 28, sizeM);
  m_subRecords.push_back({std::move(bytes)});
  return *this;
}

// An 8-byte head (id, size, entry count) is followed by entries of varying length: 56 bytes plus 4
// for each airline code. The size is summed up first because the buffer is allocated once and then
// filled by offset.
BglAirportBuilder& BglAirportBuilder::taxiList(const std::vector<BglParking>& entries) {
  std::uint32_t size = 8;
  for (const auto& e : entries) size += 56 + 4 * static_cast<std::uint32_t>(e.airlineCodes.size());
  auto bytes = lf_subRecord(0x00E7, size);
  lf_put16(bytes, 6, static_cast<std::uint16_t>(entries.size()));
  std::size_t at = 8;
  for (const auto& e : entries) {
    // Name in bits 0 to 5, type in 8 to 11, number in 12 to 23, count of airline codes from 24 up.
    // Name 12, type 1, number 1 without codes gives 0x110C. The masks keep an oversized value out
    // of its neighbour's bits, so a number above 4095 is cut.
    const std::uint32_t bits = (e.nameCode & 0x3F) | ((e.type & 0x0F) << 8) | ((e.number & 0x0FFF) << 12) |
                               (static_cast<std::uint32_t>(e.airlineCodes.size()) << 24);
    lf_put32(bytes, at, bits);
    lf_putF32(bytes, at + 4, e.radiusM);
    lf_putF32(bytes, at + 8, e.headingDeg);
    lf_put32(bytes, at + 28, gf_packLongitude(e.lon));
    lf_put32(bytes, at + 32, gf_packLatitude(e.lat));
    // Airline codes follow the position fields; 20 bytes of number marking close the entry.
    for (std::size_t i = 0; i < e.airlineCodes.size(); ++i) lf_put32(bytes, at + 36 + 4 * i, e.airlineCodes[i]);
    // Must grow by the same amount as was added to size for this entry, or later entries would run
    // past the buffer.
    at += 56 + 4 * e.airlineCodes.size();
  }
  m_subRecords.push_back({std::move(bytes)});
  return *this;
}

BglAirportBuilder& BglAirportBuilder::raw(std::vector<std::uint8_t> bytes) {
  m_subRecords.push_back({std::move(bytes)});
  return *this;
}

// The airport header takes 68 bytes, and the sub-records follow in the order they were added.
std::vector<std::uint8_t> BglAirportBuilder::build() const {
  std::vector<std::uint8_t> out(68, 0);
  lf_put16(out, 0, 0x0056);
  lf_put32(out, 20, static_cast<std::uint32_t>(m_altitudeMm));
  lf_put32(out, 40, m_identWord ? *m_identWord : gf_packIdentifier(m_ident));
  for (const auto& sub : m_subRecords) lf_append(out, sub.bytes);
  while (out.size() % 4 != 0) out.push_back(0);
  // Written last, since the size covers the sub-records and the padding, which are known only now.
  lf_put32(out, 2, m_sizeOverride ? *m_sizeOverride : static_cast<std::uint32_t>(out.size()));
  return out;
}

// The airports are built here, so changes made to a builder afterwards do not reach the section.
BglBuilder& BglBuilder::airportSection(const std::vector<BglAirportBuilder>& airports, std::uint32_t flags) {
  Section section{3, flags, {}};
  for (const auto& airport : airports) lf_append(section.records, airport.build());
  m_sections.push_back(std::move(section));
  return *this;
}

BglBuilder& BglBuilder::otherSection(std::uint32_t type, std::vector<std::uint8_t> payload) {
  while (payload.size() % 4 != 0) payload.push_back(0);
  m_sections.push_back({type, 0, std::move(payload)});
  return *this;
}

std::vector<std::uint8_t> BglBuilder::build() const {
  const std::size_t sectionCount = m_sections.size();
  // Tables come before data: the 56-byte file header, 20 bytes per section, then 16 per
  // subsection. With two sections the subsection headers start at 96 and 112 and the first records
  // at 128.
  std::vector<std::uint8_t> out(56 + 20 * sectionCount + 16 * sectionCount, 0);
  lf_put32(out, 4, m_headerSize);
  lf_put32(out, 20, m_sectionCount ? *m_sectionCount : static_cast<std::uint32_t>(sectionCount));
  // Other sections first, airport sections last, each section's records closed by an 8-byte
  // terminator, so that the walk of an airport section ends at its own records.
  std::vector<std::size_t> order;
  // Two passes keep the order of adding within each group: types 3, 0x65, 3 are written as
  // sections 1, 0, 2.
  for (std::size_t i = 0; i < sectionCount; ++i)
    if (m_sections[i].type != 3) order.push_back(i);
  for (std::size_t i = 0; i < sectionCount; ++i)
    if (m_sections[i].type == 3) order.push_back(i);
  for (std::size_t slot = 0; slot < sectionCount; ++slot) {
    const Section& section = m_sections[order[slot]];
    const std::size_t header = 56 + 20 * slot;
    const std::size_t subsection = 56 + 20 * sectionCount + 16 * slot;
    lf_put32(out, header, section.type);
    lf_put32(out, header + 4, section.flags);
    lf_put32(out, header + 8, 1);
    lf_put32(out, header + 12, static_cast<std::uint32_t>(subsection));
    lf_put32(out, header + 16, 16);
    // The current end of the file is where this section's records will start, so it has to be
    // taken before they are appended.
    lf_put32(out, subsection + 8, static_cast<std::uint32_t>(out.size()));
    // The terminator is not counted in this size.
    lf_put32(out, subsection + 12, static_cast<std::uint32_t>(section.records.size()));
    lf_append(out, section.records);
    out.resize(out.size() + 8, 0);
  }
  return out;
}

void gf_writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here too, because the stream stays in its failed state through the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void BglBuilder::writeTo(const std::filesystem::path& path) const { gf_writeBytes(path, build()); }

}  // namespace kvt::bglgen
