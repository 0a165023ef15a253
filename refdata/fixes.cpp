/*
 * Loads the correction file into three global tables and checks the entries against the data
 * base's types and airlines on the way. gf_readFixes fills local tables, sends both operator
 * sections through one helper and moves the results into the globals last. The data base must be
 * loaded first: with its tables empty, every type correction would be turned down and no airline
 * code noticed. A rejected entry is logged and skipped, and reading goes on.
 */
#include "refdata/fixes.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "refdata/lookups.h"

namespace kvt {

std::unordered_map<std::string, std::string> g_typeFixes;
std::set<std::string> g_pvtFixes;
std::set<std::string> g_govFixes;

namespace {

void lf_readOperatorFixes(const pugi::xml_document& doc, const char* section, const char* label,
                          std::set<std::string>& target) {
  for (const auto node : doc.child(section).children("fix")) {
    const std::string code = node.attribute("wrong").value();
    if (gf_isIcaoAirline(code)) {
      gf_logMarkedLine(fmt::format("{} fix {} is an ICAO airline code? ", label, code));
    } else if (!target.insert(code).second) {
      gf_logMarkedLine(fmt::format("wrong: {}, already exists, skipped", code));
    }
  }
}

}  // namespace

void gf_readFixes() {
  const std::filesystem::path path = gf_programPath(g_inputFolder / "fixes.xml");
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) {
    throw UserErrorException(3, path.string() + " (or sections of it) not found?");
  }
  // Filled apart from the globals, so an exception on the way leaves those untouched.
  std::unordered_map<std::string, std::string> typeFixes;
  std::set<std::string> pvtFixes;
  std::set<std::string> govFixes;
  for (const auto node : doc.child("fixes").children("fix")) {
    const std::string wrong = node.attribute("wrong").value();
    const std::string correct = node.attribute("correct").value();
    if (!gf_isValidModel(correct)) {
      gf_logMarkedLine(fmt::format("wrong fix {}->{}, the latter is not a valid model", wrong, correct));
    } else if (!typeFixes.emplace(wrong, correct).second) {
      gf_logMarkedLine(fmt::format("wrong part of fix: {}, already exists, skipped", wrong));
    }
  }
  lf_readOperatorFixes(doc, "PVT_fixes", "PVT", pvtFixes);
  lf_readOperatorFixes(doc, "GOV_fixes", "GOV", govFixes);
  g_typeFixes = std::move(typeFixes);
  g_pvtFixes = std::move(pvtFixes);
  g_govFixes = std::move(govFixes);
  gf_logLine(fmt::format("\"{}\" read", path.string()));
}

}  // namespace kvt
