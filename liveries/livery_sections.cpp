// Livery sections of ordinary aircraft.cfg files.
#include "liveries/livery_sections.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_indexes.h"
#include "liveries/scan_reports.h"
#include "refdata/dbase.h"
#include "refdata/fixes.h"
#include "refdata/lookups.h"

namespace kvt {

namespace {

// A registration longer than this is no registration.
constexpr std::size_t kMaxRegcodeLength = 12;

// An empty string here means "no value yet": the reader loop takes a key only while its field is
// empty and treats a further line of that key as a duplicate once it is filled.
struct SectionReadState {
  std::string title;
  std::string airlines;
  std::string registration;
  std::string parkingTypes;
};

// Changes only the bytes a to z, whatever the locale, so the bytes of UTF-8 characters pass
// through untouched.
std::string lf_upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Keeps exactly one usable registration of the atc_id value, else clears it (logging why).
void lf_checkAtcIdCodes(SectionReadState& s) {
  // Everything from the first semicolon on is dropped before the split: "D-ABCD;spare" is checked
  // as "D-ABCD".
  if (const auto semicolon = s.registration.find(';'); semicolon != std::string::npos) s.registration.resize(semicolon);
  const std::vector<std::string> parts = gf_splitCsv(s.registration);
  if (parts.empty()) {
    gf_logLine(fmt::format("invalid atc_id={} ==> in: {}", gf_shownText(s.registration), gf_shownText(s.title)));
    s.registration.clear();
    return;
  }
  // One unusable part discards the whole value: only a good part reaches the continue, every other
  // branch falls through to the clearing below.
  for (const std::string& part : parts) {
    if (part.empty()) {
      gf_logLine(fmt::format("empty regcode in {} {}", gf_shownText(s.title), gf_shownText(s.registration)));
    } else if (part.size() > kMaxRegcodeLength) {
      gf_logLine(fmt::format("regcode: {}, has more than 12 chars or contains UTF16 chars in \"{}\"?",
                             gf_shownText(part), gf_shownText(s.title)));
    } else if (part.find('*') != std::string::npos) {
      gf_logMarkedLine(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", gf_shownText(s.title),
                                   gf_shownText(part)));
    } else {
      continue;
    }
    s.registration.clear();
    return;
  }
  // Several good codes leave none, as no single one can be chosen: "D-ABCD,D-ABCE" ends up empty,
  // without a log line.
  s.registration = parts.size() == 1 ? parts.front() : std::string();
}

bool lf_isSilentlySkippedTitle(const std::string& title) {
  if (title.find("FenixA320") != std::string::npos || title.find("PMDG 737") != std::string::npos) return true;
  return g_suppressStub.value() && title.ends_with("-STUB");
}

}  // namespace

// Shortens the caller's vector from the end and stops at the first line with other content, so
// comment lines further up stay.
void gf_dropTrailingCommentLines(std::vector<std::string>& lines) {
  while (!lines.empty() && (lines.back().empty() || (lines.back().size() >= 2 && lines.back().starts_with("//"))))
    lines.pop_back();
}

