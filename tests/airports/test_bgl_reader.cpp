// The scenery reader on files written byte by byte: the quick test, the record walk, the
// identifier, altitude, helipads and parking entries, and damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <unistd.h>

#include "airports/bgl_reader.h"
#include "tools/bglgen/airport_layout.h"
#include "tools/bglgen/bgl_builder.h"

namespace kvt {
namespace {

using bglgen::BglAirportBuilder;
using bglgen::BglBuilder;
using bglgen::BglParking;

constexpr double kEhamLat = 52.308613;
constexpr double kEhamLon = 4.763889;

// Every airport of the file, read as the scan reads it.
std::vector<AirportScanJob> lf_readAll(const std::vector<std::uint8_t>& bytes) {
  const BglWords words(bytes);
  std::vector<AirportScanJob> jobs;
  lf_forEachAirportRecord(words, [&](std::uint64_t position, std::int64_t length, const std::string& icao) {
    AirportScanJob job;
    job.data.icao = icao;
    job.data.airportName = icao + " airport";
    job.data.bglPath = "scenery/" + icao + ".bgl";
    lf_readAirportRecord(job, words, position, length);
    jobs.push_back(std::move(job));
  });
  return jobs;
}

AirportScanJob lf_readOne(const BglAirportBuilder& airport) {
  auto jobs = lf_readAll(BglBuilder().airportSection({airport}).build());
  EXPECT_EQ(jobs.size(), 1u);
  return jobs.empty() ? AirportScanJob{} : jobs.front();
}

std::vector<std::string> lf_names(const AirportScanJob& job) {
  std::vector<std::string> names;
  for (const auto& stand : job.data.stands) names.push_back(stand.name);
  return names;
}

BglParking lf_parking(std::uint32_t code, std::uint32_t number, std::uint32_t type = 1) {
  BglParking p;
  p.nameCode = code;
  p.number = number;
  p.type = type;
  p.lat = kEhamLat;
  p.lon = kEhamLon;
  return p;
}

TEST(BglReader, SmallestAirportFileGivesItsHelipadAndStand) {
  BglParking a12 = lf_parking(12, 12);
  a12.headingDeg = 0.0f;
  const auto bytes =
      BglBuilder()
          .airportSection({BglAirportBuilder("EHAM", -3353).helipad(kEhamLat, kEhamLon, 30.0f).taxiList({a12})})
          .build();
  EXPECT_TRUE(lf_hasAirportSection(bytes, bytes.size()));
  const auto jobs = lf_readAll(bytes);
  ASSERT_EQ(jobs.size(), 1u);
  const AirportScanJob& job = jobs[0];
  EXPECT_EQ(job.data.icao, "EHAM");
  EXPECT_EQ(job.data.altitude, -11);
  ASSERT_EQ(lf_names(job), (std::vector<std::string>{"helipad1", "A12"}));
  EXPECT_TRUE(job.data.stands[0].heli);
  EXPECT_DOUBLE_EQ(job.data.stands[0].heading, 0.0);
  EXPECT_NEAR(job.data.stands[0].radius * 1852.0, 15.0, 1e-9);
  EXPECT_NEAR(job.data.stands[1].heading, 2 * std::numbers::pi, 1e-12);
  EXPECT_NEAR(job.data.stands[1].radius * 1852.0, 20.0, 1e-9);
  EXPECT_TRUE(job.data.stands[1].ramp);
  EXPECT_FALSE(job.data.stands[1].cargo);
  EXPECT_NEAR(job.data.stands[1].lat, kEhamLat, 1e-6);
  EXPECT_NEAR(job.data.stands[1].lon, kEhamLon, 1e-6);
  EXPECT_TRUE(job.reportLines.empty());
}

TEST(BglReader, IdentifierDecoding) {
  struct Case {
    std::uint32_t word;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {0x01BA5180, "EHAM", true},
      {28954912, "EGLL", true},
      {39756544, "KMCI", true},
      {bglgen::gf_packIdentifier("EHA"), "EHA", false},
      {bglgen::gf_packIdentifier("EHAMX"), "EHAMX", false},
      {bglgen::gf_packIdentifier("EH M"), "EH M", false},
      {38u << 5, "6 ", false},
      {37u << 5, "", false},
      {0x01BA5180 | 0x1F, "EHAM", true},  // the low five bits are not part of the code
  };
  for (const Case& c : cases) {
    const auto [text, valid] = lf_decodeIdentifierOrRegionCode(c.word);
    EXPECT_EQ(text, c.text) << c.word;
    EXPECT_EQ(valid, c.valid) << c.word;
  }
}

TEST(BglReader, AltitudeInFeetWithinItsRange) {
  const std::pair<std::int32_t, int> cases[] = {{-3353, -11}, {-7000, 0}, {-6248, -20}, {3048000, 10000},
                                                {3048610, 0}, {0, 0},     {152400, 500}};
  for (const auto& [millimetres, feet] : cases) {
    EXPECT_EQ(lf_readOne(BglAirportBuilder("EHAM", millimetres)).data.altitude, feet) << millimetres;
  }
}

TEST(BglReader, ParkingEntriesKeptOrSkipped) {
  struct Case {
    const char* what;
    BglParking entry;
    bool kept;
    std::string report;  // the report line's start; empty: none
  };
  auto with = [](auto change) {
    BglParking p = lf_parking(2, 12, 9);
    change(p);
    return p;
  };
  const Case cases[] = {
      {"radius 1.0", with([](BglParking& p) { p.radiusM = 1.0f; }), false,
       "skipped position with radius 1.0 meters, in scenery/EHAM.bgl"},
      {"radius 200.0", with([](BglParking& p) { p.radiusM = 200.0f; }), false, "skipped position with radius 200.0"},
      {"radius 1.01", with([](BglParking& p) { p.radiusM = 1.01f; }), true, ""},
      {"radius 199.9", with([](BglParking& p) { p.radiusM = 199.9f; }), true, ""},
      {"radius NaN", with([](BglParking& p) { p.radiusM = std::nanf(""); }), false, "skipped position with radius"},
      {"type 0", with([](BglParking& p) { p.type = 0; }), false, ""},
      {"type 12 fuel", with([](BglParking& p) { p.type = 12; }), false, ""},
      {"type 13 vehicle", with([](BglParking& p) { p.type = 13; }), false, ""},
      {"near 0,0", with([](BglParking& p) { p.lat = 0.0005, p.lon = 0.01; }), false,
       "lat/lon: 0.000500,0.010000, incorrect (skipped) "},
      {"just south of 0,0", with([](BglParking& p) { p.lat = -0.0005, p.lon = 0.01; }), true, ""},
      {"heading infinite", with([](BglParking& p) { p.headingDeg = INFINITY; }), false,
       "heading incorrect (skipped): "},
  };
  for (const Case& c : cases) {
    const AirportScanJob job = lf_readOne(BglAirportBuilder("EHAM", 0).taxiList({c.entry}));
    EXPECT_EQ(job.data.stands.size(), c.kept ? 1u : 0u) << c.what;
    if (c.report.empty()) {
      EXPECT_TRUE(job.reportLines.empty()) << c.what;
    } else {
      ASSERT_EQ(job.reportLines.size(), 1u) << c.what;
      EXPECT_EQ(job.reportLines[0].rfind(c.report, 0), 0u) << c.what << ": " << job.reportLines[0];
    }
  }
}

TEST(BglReader, ParkingTypesAndNamePrefixes) {
  const AirportScanJob job = lf_readOne(BglAirportBuilder("EHAM", 0).taxiList({
      lf_parking(0, 7, 5),    // cargo ramp, no prefix
      lf_parking(2, 12, 14),  // ramp
      lf_parking(10, 3, 15),  // neither
      lf_parking(11, 8, 9),   // no prefix
      lf_parking(37, 1, 8),   // "Z"
      lf_parking(5, 4, 2),    // "sep"
  }));
  ASSERT_EQ(lf_names(job), (std::vector<std::string>{"7", "p12", "g3", "8", "Z1", "sep4"}));
  EXPECT_TRUE(job.data.stands[0].cargo && job.data.stands[0].ramp);
  EXPECT_TRUE(!job.data.stands[1].cargo && job.data.stands[1].ramp);
  EXPECT_TRUE(!job.data.stands[2].cargo && !job.data.stands[2].ramp);
  EXPECT_EQ(lf_standNamePrefix(44), "a");
}

TEST(BglReader, ClashingNamesGetSuffixesUpToSix) {
  const std::vector<BglParking> eight(8, lf_parking(12, 12));
  const AirportScanJob four =
      lf_readOne(BglAirportBuilder("EHAM", 0).taxiList(std::vector<BglParking>(eight.begin(), eight.begin() + 4)));
  EXPECT_EQ(lf_names(four), (std::vector<std::string>{"A12", "A12a", "A12b", "A12c"}));
  EXPECT_FALSE(four.data.stands[0].nameClash);
  EXPECT_TRUE(four.data.stands[1].nameClash && four.data.stands[3].nameClash);
  EXPECT_TRUE(four.hasDuplicates);

  const AirportScanJob all = lf_readOne(BglAirportBuilder("EHAM", 0).taxiList(eight));
  EXPECT_EQ(all.data.stands.size(), 7u);
  ASSERT_EQ(all.reportLines.size(), 1u);
  EXPECT_EQ(all.reportLines[0], "===> Warning more then 6 the same ids A12, in scenery/EHAM.bgl");
}

TEST(BglReader, HelipadsNumberedWithoutGapsAndCheckedForPositionAndSize) {
  const AirportScanJob job = lf_readOne(BglAirportBuilder("EHAM", 0)
                                            .helipad(52.30, 4.76, 20.0f)
                                            .helipad(52.30, 4.76, 20.0f)   // the same place again
                                            .helipad(0.0005, 0.01, 20.0f)  // no position
                                            .helipad(52.31, 4.77, std::nanf(""))
                                            .helipad(52.31, 4.77, -4.0f)
                                            .helipad(52.32, 4.78, 16.0f));
  EXPECT_EQ(lf_names(job), (std::vector<std::string>{"helipad1", "helipad2"}));
  EXPECT_EQ(job.nextHelipad, 3);
  ASSERT_EQ(job.reportLines.size(), 4u);
  EXPECT_EQ(job.reportLines[0], "double helipad EHAM airport (skipped) 52.300000,4.760000");
  EXPECT_EQ(job.reportLines[1], "lat/lon helipad incorrect (skipped): 0.000500,0.010000");
  EXPECT_EQ(job.reportLines[2], "size helipad incorrect (skipped): 52.310000,4.770000");
  EXPECT_EQ(job.reportLines[3], "size helipad incorrect (skipped): 52.310000,4.770000");
}

// Large airports split their stands over several taxi-parking lists and put helipads anywhere
// among the sub-records; an entry's airline codes sit inside it and move the next entry on.
TEST(BglReader, EveryListAndHelipadOfTheRecordIsRead) {
  BglParking withCodes = lf_parking(12, 1);
  withCodes.airlineCodes = {bglgen::gf_packIdentifier("KLM"), bglgen::gf_packIdentifier("DAL")};
  const AirportScanJob job = lf_readOne(BglAirportBuilder("EHAM", 0)
                                            .filler(0x0004, 12)
                                            .taxiList({withCodes, lf_parking(12, 2)})
                                            .helipad(52.30, 4.76, 20.0f)
                                            .filler(0x00CE, 40)
                                            .taxiList({lf_parking(13, 1), lf_parking(12, 2)}));
  EXPECT_EQ(lf_names(job), (std::vector<std::string>{"A1", "A2", "helipad1", "B1", "A2a"}));
  EXPECT_TRUE(job.data.stands[4].nameClash);
}

TEST(BglReader, WalkRules) {
  const auto airport = BglAirportBuilder("EHAM", 0).taxiList({lf_parking(12, 1)});
  EXPECT_EQ(lf_readAll(BglBuilder().airportSection({airport}).headerSizeOverride(55).build()).size(), 0u);
  EXPECT_EQ(lf_readAll(BglBuilder().airportSection({airport}).headerSizeOverride(57).build()).size(), 0u);
  EXPECT_EQ(lf_readAll(BglBuilder().airportSection({airport}, 0x10000).build()).size(), 0u);
  // An airport record in a section of another type is never walked.
  EXPECT_EQ(lf_readAll(BglBuilder().otherSection(4, airport.build()).build()).size(), 0u);
  // Records with invalid identifiers are passed over; the walk goes on behind them.
  const auto jobs = lf_readAll(BglBuilder()
                                   .otherSection(0x65, std::vector<std::uint8_t>(400, 0xAB))
                                   .airportSection({BglAirportBuilder("EHA", 0), BglAirportBuilder("EGLL", 0), airport})
                                   .build());
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].data.icao, "EGLL");
  EXPECT_EQ(jobs[1].data.icao, "EHAM");
  // A sub-record of size 0 ends the sub-record walk of its airport.
  std::vector<std::uint8_t> zero(8, 0);
  zero[0] = 0x04;
  const AirportScanJob cut = lf_readOne(BglAirportBuilder("EHAM", 0).raw(zero).taxiList({lf_parking(12, 1)}));
  EXPECT_TRUE(cut.data.stands.empty());
}

