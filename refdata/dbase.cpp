/*
 * Turns the downloaded data base into the type, airline, publisher, wingspan and registration
 * tables. gf_readDbase fetches the file, hands it to gf_readDbaseFile and removes it whether or
 * not reading succeeds. Everything is decoded into a local DbaseTables that replaces g_dbaseTables
 * in the last step, so an exception while reading leaves the old tables in place. The type sets
 * have to be read before the wingspans, which are filtered and averaged by them. Sections read
 * through lf_readCodeSection must yield something, while unusable publisher, wingspan and
 * registration entries are logged and skipped.
 */
#include "refdata/dbase.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/xml_utils.h"
#include "refdata/scramble.h"
#include "refdata/updates.h"

namespace kvt {

namespace {

// Room reserved ahead of reading, as large as the data base is known to need.
constexpr std::size_t kSimilarGroupsReserve = 64;
constexpr std::size_t kPublisherGroupsReserve = 640;
constexpr std::size_t kThirdPartiesReserve = 600;

using Collected = std::set<std::string>;

// Every split part of attribute of every element child of the first top-level section; user error 61
// when nothing was found.
void lf_readCodeSection(const pugi::xml_document& doc, const char* section, Collected& target, const char* element,
                        const char* attribute) {
  for (const auto node : doc.child(section).children(element)) {
    for (auto& part : gf_splitCsv(node.attribute(attribute).value())) target.insert(std::move(part));
  }
  // Callers pass a fresh set, so an empty one means that this section, element or attribute gave
  // nothing. A missing section yields a null node, and the loop above then runs zero times.
  if (target.empty()) {
    throw UserErrorException(61, fmt::format("In an xml file section {} {} {} is empty ", section, element, attribute));
  }
}

// The stored codes are gathered before decoding, so a code listed under several elements is
// decoded once.
void lf_readTypeSection(const pugi::xml_document& doc, const char* section, TypeSet& target, const char* element) {
  Collected stored;
  lf_readCodeSection(doc, section, stored, element, "types");
  for (const auto& code : stored) target.insert(gf_decryptType(code));
}

void lf_readAirlineSection(const pugi::xml_document& doc, const char* section, std::set<std::string>& target) {
  Collected stored;
  lf_readCodeSection(doc, section, stored, "ICAO", "codes");
  for (const auto& code : stored) target.insert(gf_decryptAirline(code));
}

void lf_readSimilarTypes(const pugi::xml_document& doc, DbaseTables& t) {
  t.similarGroups.reserve(kSimilarGroupsReserve);
  for (const auto node : doc.child("similar_types").children("similar")) {
    std::vector<std::string> group;
    for (const auto& part : gf_splitCsv(node.attribute("types").value())) group.push_back(gf_decryptType(part));
    // Members are put in order inside the group; the groups themselves keep the order of the file.
    std::sort(group.begin(), group.end());
    t.similarGroups.push_back(std::move(group));
  }
  t.similarGroups.shrink_to_fit();
}

void lf_readPublishers(const pugi::xml_document& doc, DbaseTables& t) {
  t.publishers.reserve(kPublisherGroupsReserve);
  std::vector<std::string> texts;
  for (const auto node : doc.child("publishers").children("pub")) texts.emplace_back(node.attribute("names").value());
  // Sorting brings equal texts together for unique. The comparison is on the whole attribute:
  // "A,B" twice leaves one group, while "A,B" and "B,A" stay two.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  for (const auto& text : texts) {
    auto names = gf_splitCsv(text);
    if (names.empty() || !gf_isSafePublisherName(names.front())) {
      // The group's own name becomes folder names and server paths: an unusable one drops the group.
      gf_logMarkedLine(fmt::format("publisher \"{}\" is not usable, skipped", text));
      continue;
    }
    std::vector<std::string> group;
    // Names keep their order in the text, and the first one has already passed the test, so it
    // stays in front as the group's own name.
    for (auto& name : names) {
      if (gf_isSafePublisherName(name)) {
        group.push_back(std::move(name));
      } else {
        gf_logMarkedLine(fmt::format("publisher name \"{}\" of \"{}\" is not usable, skipped", name, text));
      }
    }
    group.shrink_to_fit();
    t.publishers.push_back(std::move(group));
  }
  t.publishers.shrink_to_fit();
}

void lf_averageHalfWingspans(DbaseTables& t) {
  std::array<double, kCategoryCount> sums{};
  std::array<int, kCategoryCount> counts{};
  double allSum = 0.0;
  for (const auto& [type, half] : t.halfWingspans) {
    // Looks in t and not in the global tables, which still hold the earlier state at this point.
    const auto category = static_cast<std::size_t>(gf_modelCategoryIn(t, type));
    sums[category] += half;
    counts[category] += 1;
    allSum += half;
  }
  const double allMean = allSum / static_cast<double>(t.halfWingspans.size());
  for (std::size_t c = 0; c < sums.size(); ++c) {
    if (counts[c] > 0) {
      // Two types of one category with halves of 0.02 and 0.03 give that category 0.025.
      t.avgHalfWingspans[c] = sums[c] / counts[c];
    } else {
      // A category without wingspans takes the mean of all types rather than 0/0.
      gf_logMarkedLine(fmt::format("no wingspan for category {}", c));
      t.avgHalfWingspans[c] = allMean;
    }
  }
}

void lf_readWingspans(const pugi::xml_document& doc, DbaseTables& t) {
  bool anyValid = false;
  for (const auto node : doc.child("wingspans").children("wingspan")) {
    const std::string type = gf_decryptType(node.attribute("type").value());
    // validModels must be filled by now, or each row would be skipped as unknown.
    if (!type.empty() && t.validModels.contains(type)) {
      // A span of 60 metres becomes 30 / 1852, about 0.0162 nautical miles.
      const double half = gf_xmlAttrDouble(node, "meters") * kHalfMetresToNm;
      // A type listed twice keeps its first value.
      t.halfWingspans.emplace(type, half);
      t.maxHalfWingspan = std::max(t.maxHalfWingspan, half);
      anyValid = true;
    } else {
      gf_logMarkedLine(fmt::format("wingspan model {} is no valid model, skipped", type));
    }
  }
  // Without one accepted row the averages stay 0, and the mean over an empty map, a division by
  // zero, is not formed.
  if (anyValid) lf_averageHalfWingspans(t);
}

void lf_readThirdParties(const pugi::xml_document& doc, const char* section, std::vector<ThirdPartyAirports>& target,
                         const char* element) {
  // A missing section adds nothing and raises no error, unlike the sections read by
  // lf_readCodeSection.
  for (const auto node : doc.child(section).children(element)) {
    ThirdPartyAirports entry{node.attribute("pub").value(), gf_splitCsv(node.attribute("arpts").value())};
    if (!gf_isSafePublisherName(entry.pub)) {
      gf_logMarkedLine(fmt::format("publisher \"{}\" in {} is not usable, skipped", entry.pub, section));
      continue;
    }
    target.push_back(std::move(entry));
  }
}

void lf_readRegistrations(const pugi::xml_document& doc, DbaseTables& t) {
  const auto dbase = doc.child("dbase");
  // Counting first costs a second walk over the records but lets the table reserve its room once.
  t.dbaseRecords.reserve(
      static_cast<std::size_t>(std::distance(dbase.children("db").begin(), dbase.children("db").end())));
  for (const auto node : dbase.children("db")) {
    const std::string reg = gf_decryptRegCode(node.attribute("reg").value());
    RegInfo info;
    try {
      info.airline = gf_decryptAirline(node.attribute("airl").value());
      info.type = gf_decryptType(node.attribute("type").value());
      info.operatorCode = gf_decryptAirline(node.attribute("opr").value());
    } catch (const std::runtime_error& e) {
      // One bad record of the downloaded data costs that record, not the run.
      gf_logMarkedLine(fmt::format("regcode {} skipped: {}", reg, e.what()));
      continue;
    }
    info.cargo = gf_xmlAttrBool(node, "cargo");
    // emplace does not replace: the record that came first stays and the later one is only logged.
    if (!t.dbaseRecords.emplace(reg, std::move(info)).second) {
      gf_logMarkedLine(fmt::format("regcode {} already exists", reg));
    }
  }
}

}  // namespace

