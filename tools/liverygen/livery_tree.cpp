// The package-tree generator.
#include "tools/liverygen/livery_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "tools/dbasegen/dbase_writer.h"

namespace kvt::liverygen {

namespace fs = std::filesystem;

// All five fields take part, so the sorted list in the manifest does not depend on the order in
// which the liveries were generated.
bool ExpectedLivery::operator<(const ExpectedLivery& o) const {
  return std::tie(airline, type, title, regcode, cargo) < std::tie(o.airline, o.type, o.title, o.regcode, o.cargo);
}

namespace {

// ---- fixed reference data ----

const std::vector<std::pair<std::string, int>> kTypes = {
    {"A20N", 2}, {"A321", 2}, {"B738", 2}, {"B739", 2}, {"E190", 2}, {"CRJ9", 2}, {"A319", 2},
    {"B744", 3}, {"B77W", 3}, {"A332", 3}, {"B789", 3}, {"C25C", 1}, {"C680", 1}, {"R44", 5},
    {"EC35", 5}, {"F16", 4},  {"C172", 0}, {"C152", 0}, {"DA40", 0}, {"SR22", 0}, {"B350", 0},
};
// The first seven entries must stay types of category 2, because lf_conversionInfo picks its large
// type from indexes 0 to 6.
const std::vector<std::string> kAirlineTypes = {"A20N", "A321", "B738", "B739", "E190", "CRJ9", "A319",
                                                "B744", "B77W", "A332", "B789", "C25C", "C680"};
// Sections of these types carry no airline key, and PVT is the airline expected for them.
const std::vector<std::string> kPrivateTypes = {"C172", "C152", "DA40", "SR22", "R44", "F16"};
constexpr std::string_view kFixedType = "B73H";    // has a fix to B738
constexpr std::string_view kUnknownType = "ZZ99";  // neither valid nor fixed
const std::vector<std::string> kPvtFixes = {"GOVA1", "PRIV2"};
const std::vector<std::string> kGovFixes = {"GOVB3"};
// Registrations the data base knows with other values than the livery has.
constexpr std::size_t kConversionRegs = 64;

// Uses no random numbers, so the generator and treeRefdata get the same 120 codes from separate
// calls. For i = 0 the indexes 0, 3 and 5 give ADF, for i = 1 the indexes 7, 14 and 18 give HOS.
// The term i / letters.size() shifts the third letter after every 25 steps; without it the codes
// would repeat after 25 and the loop would never reach 120.
std::vector<std::string> lf_airlines() {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWYZ";  // no X: a code ending in X would be cut
  std::set<std::string> codes;
  for (std::size_t i = 0; codes.size() < 120; ++i) {
    std::string c = {letters[(i * 7) % letters.size()], letters[(i * 11 + 3) % letters.size()],
                     letters[(i * 13 + 5 + i / letters.size()) % letters.size()]};
    if (c == "ZZZ" || c == "PVT" || c.back() == 'C') continue;
    codes.insert(c);
  }
  return {codes.begin(), codes.end()};
}

// Index 3 gives CV-0003. The tree and the reference data must both build the registration here, or
// the lookup would miss.
std::string lf_conversionReg(std::size_t i) { return fmt::format("CV-{:04}", i); }

// Depends on the index and the airline list alone, so the data base entry and the expected
// conversion agree without being stored. Index 5 gives operator PVT, index 6 gives type A319,
// index 7 gives cargo. An empty string means that the entry says nothing about that field.
Refdata::Reg lf_conversionInfo(std::size_t i, const std::vector<std::string>& airlines) {
  switch (i % 4) {
    case 0: return {airlines[i % airlines.size()], "", "", false};  // airline only
    case 1: return {"", "", "PVT", false};                          // operator PVT
    case 2: return {"", kAirlineTypes[i % 7], "", false};           // another large type
    default: return {"", "", "", true};                             // cargo
  }
}

// ---- writing ----

struct Writer {
  // The whole tree is written through file(), so this is the total that finish() puts into the
  // manifest.
  std::size_t files = 0;
  void file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the line ends and byte order marks exactly as lf_encode made them; text
    // mode would turn "\n" into "\r\n" on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
    ++files;
  }
};

// Encoding 0 is UTF-8 without a mark, 1 is UTF-8 with a mark, 2 is UTF-16 little endian and 3 is
// UTF-16 big endian.
std::string lf_encode(const std::vector<std::string>& lines, int encoding, bool crlf) {
  std::string text;
  for (const std::string& l : lines) text += l + (crlf ? "\r\n" : "\n");
  if (encoding == 0) return text;
  if (encoding == 1) return "\xEF\xBB\xBF" + text;
  // UTF-16: the generator writes ASCII and UTF-8 two-byte characters only (U+0080..U+07FF).
  std::u16string wide;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      wide.push_back(c);
    } else {
      // The second byte is consumed here as well. C3 A9 gives (03 << 6) | 29 = 00E9 in hex,
      // written as E9 00 in little endian and 00 E9 in big endian.
      wide.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    }
  }
  const bool be = encoding == 3;
  std::string out = be ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char16_t w : wide) {
    const char hi = static_cast<char>(w >> 8), lo = static_cast<char>(w & 0xFF);
    out += be ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Writes the packages and, with each section, notes in the manifest what a scan of it must give.
// One random engine feeds all choices, so an added, removed or moved roll() changes everything
// generated after it for the same seed. run() moves the manifest out and is good for one call per
// object.
class Generator {
 public:
  Generator(const fs::path& root, const TreeShape& shape)
      : m_root(root), m_shape(shape), m_rng(shape.seed), m_airlines(lf_airlines()) {}

  Manifest run() {
    m_manifest.community = m_root / "Community";
    // Six is the minimum, so that the four fixed package names are all used and at least two
    // numbered ones follow.
    const std::size_t packages = std::max<std::size_t>(6, m_shape.liveries / 500);
    const std::vector<std::string> automatic = {"aig-aitraffic-oci-beta", "fsltl-traffic-base",
                                                "justflight-aircraft-traffic-fleet", "aig-aitraffic-oci"};
    for (std::size_t p = 0; p < packages; ++p) {
      m_manifest.packages.push_back(p < automatic.size() ? automatic[p] : fmt::format("acme-ai-fleet-{:02}", p));
    }
    // The added one makes up for the division's remainder: 100 liveries in 6 packages give 17
    // each, and 6 * 17 = 102 covers them all.
    const std::size_t perPackage = m_shape.liveries / packages + 1;
    std::size_t modelNo = 0;
    for (const std::string& pkg : m_manifest.packages) {
      const fs::path pkgFolder = m_manifest.community / pkg;
      writePackageFiles(pkgFolder, pkg);
      std::size_t records = 0;
      // Counts expected liveries, not sections, so a model whose file is to be rejected adds
      // nothing and another one follows. Models are written whole, so the total may end above the
      // requested number.
      while (records < perPackage && m_records < m_shape.liveries) {
        const std::size_t before = m_records;
        writeModel(pkgFolder, modelNo++);
        records += m_records - before;
      }
    }
    if (m_shape.awkward) {
      writeIvao();
      writeIgnored();
    }
    // Has to follow all models, because it lists the titles that section() collected in
    // dontUseTitles.
    writeAig();
    finish();
    return std::move(m_manifest);
  }

 private:
  // Gives 0 to n - 1; n must be at least 1, as n - 1 would wrap around for 0. The standard leaves
  // the algorithm of the distribution open, so the same seed may give another tree with another
  // standard library.
  std::size_t roll(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
  const std::string& airline() { return m_airlines[roll(m_airlines.size())]; }

  void writePackageFiles(const fs::path& folder, const std::string& pkg) {
    m_w.file(
        folder / "manifest.json",
        fmt::format("{{\"content_type\":\"AIRCRAFT\",\"title\":\"{}\",\"manufacturer\":\"ACME\",\"creator\":\"ACME\","
                    "\"package_version\":\"1.0.0\"}}\n",
                    pkg));
    m_w.file(folder / "layout.json", "{\"content\":[]}\n");
  }

  // The median of a log-normal distribution is e to its first parameter, so the logarithm makes
  // medianSections the median, which must therefore be positive. With a median of 10, one standard
  // deviation up gives 10 * e^0.8, about 22 sections, and one down gives about 4. The clamp cuts
  // the long tail at 300 and keeps at least one section.
  std::size_t sectionCount() {
    std::lognormal_distribution<double> spread(std::log(static_cast<double>(m_shape.medianSections)), 0.8);
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(spread(m_rng))), 1, 300);
  }

  // One model folder with its aircraft.cfg and the files beside it.
  void writeModel(const fs::path& pkgFolder, std::size_t modelNo) {
    enum Kind { Normal, Private, Numbering, Malformed, NoSection, FixedType, UnknownType, BaseContainer };
    Kind kind = Normal;
    if (m_shape.awkward) {
      // The first models show every kind once, so that a small tree has each of them.
      const std::size_t r = modelNo < 7 ? std::array<std::size_t, 7>{0, 5, 7, 17, 27, 32, 42}[modelNo] : roll(1000);
      kind = r < 5    ? Numbering
             : r < 7  ? Malformed
             : r < 17 ? NoSection
             : r < 27 ? FixedType
             : r < 32 ? UnknownType
             : r < 42 ? BaseContainer
             : r < 92 ? Private
                      : Normal;
    }
    std::string type =
        kind == Private ? kPrivateTypes[roll(kPrivateTypes.size())] : kAirlineTypes[roll(kAirlineTypes.size())];
    // From here on type is the expected result, not the text in the file: the designator is
    // written as B73H and the fix must turn it into B738.
    if (kind == FixedType) type = "B738";
    // This kind gets a base_container line and no icao_type_designator, and A20N is the type
    // expected for it.
    if (kind == BaseContainer) type = "A20N";
    const std::string model = fmt::format("ACME_{}_{:04}", type, modelNo);
    const fs::path folder = pkgFolder / "SimObjects" / "Airplanes" / model;
    const bool upperName = m_shape.awkward && roll(100) < 3;
    const fs::path cfg = folder / (upperName ? "AIRCRAFT.CFG" : "aircraft.cfg");
    const std::string path = cfg.string();
    const std::string folderText = folder.string();
    const int encoding = !m_shape.awkward ? 0 : [&] {
      const std::size_t r = roll(100);
      // Out of 100 files about 70 are plain UTF-8, 15 have the UTF-8 mark, 10 are little endian
      // and 5 big endian UTF-16.
      return r < 70 ? 0 : r < 85 ? 1 : r < 95 ? 2 : 3;
    }();
    const bool crlf = m_shape.awkward && roll(2) == 0;

    std::vector<std::string> lines = {"[VERSION]", "major = 1", "minor = 0", ""};
    if (kind == BaseContainer) {
      lines.insert(lines.end(), {"[VARIATION]", "base_container = \"..\\Asobo_A320_NEO\"", ""});
    }
    lines.insert(lines.end(),
                 {"[GENERAL]", "atc_type = \"ACME\"", "atc_model = \"" + type + "\"", "Category = \"airplane\""});
    if (kind != BaseContainer) {
      const std::string designator = kind == FixedType     ? std::string(kFixedType)
                                     : kind == UnknownType ? std::string(kUnknownType)
                                                           : type;
      lines.push_back(roll(5) == 0 ? "icao_type_designator = " + designator + " ; ICAO"
                                   : "icao_type_designator = \"" + designator + "\"");
    }
    lines.insert(lines.end(), {"icao_manufacturer = \"ACME\"", "icao_engine_type = \"Jet\"", "icao_WTC = \"M\"", ""});

    // For the other kinds the whole file is to be rejected. Their sections are still written, but
    // section() then records no livery, report line or log line for them.
    const bool yields = kind == Normal || kind == Private || kind == FixedType || kind == BaseContainer;
    std::size_t sections = kind == NoSection ? 0 : sectionCount();
    // Numbering needs sections on both sides of its gap, so a small random count is raised to
    // four.
    if (kind == Numbering || kind == Malformed) sections = std::max<std::size_t>(sections, 4);
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> textures;
    for (std::size_t n = 0; n < sections; ++n) {
      std::string header = (m_shape.awkward && roll(10) == 0 ? "[FLTSIM." : "[fltsim.") + std::to_string(n) + "]";
      // Skips number 2: four sections are numbered 0, 1, 3 and 4.
      if (kind == Numbering && n >= 2) header = fmt::format("[fltsim.{}]", n + 1);
      // Only the last header has text after the bracket, and that is enough for the whole file to
      // be expected as invalid.
      if (kind == Malformed && n + 1 == sections) header = fmt::format("[fltsim.{}] // last", n);
      // Read before section() advances the counter, so the folder name is unique among the models
      // and carries the same number as the title: L41 goes with a new title ending in 41.
      const std::string texture = fmt::format("L{}", m_titleNo);
      textures.push_back(texture);
      blocks.push_back(section(header, type, kind == Private, yields, path, folderText, texture));
    }
    if (kind == Numbering) {
      // One line for each number after the gap, so four sections give .x=3 and .x=4.
      for (std::size_t n = 3; n <= sections; ++n)
        m_reports["InvalidAircraftCfgFiles.txt"].push_back(
            path + fmt::format(" contains non-consecutive [fltsim.x] numbers at .x={}", n));
    }
    if (kind == Malformed)
      m_reports["InvalidAircraftCfgFiles.txt"].push_back(path + " contains a [fltsim.] section without a number");
    if (kind == NoSection) m_reports["AircraftCfgWithNoFltsimSection.txt"].push_back(path);
    if (kind == FixedType)
      m_reports["Fixes.txt"].push_back(fmt::format("Fix: {} found in {} changed into B738", kFixedType, path));
    if (kind == UnknownType)
      m_reports["InvalidAircraftCodes.txt"].push_back(fmt::format("{:16} in {}", kUnknownType, path));
    // Whole blocks are moved, each with its own header, after the expectations were recorded. The
    // manifest thus takes the result to be independent of the order of sections in a file.
    if (m_shape.awkward && roll(10) == 0) std::shuffle(blocks.begin(), blocks.end(), m_rng);
    for (const auto& block : blocks) lines.insert(lines.end(), block.begin(), block.end());
    lines.insert(lines.end(), {"[EFFECTS]", "wake = fx_wake", "water = fx_spray", ""});
    m_w.file(cfg, lf_encode(lines, encoding, crlf));
    ++m_manifest.cfgFiles;

    // The files beside it: model, shared textures, decoys, and one texture folder per livery as
    // the simulator's packages have it (its texture.cfg even beyond the budget of other files),
    // the rest of the budget spread over those folders.
    std::size_t others = m_shape.otherFilesPerModel;
    // Does nothing once the budget is used up, so the order of the calls below decides which files
    // a small budget still gets.
    auto other = [&](const fs::path& p, const std::string& bytes = "") {
      if (others == 0) return;
      --others;
      m_w.file(folder / p, bytes);
    };
    other("model/model.cfg", "[models]\nnormal = " + model + ".xml\n");
    other("model/" + model + ".xml");
    other("model/" + model + ".gltf");
    other("model/" + model + ".bin");
    other("texture/texture.cfg", "[fltsim]\nfallback.1 = ..\\..\\texture\n");
    // The titles in both decoys appear nowhere in the manifest, so a scan that takes such a file
    // shows an extra livery.
    if (m_shape.awkward && roll(20) == 0) other("aircraft.cfg.bak", "[fltsim.0]\ntitle = backup copy\n");
    if (m_shape.awkward && roll(20) == 0) other("aircraft_old.cfg", "[fltsim.0]\ntitle = old copy\n");
    for (const std::string& texture : textures) {
      // Written past other() on purpose of the count: the folder must exist for each section even
      // when the budget is zero.
      m_w.file(folder / ("texture." + texture) / "texture.cfg", "[fltsim]\nfallback.1 = ..\\texture\n");
      if (others > 0) --others;
    }
    // Deals the remaining files out in turn. A budget of 10 with two sections and no decoys leaves
    // 3 after the five shared files and two texture.cfg: file0 and file2 go to the first folder,
    // file1 to the second. Without sections they all land in "texture".
    for (std::size_t t = 0; others > 0; ++t) {
      const std::string tex = textures.empty() ? "texture" : "texture." + textures[t % textures.size()];
      other(fs::path(tex) / fmt::format("file{}.PNG.DDS", t));
    }
  }

  // The lines of one section and what it must give.
  std::vector<std::string> section(const std::string& header, const std::string& type, bool privateType, bool yields,
                                   const std::string& path, const std::string& folder, const std::string& texture) {
    // A variant changes the written text and the expected result together: the first half of the
    // function builds title, codes, registration and parking, the second half turns them into
    // liveries, reports or nothing. A new variant has to be handled in both.
    enum Variant {
      Plain,
      Cargo,
      GateCargo,
      Multi,
      Generic,
      PvtFix,
      XSuffix,
      Unknown,
      Duplicate,
      BadAtcId,
      Stub,
      DontUse,
      NoTitle,
      DoubledKey,
      Conversion
    };
    Variant v = Plain;
    if (m_shape.awkward) {
      const std::size_t r = roll(1000);
      // Cumulative bounds out of 1000 again: 100 Cargo, 10 GateCargo, 20 Multi, down to 10
      // Conversion, with 774 left for Plain. Widening one step means moving all bounds after it.
      v = r < 100   ? Cargo
          : r < 110 ? GateCargo
          : r < 130 ? Multi
          : r < 160 ? Generic
          : r < 165 ? PvtFix
          : r < 170 ? XSuffix
          : r < 180 ? Unknown
          : r < 185 ? Duplicate
          : r < 195 ? BadAtcId
          : r < 205 ? Stub
          : r < 210 ? DontUse
          : r < 213 ? NoTitle
          : r < 216 ? DoubledKey
          : r < 226 ? Conversion
                    : Plain;
    }
    // These variants all play on the airline key, which sections of private types do not have.
    if (privateType && (v == Multi || v == Generic || v == PvtFix || v == XSuffix || v == Unknown || v == DoubledKey))
      v = Plain;
    // A duplicate needs an earlier title to repeat, and a file that is rejected as a whole would
    // never reach the title check.
    if (v == Duplicate && (m_duplicateSources.empty() || !yields)) v = Plain;
    // treeRefdata knows just kConversionRegs of these registrations, so a higher number would be
    // written but never converted.
    if (v == Conversion && m_conversionsUsed >= kConversionRegs) v = Plain;

    const bool upperKeys = m_shape.awkward && roll(10) == 0;
    const std::string titleKey = upperKeys ? "Title" : "title",
                      airlineKey = upperKeys ? "ICAO_AIRLINE" : "icao_airline",
                      atcKey = upperKeys ? "ATC_ID" : "atc_id";
    std::string code = privateType ? "" : airline();
    std::string title = fmt::format("ACME {} {} {}", type, code.empty() ? "private" : code, m_titleNo++);
    std::vector<std::string> codes = {code};
    bool cargo = false;
    std::string parking = "GATE,RAMP";
    // The counter has already moved on, so title number 41 gets registration G-K0042. About four
    // in ten sections have none.
    std::string regcode = roll(10) < 6 ? fmt::format("G-K{:04}", m_titleNo) : "";
    std::string atcLine;
    std::string airlineValue = code;
    if (v == Duplicate) {
      std::vector<const Source*> sameType;
      // The pointers stay valid because m_duplicateSources grows only at the end of this function,
      // after their last use. Sources in the same model folder are passed over.
      for (const Source& src : m_duplicateSources)
        if (src.type == type && src.folder != folder) sameType.push_back(&src);
      if (sameType.empty()) {
        // Without a partner of the same type the section keeps the fresh title built above and
        // counts as an ordinary livery.
        v = Plain;
      } else {
        const Source& src = *sameType[roll(sameType.size())];
        title = src.title;
        code = src.airline;
        codes = {code};
        airlineValue = code;
        regcode.clear();
        // Rebuilds a parking value that gives the source's cargo flag again, not necessarily the
        // text the source had.
        parking = src.cargo ? "RAMP,CARGO" : "GATE,RAMP";
      }
    }
    // A duplicate is left out, since its title must stay equal to the source's byte for byte.
    if (m_shape.awkward && v != Duplicate && roll(20) == 0) title += " Caf\xC3\xA9";  // a two-byte character
    if (v == Stub) title += "-STUB";
    if (v == Cargo) parking = "RAMP,CARGO";
    if (v == GateCargo) parking = "GATE,CARGO";
    if (v == Multi) {
      std::string second = airline();
      while (second == code) second = airline();
      // One section gives two liveries here, the same in everything but the airline. The redraw
      // above keeps the two codes apart.
      airlineValue = code + ", " + second;
      codes = {code, second};
      std::sort(codes.begin(), codes.end());
    }
    if (v == Generic) {
      // Both an empty value and ZZZZ must end up as airline ZZZ.
      airlineValue = roll(2) ? "ZZZZ" : "";
      codes = {"ZZZ"};
    }
    if (v == PvtFix) {
      airlineValue = kPvtFixes[roll(kPvtFixes.size())];
      codes = {"PVT"};
      if (yields)
        m_reports["Fixes.txt"].push_back(fmt::format("Fix: {} found in {} changed into PVT", airlineValue, path));
    }
    // HOS is written as HOSX while codes keeps HOS, so the scan has to drop the trailing X.
    if (v == XSuffix) airlineValue = code + "X";
    if (v == Unknown) {
      // The digit in the middle keeps Q0Q to Q9Q apart from the airline list, which has letters
      // only. With codes empty the section gives a report line and no livery.
      airlineValue = fmt::format("Q{}Q", roll(10));
      codes.clear();
      if (yields)
        m_reports["InvalidAirlineCodes.txt"].push_back(fmt::format("{:12} in {} ", airlineValue, path) + header);
    }
    // The number is read here but advanced in applyConversion, so a section in a rejected file
    // leaves it free for the next one.
    if (v == Conversion) regcode = lf_conversionReg(m_conversionsUsed);
    if (!regcode.empty())
      atcLine = roll(5) == 0 ? atcKey + " = " + regcode + " ; registration" : atcKey + " = \"" + regcode + "\"";
    if (v == BadAtcId) {
      const std::size_t r = roll(3);
      // A wild card, two registrations in one value, and 13 characters. In all three cases the
      // livery stays and loses its registration, but only the first and the last are expected to
      // log a line.
      const std::string bad = r == 0 ? "D-AB*D" : r == 1 ? "D-AAAA, D-AAAB" : "ABCDEFGHIJKLM";
      atcLine = atcKey + " = \"" + bad + "\"";
      regcode.clear();
      if (yields && r == 0)
        m_manifest.logLines.push_back("===> " + title + " D-AB*D wild cards no longer supported, atc_id skipped ");
      if (yields && r == 2)
        m_manifest.logLines.push_back("regcode: ABCDEFGHIJKLM, has more than 12 chars or contains UTF16 chars in \"" +
                                      title + "\"?");
    }
    // Entered even when the file itself is rejected, so aig.xml may name titles that no accepted
    // file contains.
    if (v == DontUse) m_manifest.dontUseTitles.insert(title);
    // Clears only the expected value: atcLine is already built, so the file still carries the
    // atc_id that a ZZZ livery must come out without.
    if (std::find(codes.begin(), codes.end(), "ZZZ") != codes.end()) regcode.clear();

    std::vector<std::string> lines = {header};
    if (v != NoTitle) {
      // An unquoted value would end at a semicolon, so only titles without semicolon or quote may
      // be written bare.
      const bool plainTitle = title.find_first_of(";\"") == std::string::npos && roll(5) == 0;
      lines.push_back(plainTitle ? titleKey + " = " + title
                                 : titleKey + " = \"" + title + "\"" + (roll(3) == 0 ? " ; the livery" : ""));
    }
    lines.insert(lines.end(),
                 {"model = \"\"", "panel = \"\"", "sound = \"\"", "texture = \"" + texture + "\"",
                  "ui_manufacturer = \"ACME\"", "ui_type = \"" + type + "\"", "ui_variation = \"" + title + "\""});
    if (!atcLine.empty()) lines.push_back(atcLine);
    lines.insert(lines.end(),
                 {"atc_id_enable = 0", "atc_airline = \"ACME AIR\"", "atc_flight_number = \"1234\"", "atc_heavy = 0"});
    // The comment behind the value names CARGO and GATE too, so a parser that reads past the
    // closing quote gets the cargo flag wrong.
    lines.push_back("atc_parking_types = \"" + parking + "\" ; \"ANY\" / \"RAMP\" / \"CARGO\" / \"GATE\"");
    if (!privateType) lines.push_back(airlineKey + " = \"" + airlineValue + "\"");
    // The second key stands on a line beginning with //, and the section is still expected to be
    // reported for having more than one.
    if (v == DoubledKey) lines.insert(lines.end(), {"// icao_airline = \"OLD\"", "isAirTraffic = 1"});
    lines.insert(lines.end(), {"isUserSelectable = 0", ""});
    if (m_shape.awkward && roll(10) == 0) lines.push_back("// end of the livery");

    // What the section gives.
    if (!yields) return lines;
    if (v == NoTitle) {
      m_reports["IncompleFltsimSections.txt"].push_back(folder + " " + header + " misses title");
      return lines;
    }
    if (v == DoubledKey) {
      m_reports["IncompleFltsimSections.txt"].push_back(folder + " " + header + " has more than one icao_airline key");
      return lines;
    }
    // Both are dropped silently: no livery and no report line.
    if (v == Stub || v == DontUse) return lines;
    if (privateType) codes = {"PVT"};
    // CARGO counts only without GATE: "RAMP,CARGO" gives true, "GATE,CARGO" and "GATE,RAMP" give
    // false.
    cargo = parking.find("CARGO") != std::string::npos && parking.find("GATE") == std::string::npos;
    if (v == Duplicate) {
      // Always finds an entry, because the title was copied from this vector and not altered
      // since. Titles in it are unique, as duplicates return before they could be added.
      const auto& src = *std::find_if(m_duplicateSources.begin(), m_duplicateSources.end(),
                                      [&](const Source& s) { return s.title == title; });
      // Which of the two sections is the second one depends on the order of the scan, so the line
      // for either is kept.
      m_manifest.duplicateLines.push_back({folder + " " + header + " title \"" + title + "\" already exists",
                                           src.folder + " " + src.header + " title \"" + title + "\" already exists"});
      return lines;
    }
    for (const std::string& c : codes) {
      ExpectedLivery e{c, type, title, c == "ZZZ" ? "" : regcode, cargo};
      if (v == Conversion) applyConversion(e);
      m_manifest.liveries.push_back(e);
      // Multi counts twice here; run() measures its progress by this number.
      m_records++;
    }
    // Only a livery with one airline and no expected registration can be repeated, because a
    // duplicate copies a single code and is written without an atc_id.
    if (codes.size() == 1 && regcode.empty() && v != Conversion && v != BadAtcId)
      m_duplicateSources.push_back({title, codes[0], type, folder, header, cargo});
    return lines;
  }

  void applyConversion(ExpectedLivery& e) {
    // Takes the same index that the registration was built from. It must advance once per section,
    // which holds because a Conversion section has exactly one code.
    const Refdata::Reg info = lf_conversionInfo(m_conversionsUsed++, m_airlines);
    auto line = [&](std::string_view what, std::string_view from, std::string_view to) {
      m_reports["AirlineModelConversions.txt"].push_back(
          fmt::format("{:80} {} {} {} => {}", e.title, e.regcode, what, from, to));
    };
    // Cargo has no "not given" state, so it is compared every time. Conversion sections park at
    // "GATE,RAMP", so the only change that occurs is false to true, for every fourth registration.
    if (info.cargo != e.cargo) {
      line("cargo", e.cargo ? "true" : "false", info.cargo ? "true" : "false");
      e.cargo = info.cargo;
    }
    // The operator takes precedence over the airline. For CV-0001 a livery of HOS gets the line
    // "airl HOS => PVT" and is expected under PVT.
    const std::string& a = info.operatorCode.empty() ? info.airline : info.operatorCode;
    if (!a.empty() && a != e.airline) {
      line("airl", e.airline, a);
      e.airline = a;
    }
    if (!info.type.empty() && info.type != e.type) {
      line("model", e.type, info.type);
      e.type = info.type;
    }
  }

  // These files have no [GENERAL] section and no icao keys; type and airline appear in the title,
  // as in "B738W HOS IVAO 52", and the W must not become part of the type. The records added here
  // come after the package loop and so do not count against the requested liveries.
  void writeIvao() {
    const fs::path lib = m_manifest.community / "ivao-mtl-package" / "IVAO_MTL" / "SimObjects" / "Airplanes";
    m_manifest.packages.push_back("ivao-mtl-package");
    const std::vector<std::tuple<std::string, std::string, bool>> models = {{"IVAO_B738WLfa", "B738", true},
                                                                            {"IVAO_A321", "A321", false}};
    for (const auto& [folderName, type, w] : models) {
      const fs::path folder = lib / folderName;
      std::vector<std::string> lines;
      for (std::size_t n = 0; n < 6; ++n) {
        const std::string code = airline();
        const std::string title = fmt::format("{}{} {} IVAO {}", type, w ? "W" : "", code, m_titleNo++);
        const std::string texture = fmt::format("{}_{}", code, n);
        lines.insert(lines.end(), {fmt::format("[fltsim.{}]", n), "title=" + title, "texture=" + texture,
                                   fmt::format("atc_id=D-I{:03}{}", n, w ? "W" : "A"), "atc_parking_types=GATE", ""});
        // The last section gets no texture folder, so a report line that names the missing folder
        // is expected in place of a livery.
        if (n == 5) {
          m_reports["IncompleFltsimSections.txt"].push_back((folder / ("texture." + texture)).string() + " " +
                                                            fmt::format("[fltsim.{}]", n) + " does not exist");
          continue;
        }
        // One texture folder in another letter case: the simulator finds it all the same.
        std::string textureFolder = "texture." + texture;
        if (n == 1) std::transform(textureFolder.begin(), textureFolder.end(), textureFolder.begin(), ::tolower);
        m_w.file(folder / textureFolder / "texture.cfg", "");
        m_manifest.liveries.push_back({code, type, title, fmt::format("D-I{:03}{}", n, w ? "W" : "A"), false});
        ++m_records;
      }
      m_w.file(folder / "aircraft.cfg", lf_encode(lines, 0, true));
      ++m_manifest.cfgFiles;
    }
  }

  // Folders the scan must not enter or files it must not take.
  void writeIgnored() {
    // Complete enough to give a livery, so a scan that wrongly takes one of these files shows the
    // title "never scanned". The files count in files but not in cfgFiles.
    const std::string cfg =
        "[GENERAL]\nicao_type_designator = A20N\n[fltsim.0]\ntitle = never scanned\nicao_airline = " + m_airlines[0] +
        "\n";
    m_w.file(m_manifest.community / "x-airport-pack-egll/SimObjects/Airplanes/M/aircraft.cfg", cfg);
    m_w.file(m_manifest.community / "legacy_CVT_pack/SimObjects/Airplanes/M/aircraft.cfg", cfg);
    m_w.file(m_manifest.community / "navigraph-navdata/aircraft.cfg", cfg);  // the folder itself: not entered
    fs::path deep = m_manifest.community / "acme-deep-package";
    while (deep.string().size() <= 249) deep /= "nested_folder";
    // The loop adds 14 characters a turn and stops once the folder path has at least 250, before
    // the file name is even added.
    m_w.file(deep / "M/aircraft.cfg", cfg);
  }

  void writeAig() {
    std::string xml = "<?xml version=\"1.0\"?>\n<AIG-regcodes>\n";
    for (const std::string& t : m_manifest.dontUseTitles) {
      pugi::xml_document d;
      // Going through pugixml escapes characters such as & and quotes in the title, which plain
      // concatenation would not do.
      d.append_child("livery").append_attribute("title").set_value(t.c_str());
      std::ostringstream s;
      d.first_child().print(s, "", pugi::format_raw);
      xml += "\t" + s.str() + "\n";
    }
    xml += "\t<livery title=\"some installed title\" reg=\"AB12\"/>\n</AIG-regcodes>\n";
    m_w.file(m_root / "aig.xml", xml);
  }

  void finish() {
    std::sort(m_manifest.liveries.begin(), m_manifest.liveries.end());
    for (auto& [name, lines] : m_reports) std::sort(lines.begin(), lines.end());
    m_manifest.reports = std::move(m_reports);
    // Read last, after writeAig has added its file, so that the count covers the whole tree.
    m_manifest.files = m_w.files;
  }

  struct Source {
    std::string title, airline, type, folder, header;
    bool cargo;
  };

  fs::path m_root;
  TreeShape m_shape;
  std::mt19937 m_rng;
  std::vector<std::string> m_airlines;
  Manifest m_manifest;
  std::map<std::string, std::vector<std::string>> m_reports;
  std::vector<Source> m_duplicateSources;
  Writer m_w;
  std::size_t m_records = 0;
  // Advances for every section, also for those that give nothing, which keeps titles, texture
  // folders and registrations distinct.
  std::size_t m_titleNo = 0;
  std::size_t m_conversionsUsed = 0;
};

}  // namespace