TEST(BglReader, TwoAirportSectionsReachingOneRecordReadItOnce) {
  auto bytes = BglBuilder()
                   .airportSection({BglAirportBuilder("EGLL", 0)})
                   .airportSection({BglAirportBuilder("EHAM", 0)})
                   .build();
  // Turn the terminator behind the first section's record into an 8-byte filler record, so
  // that the first section's walk runs on into the second section's record.
  const BglWords words(bytes);
  const std::uint32_t firstRecord = words.u32At(56 + 2 * 20 + 8);
  const std::uint32_t terminator = firstRecord + words.u32At(firstRecord + 2);
  bytes[terminator] = 0x04;
  bytes[terminator + 2] = 8;
  const auto jobs = lf_readAll(bytes);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].data.icao, "EGLL");
  EXPECT_EQ(jobs[1].data.icao, "EHAM");
}

// A file whose many airport sections lead into one chain of records, half of them into its
// middle: every airport once, in the order of the sections' walks, and the file walked once
// (a walk to the end of the file per section would take hours here).
TEST(BglReader, ManySectionsIntoOneChainWalkItOnce) {
  constexpr std::uint32_t kSections = 100000;
  constexpr std::uint32_t kFillers = 250000;  // 8-byte records between the two airports
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  const std::vector<std::uint8_t> first = BglAirportBuilder("EHAM", 0).taxiList({lf_parking(12, 1)}).build();
  const std::vector<std::uint8_t> last = BglAirportBuilder("EGLL", 0).taxiList({lf_parking(12, 2)}).build();
  const std::size_t subsections = 56 + 20 * std::size_t{kSections};
  const std::size_t chain = subsections + 32;
  const std::size_t middle = chain + first.size() + 8 * (kFillers / 2);
  bytes.assign(chain + first.size() + 8 * std::size_t{kFillers} + last.size() + 8, 0);
  put(4, 56);
  put(20, kSections);
  for (std::uint32_t i = 0; i < kSections; ++i) {
    const std::size_t header = 56 + 20 * std::size_t{i};
    put(header, 3);
    put(header + 8, 1);
    put(header + 12, static_cast<std::uint32_t>(subsections + (i % 2 == 0 ? 16 : 0)));  // even: the middle
    put(header + 16, 16);
  }
  put(subsections + 8, static_cast<std::uint32_t>(chain));
  put(subsections + 16 + 8, static_cast<std::uint32_t>(middle));
  std::copy(first.begin(), first.end(), bytes.begin() + static_cast<std::ptrdiff_t>(chain));
  for (std::uint32_t f = 0; f < kFillers; ++f) {
    const std::size_t at = chain + first.size() + 8 * std::size_t{f};
    bytes[at] = 0x04;
    put(at + 2, 8);
  }
  std::copy(last.begin(), last.end(), bytes.end() - 8 - static_cast<std::ptrdiff_t>(last.size()));

  const auto jobs = lf_readAll(bytes);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].data.icao, "EGLL");  // the first section starts in the middle
  EXPECT_EQ(jobs[1].data.icao, "EHAM");
  EXPECT_EQ(lf_names(jobs[1]), (std::vector<std::string>{"A1"}));
  // A count of headers beyond the file still ends the job where the headers run out, after the
  // airports the walks found before.
  put(20, 0xFFFFFFFFu);
  int found = 0;
  const BglWords words(bytes);
  EXPECT_THROW(lf_forEachAirportRecord(words, [&](std::uint64_t, std::int64_t, const std::string&) { ++found; }),
               BglFormatError);
  EXPECT_EQ(found, 2);
}