bool gf_isSafePublisherName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes are taken as unsigned so that UTF-8 letters, 0x80 and above, pass; where char is signed
  // they would be negative and fall under the 0x20 test.
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// The first match wins: a type in both the large and the heavy set counts as large, and one in no
// set as kCategoryOther.
ModelCategory gf_modelCategoryIn(const DbaseTables& t, const std::string& type) {
  if (t.largeModels.contains(type)) return kCategoryLarge;
  if (t.heavyModels.contains(type)) return kCategoryHeavy;
  if (t.buzjetModels.contains(type)) return kCategoryBuzjet;
  if (t.rotorcraftModels.contains(type)) return kCategoryRotorcraft;
  if (t.highPerformanceModels.contains(type)) return kCategoryHighPerformance;
  return kCategoryOther;
}

bool gf_readDbaseFile(const std::filesystem::path& path) {
  pugi::xml_document doc;
  const pugi::xml_parse_result loaded = doc.load_file(path.c_str());
  // Unlike in the airport list, a document without a root element is already refused here.
  if (!loaded) {
    throw UserErrorException(60, fmt::format("\"{}\" not read because of {}", path.string(), loaded.description()));
  }
  DbaseTables t;
  lf_readTypeSection(doc, "aircrafts", t.validModels, "aircraft");
  lf_readTypeSection(doc, "high_performance", t.highPerformanceModels, "hpf");
  lf_readTypeSection(doc, "heavy", t.heavyModels, "hvy");
  lf_readTypeSection(doc, "large", t.largeModels, "lar");
  lf_readTypeSection(doc, "buzjet", t.buzjetModels, "bzj");
  lf_readTypeSection(doc, "rotorcraft", t.rotorcraftModels, "rot");
  TypeSet cargoTypes;
  lf_readTypeSection(doc, "cargo_types", cargoTypes, "cargo_type");
  lf_readSimilarTypes(doc, t);
  lf_readAirlineSection(doc, "ICAO_airlines", t.icaoAirlines);
  std::set<std::string> cargoOperators;
  lf_readAirlineSection(doc, "cargo_operators", cargoOperators);
  try {
    lf_readPublishers(doc, t);
  } catch (const std::exception& e) {
    throw SysErrorException(299,
                            fmt::format("exception {} in reading publishers from \"{}\"", e.what(), path.string()));
  }
  try {
    lf_readWingspans(doc, t);
  } catch (const std::exception& e) {
    throw SysErrorException(288, fmt::format("exception {} in reading wingspans from \"{}\"", e.what(), path.string()));
  }
  Collected simaddons;
  lf_readCodeSection(doc, "simaddons20", simaddons, "simaddon20", "arpts");
  t.simaddonAirports20 = std::move(simaddons);
  t.thirdParties20.reserve(kThirdPartiesReserve);
  lf_readThirdParties(doc, "thirdparties20", t.thirdParties20, "thirdpartie20");
  lf_readThirdParties(doc, "thirdparties24", t.thirdParties24, "thirdpartie24");
  lf_readRegistrations(doc, t);
  gf_logLine(fmt::format("{} dbase records read", t.dbaseRecords.size()));
  // The g_ references are bound to the members of g_dbaseTables and stay valid through this
  // assignment; iterators and pointers to elements of the old tables do not.
  g_dbaseTables = std::move(t);
  return true;
}

bool gf_readDbase() {
  const std::filesystem::path path = gf_programPath(g_inputFolder / "temp2.xml");
  if (!gf_downloadDbase(path)) throw SysErrorException(23, "data base could not be read from on-line?");
  try {
    gf_readDbaseFile(path);
  } catch (...) {
    // The error code form keeps a failed removal from throwing in place of the exception being
    // handled.
    std::error_code ec;
    std::filesystem::remove(path, ec);  // never left to be read as current by a later attempt
    throw;
  }
  std::filesystem::remove(path);
  return true;
}

}  // namespace kvt