Manifest writeTree(const fs::path& root, const TreeShape& shape) { return Generator(root, shape).run(); }

// The shape has no influence: the data comes from the same constants and index functions as the
// tree, so it fits a tree of any size or seed. B73H is present only as a fix and ZZ99 not at all,
// as the expected reports require.
Refdata treeRefdata(const TreeShape&) {
  Refdata r;
  for (const auto& [type, category] : kTypes) r.types[type] = category;
  const std::vector<std::string> airlines = lf_airlines();
  r.airlines.insert(airlines.begin(), airlines.end());
  // lf_airlines never gives PVT or ZZZ, yet both occur as expected airlines.
  r.airlines.insert("PVT");
  r.airlines.insert("ZZZ");
  r.typeFixes[std::string(kFixedType)] = "B738";
  r.pvtFixes.insert(kPvtFixes.begin(), kPvtFixes.end());
  r.govFixes.insert(kGovFixes.begin(), kGovFixes.end());
  for (std::size_t i = 0; i < kConversionRegs; ++i)
    r.registrations[lf_conversionReg(i)] = lf_conversionInfo(i, airlines);
  return r;
}

std::string manifestJson(const Manifest& m) {
  nlohmann::json j;
  j["community"] = m.community.string();
  j["packages"] = m.packages;
  j["cfgFiles"] = m.cfgFiles;
  j["files"] = m.files;
  // The array is created by the first push_back, so "liveries" is missing when there are none; the
  // same goes for "duplicateLines" and "reports", while an empty "packages" or "logLines" is still
  // written as an array.
  for (const ExpectedLivery& e : m.liveries)
    j["liveries"].push_back(
        {{"airl", e.airline}, {"type", e.type}, {"title", e.title}, {"atcid", e.regcode}, {"cargo", e.cargo}});
  for (const auto& [name, lines] : m.reports) j["reports"][name] = lines;
  for (const EitherLine& e : m.duplicateLines) j["duplicateLines"].push_back({e.first, e.second});
  j["logLines"] = m.logLines;
  j["dontUseTitles"] = m.dontUseTitles;
  return j.dump(1);
}

