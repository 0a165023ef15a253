// Writing and reading the scanned-livery file.
#include "liveries/scanned_liveries_file.h"

#include <cstring>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings_store.h"
#include "core/xml_utils.h"

namespace kvt {

void gf_writeScannedLiveries(const std::list<LiveryData>& liveries) {
  if (liveries.empty()) return;
  const std::filesystem::path path = gf_programPath(g_scannedLiveriesFile);
  pugi::xml_document doc;
  gf_writeMeta(doc);
  pugi::xml_node root = doc.append_child("liveries");
  for (const LiveryData& r : liveries) {
    pugi::xml_node liv = root.append_child("liv");
    liv.append_attribute("airl").set_value(r.airline.c_str());
    liv.append_attribute("type").set_value(r.type.c_str());
    if (r.cargo) liv.append_attribute("cargo").set_value("true");
    liv.append_attribute("title").set_value(r.title.c_str());
    liv.append_attribute("atcid").set_value(r.regcode.c_str());
  }
  gf_saveXmlFile(doc, path);  // atomic: a stop or crash during the save leaves the old file whole
  gf_logLine(fmt::format("{} liveries in {}", liveries.size(), path.string()));
}

void gf_readScannedLiveries(std::list<LiveryData>& liveries) {
  liveries.clear();
  const std::filesystem::path path = gf_programPath(g_scannedLiveriesFile);
  pugi::xml_document doc;
  const pugi::xml_parse_result loaded = doc.load_file(path.c_str());
  if (!loaded) {
    if (loaded.status != pugi::status_file_not_found)
      gf_logMarkedLine(
          fmt::format("{} is damaged: {} at offset {}", path.string(), loaded.description(), loaded.offset));
    throw UserErrorException(51, fmt::format("File {} not found", path.string()));
  }
  gf_checkMeta(doc);
  const pugi::xml_node root = doc.child("liveries");
  if (!root) throw UserErrorException(52, fmt::format("{} does not contain a <liveries> section", path.string()));
  std::size_t unusable = 0;
  for (const pugi::xml_node liv : root.children()) {
    if (liv.type() != pugi::node_element || std::strcmp(liv.name(), "liv") != 0) continue;
    LiveryData r{gf_xmlAttrString(liv, "airl"),
                 gf_xmlAttrString(liv, "type"),
                 gf_xmlAttrString(liv, "title"),
                 gf_xmlAttrString(liv, "atcid"),
                 0,
                 gf_xmlAttrBool(liv, "cargo")};
    // Without a title the simulator cannot create it; without a type no flight can match it.
    if (r.title.empty() || r.type.empty()) {
      ++unusable;
      continue;
    }
    liveries.push_back(std::move(r));
  }
  if (unusable > 0)
    gf_logMarkedLine(fmt::format("{} liv entries without title or type skipped in {}", unusable, path.string()));
  if (liveries.empty()) throw UserErrorException(533, path.string() + " does not contain liveries");
  // A file this program wrote is already in list order; an edited one is brought into it, so that
  // the liveries of one airline and type follow each other as the index build expects.
  gf_sortAndRemoveRepeats(liveries);
  gf_logLine(fmt::format("No scan done, {} liveries read from {}", liveries.size(), path.string()));
}

}  // namespace kvt