// Words are read where the bytes lie; a last incomplete word reads as if filled with zero bytes,
// from a view as from a file.
TEST(BglReader, ALastIncompleteWordReadsZeroFilled) {
  const std::vector<std::uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  for (std::size_t length = 5; length <= bytes.size(); ++length) {
    const BglWords words(std::span(bytes.data(), length));
    EXPECT_EQ(words.byteCount(), 8u);
    std::uint32_t expected = 0;
    for (std::size_t i = 4; i < length; ++i) expected |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i - 4));
    EXPECT_EQ(words.word(1), expected) << length;
    EXPECT_EQ(words.u16At(6), expected >> 16) << length;
    EXPECT_THROW(words.u32At(5), BglFormatError);
  }
  const auto dir = std::filesystem::temp_directory_path() / ("kvt_bglpad_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "short.bgl", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 6);
  const BglWords read = gf_readBglWords(dir / "short.bgl");
  EXPECT_EQ(read.byteCount(), 8u);
  EXPECT_EQ(read.word(1), 0x00006655u);
  std::filesystem::remove_all(dir);
}

TEST(BglReader, QuickTest) {
  const auto good = BglBuilder().otherSection(4, {1, 2, 3, 4}).airportSection({BglAirportBuilder("EHAM", 0)}).build();
  EXPECT_TRUE(lf_hasAirportSection(good, good.size()));
  const auto other = BglBuilder().otherSection(4, std::vector<std::uint8_t>(64, 0)).build();
  EXPECT_FALSE(lf_hasAirportSection(other, other.size()));
  // Shorter than its own header, no sections, or more sections than the file can hold.
  EXPECT_FALSE(lf_hasAirportSection(std::vector<std::uint8_t>(good.begin(), good.begin() + 30), 30));
  EXPECT_FALSE(lf_hasAirportSection(BglBuilder().sectionCountOverride(0).build(), 200));
  const auto huge = BglBuilder().airportSection({}).sectionCountOverride(0xFFFFFFFFu).build();
  EXPECT_FALSE(lf_hasAirportSection(huge, huge.size()));
  const auto wraps = BglBuilder().airportSection({}).sectionCountOverride(0x0CCCCCCDu).build();  // ×20 wraps
  EXPECT_FALSE(lf_hasAirportSection(wraps, wraps.size()));
}