// Collects the section's keys first, then checks them and builds one record per accepted airline
// code. A section that is skipped or refused gives an empty list; an exception is logged and
// passed on to the caller.
std::list<LiveryData> gf_processFltsimSection(std::int32_t priority, std::vector<std::string>& lines,
                                              const std::string& type, const std::string& path,
                                              const std::string& folder) {
  std::list<LiveryData> result;
  try {
    gf_dropTrailingCommentLines(lines);
    if (lines.empty()) return result;
    const std::string& header = lines.front();
    SectionReadState s;
    for (const std::string& line : lines) {
      if (s.title.empty() && gf_readTitle(line, s.title)) {
        s.title = gf_trim(s.title);
        // Leaves before any later line can be reported as a duplicate key.
        if (lf_isSilentlySkippedTitle(s.title)) return result;
        continue;
      }
      if (!s.title.empty() && gf_readTitle(line, s.title)) {
        gf_addIncompleteFltsim(fmt::format("{} {} has more than one title key", folder, header));
        return {};
      }
      if (s.airlines.empty() && gf_readIcaoAirline(line, s.airlines)) {
        gf_normalizeCommaList(s.airlines);
        continue;
      }
      // The line that supplied the value never gets here, because the continue above ends its
      // turn.
      if (!s.airlines.empty() && line.find("icao_airline") != std::string::npos) {
        gf_addIncompleteFltsim(fmt::format("{} {} has more than one ", folder, header) + "icao_airline" + " key");
        return {};
      }
      if (s.parkingTypes.empty() && gf_readAtcParkingTypes(line, s.parkingTypes)) {
        gf_normalizeCommaList(s.parkingTypes);
        s.parkingTypes = lf_upperAscii(std::move(s.parkingTypes));
        continue;
      }
      if (!s.parkingTypes.empty() && gf_containsParkingTypesKey(line)) {
        gf_addIncompleteFltsim(fmt::format("{} {} has more than one atc_parking_types key", folder, header));
        return {};
      }
      // A value the check clears counts as not read, so a later atc_id line is tried instead of
      // being reported as a duplicate.
      if (s.registration.empty() && gf_readAtcId(line, s.registration)) {
        lf_checkAtcIdCodes(s);
        continue;
      }
      if (!s.registration.empty() && gf_containsAtcIdKey(line)) {
        gf_addIncompleteFltsim(fmt::format("{}, {}, has more than one atc_id key", folder, header));
        return {};
      }
    }
    // Has to wait for the end of the loop, when a missing airline is certain. The three categories
    // named here get no default and are reported further down.
    if (s.airlines.empty()) {
      const ModelCategory category = gf_modelCategory(type);
      if (category != kCategoryBuzjet && category != kCategoryLarge && category != kCategoryHeavy) s.airlines = "PVT";
    }
    if (s.title.empty()) {
      gf_addIncompleteFltsim(fmt::format("{} {} misses title", folder, header));
      return result;
    }
    // Tested before the airline, so an unwanted title adds no finding about a missing code.
    if (gf_isDontUseTitle(s.title)) return result;
    if (s.airlines.empty()) {
      gf_addIncompleteFltsim(fmt::format("{} {} empty ", folder, header) + "icao_airline=");
      return result;
    }
    // Sorting brings equal codes together, which std::unique needs: "DLH,AFR,DLH" becomes AFR,
    // DLH.
    std::vector<std::string> codes = gf_splitCsv(s.airlines);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // GATE outweighs CARGO: "CARGO" gives true, "CARGO,GATE" false. Both are found as parts of
    // longer words too, which relies on the upper-casing done above.
    const bool cargo =
        s.parkingTypes.find("CARGO") != std::string::npos && s.parkingTypes.find("GATE") == std::string::npos;
    // Stays true until a record is kept. The section's further records carry the same title and
    // must not be refused as repeats of the first.
    bool unique = true;
    for (std::string code : codes) {
      if (g_pvtFixes.contains(code) || g_govFixes.contains(code)) {
        gf_addFix(fmt::format("Fix: {} found in {} changed into {}", code, path, "PVT"));
        code = "PVT";
      }
      // "DLHX" and "DLHC" both become "DLH"; this comes before the airline check so that the
      // shortened code is the one looked up.
      if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C')) code.resize(3);
      // Costs only this code its record; the section's other codes go on.
      if (!gf_isIcaoAirline(code)) {
        gf_addInvalidAirlineCode(code, path, header);
        continue;
      }
      // Also holds for the codes after this one. With "DLH,ZZZ" the sorted order handles DLH
      // first, so its record is still made with the registration.
      if (code == "ZZZ") s.registration.clear();
      LiveryData record = gf_makeLivery(priority, code, type, cargo, s.title, s.registration, unique);
      // An empty title is how gf_makeLivery signals a refused record.
      if (record.title.empty()) {
        gf_addIncompleteFltsim(fmt::format("{} {} title \"{}\" already exists", folder, header, s.title));
        continue;
      }
      result.push_back(std::move(record));
      unique = false;
    }
    // A fixed or shortened code can move a record out of the codes' order.
    result.sort();
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in lf_procesFltSimSection: {}, file: {}", gf_shownText(e.what()), path));
    throw;
  }
  return result;
}

}  // namespace kvt