// Adds the reference data to an existing data base file and saves it in place; the entries already
// there stay, and a second call adds everything again. The parent elements must exist: pugixml
// answers a missing one with a null node, on which the additions vanish without an error.
void mergeIntoDbase(const fs::path& dbaseXml, const Refdata& r) {
  pugi::xml_document doc;
  if (!doc.load_file(dbaseXml.c_str())) throw std::runtime_error("cannot load " + dbaseXml.string());
  auto csv = [](const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& c : codes) out += (out.empty() ? "" : ",") + c;
    return out;
  };
  std::vector<std::string> all;
  std::map<int, std::vector<std::string>> byCategory;
  for (const auto& [type, category] : r.types) {
    // Each type goes into the list of all types and into that of its category.
    all.push_back(dbasegen::scrambleType(type));
    byCategory[category].push_back(dbasegen::scrambleType(type));
  }
  doc.child("aircrafts").append_child("aircraft").append_attribute("types").set_value(csv(all).c_str());
  // Category 0 has no element of its own, so C172 and its like appear only in the list of all
  // types.
  const std::map<int, std::pair<const char*, const char*>> sections = {{4, {"high_performance", "hpf"}},
                                                                       {3, {"heavy", "hvy"}},
                                                                       {2, {"large", "lar"}},
                                                                       {1, {"buzjet", "bzj"}},
                                                                       {5, {"rotorcraft", "rot"}}};
  for (const auto& [category, names] : sections)
    doc.child(names.first)
        .append_child(names.second)
        .append_attribute("types")
        .set_value(csv(byCategory[category]).c_str());
  std::vector<std::string> airlines;
  for (const std::string& a : r.airlines) airlines.push_back(dbasegen::scrambleAirline(a));
  doc.child("ICAO_airlines").append_child("ICAO").append_attribute("codes").set_value(csv(airlines).c_str());
  pugi::xml_node dbase = doc.child("dbase");
  for (const auto& [reg, info] : r.registrations) {
    pugi::xml_node db = dbase.append_child("db");
    db.append_attribute("reg").set_value(dbasegen::scrambleRegCode(reg).c_str());
    // scrambleAirline works on three characters, so a field that is not given is written as an
    // empty attribute. CV-0001 thus has an empty airl, a scrambled PVT in opr and cargo 0.
    db.append_attribute("airl").set_value(info.airline.size() == 3 ? dbasegen::scrambleAirline(info.airline).c_str()
                                                                   : "");
    db.append_attribute("type").set_value(dbasegen::scrambleType(info.type).c_str());
    db.append_attribute("opr").set_value(
        info.operatorCode.size() == 3 ? dbasegen::scrambleAirline(info.operatorCode).c_str() : "");
    db.append_attribute("cargo").set_value(info.cargo ? "1" : "0");
  }
  if (!doc.save_file(dbaseXml.c_str(), "", pugi::format_raw))
    throw std::runtime_error("cannot save " + dbaseXml.string());
}

}  // namespace kvt::liverygen