// A damaged file only ever gives stands or the format error: every truncation of a file, and
// seeded byte flips, run under the sanitizers.
TEST(BglReader, DamagedFilesGiveStandsOrTheFormatError) {
  BglParking coded = lf_parking(12, 3);
  coded.airlineCodes = {1, 2, 3};
  const auto bytes = BglBuilder()
                         .otherSection(0x65, std::vector<std::uint8_t>(40, 7))
                         .airportSection({BglAirportBuilder("EGLL", 25000)
                                              .helipad(51.47, -0.46, 20.0f)
                                              .taxiList({lf_parking(12, 1), coded, lf_parking(2, 5, 5)}),
                                          BglAirportBuilder("EHAM", -3353).taxiList({lf_parking(12, 12)})})
                         .build();
  auto tryRead = [](const std::vector<std::uint8_t>& data) {
    try {
      for (const auto& job : lf_readAll(data)) {
        for (const auto& stand : job.data.stands) {
          EXPECT_TRUE(std::isfinite(stand.lat) && std::isfinite(stand.lon) && std::isfinite(stand.heading));
          EXPECT_TRUE(std::isfinite(stand.radius) && stand.radius > 0);
        }
      }
    } catch (const BglFormatError&) {}
    (void)lf_hasAirportSection(data, data.size());
  };
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    tryRead(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  std::mt19937 random(20261226);
  for (int round = 0; round < 3000; ++round) {
    auto damaged = bytes;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    tryRead(damaged);
  }
}

TEST(BglReader, ReadsAFileFromDisk) {
  const auto dir = std::filesystem::temp_directory_path() / ("kvt_bgl_" + std::to_string(::getpid()));
  const auto path = dir / "scenery" / "eham.bgl";
  BglBuilder().airportSection({BglAirportBuilder("EHAM", 0).taxiList({lf_parking(12, 1)})}).writeTo(path);
  EXPECT_TRUE(lf_hasAirportSection(path));
  EXPECT_EQ(gf_readBglWords(path).byteCount() % 4, 0u);
  EXPECT_FALSE(lf_hasAirportSection(dir / "missing.bgl"));
  EXPECT_THROW(gf_readBglWords(dir / "missing.bgl"), BglFormatError);
  std::filesystem::remove_all(dir);
}

// A file's header claiming the count of section headers; the headers themselves all zero but
// the airport section's at the given index (none when it is past the count).
std::vector<std::uint8_t> lf_headerTable(std::uint32_t sections, std::uint32_t airportAt, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  auto put = [&](std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(4, 56);
  put(20, sections);
  if (airportAt < sections) put(56 + 20 * static_cast<std::size_t>(airportAt), 3);
  return bytes;
}

class BglFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gf_setBglReadBudget(0);
    std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = m_dir / name;
    std::filesystem::create_directories(m_dir);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  const std::filesystem::path m_dir =
      std::filesystem::temp_directory_path() / ("kvt_bglfile_" + std::to_string(::getpid()));
};

// The quick test reads the section headers a few at a time, however many the file claims: the
// airport section is found behind many others, and a count the file cannot hold reads nothing.
TEST_F(BglFileTest, QuickTestReadsTheHeadersInPieces) {
  struct Case {
    std::uint32_t sections;
    std::uint32_t airportAt;
    bool expected;
  };
  const Case cases[] = {{1000, 0, true},   {1000, 255, true},   {1000, 256, true},
                        {1000, 999, true}, {1000, 1000, false}, {100000, 0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    const auto path = write("table.bgl", lf_headerTable(c.sections, c.airportAt, 56 + 20 * c.sections + 4));
    EXPECT_EQ(lf_hasAirportSection(path), c.expected) << c.sections << " " << c.airportAt;
  }
  // A sparse file of 2 GB claiming 100 million sections, the airport one first: one piece is read.
  const auto sparse = write("sparse.bgl", lf_headerTable(100'000'000u, 0, 4096));
  std::filesystem::resize_file(sparse, 2ULL << 30);
  EXPECT_TRUE(lf_hasAirportSection(sparse));
  // Counts beyond the file claim nothing.
  const auto beyond = write("beyond.bgl", lf_headerTable(0xFFFFFFFFu, 0, 4096));
  std::filesystem::resize_file(beyond, 2ULL << 30);
  EXPECT_FALSE(lf_hasAirportSection(beyond));
}

// A file is read into the one buffer its words keep; the readers together hold no more than the
// read budget: a file that does not fit waits until another is released, and one larger than the
// whole budget is refused at once.
TEST_F(BglFileTest, ReadersStayWithinTheReadBudget) {
  gf_setBglReadBudget(1000);
  const auto first = write("a.bgl", std::vector<std::uint8_t>(598, 1));
  const auto second = write("b.bgl", std::vector<std::uint8_t>(600, 2));
  std::optional<BglWords> held(gf_readBglWords(first));
  EXPECT_EQ(held->byteCount(), 600u);
  EXPECT_EQ(gf_bglBytesHeld(), 600u);
  std::uint64_t secondBytes = 0;
  std::thread reader([&] { secondBytes = gf_readBglWords(second).byteCount(); });
  for (int i = 0; i < 5000 && gf_bglReadersWaiting() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gf_bglReadersWaiting(), 1) << "the second file waits for room";
  EXPECT_EQ(secondBytes, 0u);
  held.reset();
  reader.join();
  EXPECT_EQ(secondBytes, 600u);
  EXPECT_EQ(gf_bglBytesHeld(), 0u);
  EXPECT_THROW(gf_readBglWords(write("c.bgl", std::vector<std::uint8_t>(1001, 3))), BglFormatError);
  EXPECT_EQ(gf_bglBytesHeld(), 0u);
}

// A sparse file of 2 GB is larger than the whole budget: refused without reading a byte.
TEST_F(BglFileTest, AFileLargerThanTheBudgetIsRefused) {
  const auto path = write("huge.bgl", lf_headerTable(1, 0, 4096));
  std::filesystem::resize_file(path, 2ULL << 30);
  try {
    (void)gf_readBglWords(path);
    ADD_FAILURE() << "read";
  } catch (const BglFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("more than the scan reads of one file"), std::string::npos) << e.what();
  }
  EXPECT_EQ(gf_bglBytesHeld(), 0u);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// The generator's airports read back whole: every stand, the helipads, unique names.
TEST(BglReader, GeneratedAirportsReadBackWhole) {
  bglgen::AirportSpec spec;
  spec.icao = "EHRD";
  spec.lat = 51.95;
  spec.lon = 4.43;
  spec.stands = 120;
  spec.helipads = 2;
  spec.lists = 3;
  const auto jobs = lf_readAll(bglgen::gf_sceneryFile({spec}, 7));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].data.stands.size(), 120u + 1u + 2u);
  std::set<std::string> names;
  for (const auto& stand : jobs[0].data.stands) names.insert(stand.name);
  EXPECT_EQ(names.size(), jobs[0].data.stands.size());
  EXPECT_TRUE(jobs[0].hasDuplicates);
  EXPECT_EQ(bglgen::gf_sceneryFile({spec}, 7), bglgen::gf_sceneryFile({spec}, 7));
}

}  // namespace
}  // namespace kvt
