// Writing and reading the scanned-livery file.
#include "liveries/scanned_liveries_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings_store.h"
#include "core/text_files.h"
#include "core/workers.h"
#include "core/xml_utils.h"

namespace kvt {

namespace {

// Records per part of the file that one thread prints: below twice this the file is printed in one.
constexpr std::size_t kMinRecordsPerPart = 2048;

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : m_out(out) {}
  void write(const void* data, std::size_t size) override { m_out.append(static_cast<const char*>(data), size); }

 private:
  std::string& m_out;
};

void lf_appendLiv(pugi::xml_node root, const LiveryData& r) {
  pugi::xml_node liv = root.append_child("liv");
  liv.append_attribute("airl").set_value(r.airline.c_str());
  liv.append_attribute("type").set_value(r.type.c_str());
  if (r.cargo) liv.append_attribute("cargo").set_value("true");
  liv.append_attribute("title").set_value(r.title.c_str());
  liv.append_attribute("atcid").set_value(r.regcode.c_str());
}

// The records from first to last as the document prints its <liv> elements (one level deep).
std::string lf_printLivs(std::list<LiveryData>::const_iterator first, std::list<LiveryData>::const_iterator last) {
  pugi::xml_document part;
  pugi::xml_node root = part.append_child("liveries");
  for (auto it = first; it != last; ++it) lf_appendLiv(root, *it);
  std::string text;
  StringWriter writer(text);
  for (const pugi::xml_node liv : root.children())
    liv.print(writer, "\t", pugi::format_default, pugi::encoding_utf8, 1);
  return text;
}

}  // namespace

namespace {

// The file's text in pieces: the document around the records and the records' parts.
struct ScannedText {
  std::string head, tail;
  std::vector<std::string> parts;
  void write(std::ostream& out) const {
    out << head;
    for (const std::string& part : parts) out << part;
    out << tail;
  }
};

ScannedText lf_scannedText(const std::list<LiveryData>& liveries) {
  // The document around the records: the meta block, then the list element with the first record,
  // printed whole and cut where that record's line begins and ends.
  pugi::xml_document doc;
  gf_writeMeta(doc);
  pugi::xml_node root = doc.append_child("liveries");
  ScannedText text;
  StringWriter headWriter(text.head);
  if (liveries.empty()) {
    doc.save(headWriter);
    return text;
  }
  lf_appendLiv(root, liveries.front());
  doc.save(headWriter);
  const std::string first = lf_printLivs(liveries.begin(), std::next(liveries.begin()));
  const std::size_t at = text.head.rfind(first);
  text.tail = text.head.substr(at + first.size());
  text.head.resize(at);
  // The parts: printed side by side, each from its own document, joined in list order.
  const std::size_t threads = static_cast<std::size_t>(std::max(1, g_maxWorkers.load()));
  const std::size_t parts = std::clamp<std::size_t>(liveries.size() / kMinRecordsPerPart, 1, threads);
  std::vector<std::list<LiveryData>::const_iterator> bounds;
  bounds.reserve(parts + 1);
  auto it = liveries.begin();
  for (std::size_t p = 0; p < parts; ++p) {
    bounds.push_back(it);
    std::advance(it, static_cast<std::ptrdiff_t>(liveries.size() / parts + (p < liveries.size() % parts ? 1 : 0)));
  }
  bounds.push_back(liveries.end());
  text.parts.resize(parts);
  std::vector<std::thread> printers;
  for (std::size_t p = 1; p < parts; ++p) {
    try {
      printers.emplace_back([&, p] { text.parts[p] = lf_printLivs(bounds[p], bounds[p + 1]); });
    } catch (const std::system_error&) {
      text.parts[p] = lf_printLivs(bounds[p], bounds[p + 1]);  // no thread: printed here
    }
  }
  text.parts[0] = lf_printLivs(bounds[0], bounds[1]);
  for (std::thread& t : printers) t.join();
  return text;
}

}  // namespace

std::string gf_scannedLiveriesText(const std::list<LiveryData>& liveries) {
  std::ostringstream out;
  lf_scannedText(liveries).write(out);
  return out.str();
}

void gf_writeScannedLiveries(const std::list<LiveryData>& liveries) {
  if (liveries.empty()) return;
  const std::filesystem::path path = gf_programPath(g_scannedLiveriesFile);
  const ScannedText text = lf_scannedText(liveries);
  // Atomic: a stop or crash during the save leaves the old file whole.
  const bool saved = gf_replaceFile(path, [&](std::ostream& out) {
    text.write(out);
    return true;
  });
  gf_log(saved ? fmt::format("\"{}\" saved", path.string()) : fmt::format("could not save to \"{}\"", path.string()));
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
