/*
 * Works out the publisher of an airport file, first from its path and then from a package
 * manifest. gf_findPublisher checks two fixed names, then the known publisher names, and calls
 * gf_searchManifest only when the path settles nothing. From the manifest the manufacturer is
 * tried before the creator. Progress goes to the airport scan's report through the neighbour
 * hooks.
 */
#include "refdata/publisher.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>
#include <vector>

#include "core/bounded_documents.h"
#include "core/log_repeats.h"
#include "core/text_files.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"

namespace kvt {

namespace {

// Must equal the text gf_publisherOf returns without a match; otherwise every path would count as
// a hit and no manifest would be read.
constexpr std::string_view kUnknown = "unknown";
constexpr std::string_view kSimaddon = "simaddon";
constexpr std::string_view kManifestName = "manifest.json";

// The exact name, as a regular file directly in the folder; empty otherwise.
std::filesystem::path lf_findManifestIn(const std::filesystem::path& folder) {
  // These file tests throw on errors such as denied access; the handler in gf_searchManifest
  // catches that.
  if (!std::filesystem::is_directory(folder)) return {};
  const std::filesystem::path file = folder / kManifestName;
  return std::filesystem::is_regular_file(file) ? file : std::filesystem::path{};
}

std::string lf_manifestText(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // An empty object or array counts as no text, like null or a missing key. A number or a filled
  // array throws, which ends the manifest search.
  if ((it->is_object() || it->is_array()) && it->empty()) return {};
  throw std::runtime_error(fmt::format("manifest value of \"{}\" is no text: {}", key, gf_quoted(it->dump())));
}

// The package folder below the "Community" folder of the path, when the path goes deeper than it.
std::filesystem::path lf_communityPackage(const std::filesystem::path& file) {
  std::filesystem::path prefix;
  bool afterCommunity = false;
  const std::filesystem::path parent = file.parent_path();
  // For "/sim/Community/pkg/scenery/a.bgl" the prefix grows to "/sim/Community", and the next part
  // completes "/sim/Community/pkg". A file directly in Community gives an empty path.
  for (const auto& part : parent) {
    prefix /= part;
    if (afterCommunity) return prefix;
    if (part == "Community") afterCommunity = true;
  }
  return {};
}

// One line of the airport scan's report, which the airport parking data keeps.
void lf_report(const std::string& line) { gf_neighbourHooks().addScanReportLine(line); }

}  // namespace

std::optional<ManifestInfo> gf_readManifest(const std::filesystem::path& file) {
  const auto lines = gf_readAllLines(file);
  // No value means nothing to read, while a JSON null below gives a value with both texts empty;
  // the folder search goes on after the first and stops at the second.
  if (!lines || lines->empty()) return std::nullopt;
  std::string text;
  for (const auto& line : *lines) text += line;
  const nlohmann::json doc = gf_parseBoundedJson(text);  // a deeper manifest throws before it is built
  if (doc.is_null()) return ManifestInfo{};
  if (!doc.is_object()) throw std::runtime_error("manifest is no JSON object");
  return ManifestInfo{lf_manifestText(doc, "manufacturer"), lf_manifestText(doc, "creator")};
}

std::optional<ManifestInfo> gf_searchManifest(const std::string& path) {
  lf_report("Searching for the manifest file ... ");
  // The handler surrounds the whole search, so one malformed manifest ends it without a result and
  // folders further up are not tried.
  try {
    const std::filesystem::path file = path;
    const std::filesystem::path package = lf_communityPackage(file);
    if (!package.empty()) {
      const auto manifest = lf_findManifestIn(package);
      if (!manifest.empty()) {
        lf_report(manifest.string() + " found");
        return gf_readManifest(manifest);  // an empty manifest ends the search here
      }
    }
    for (std::filesystem::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      if (const auto manifest = lf_findManifestIn(folder); !manifest.empty()) {
        lf_report(manifest.string() + " found");
        // Unlike in the package folder above, an empty manifest here lets the search go on in the
        // parent folder.
        if (auto info = gf_readManifest(manifest)) return info;
      }
      // A root is its own parent, so without this stop an absolute path would loop forever; a
      // relative path ends when its parent is empty.
      if (folder == folder.root_path() || folder == folder.parent_path()) break;
    }
  } catch (const std::exception& e) {
    lf_report(fmt::format("exception in lf_searchManifest: {}", e.what()));
  }
  return std::nullopt;
}

PublisherInfo gf_findPublisher(const std::string& path) {
  lf_report(fmt::format("\nTry find publisher in: {}", path));
  PublisherInfo result{std::string(kUnknown), {}, {}};
  // Tested before the publisher list, so these names win even if the path also contains a listed
  // publisher.
  if (gf_containsIgnoringCase(path, "microsoft-airport") || gf_containsIgnoringCase(path, "asobo-airport")) {
    lf_report(fmt::format("from filename => publisher {}", kSimaddon));
    result.publisher = kSimaddon;
    return result;
  }
  if (auto publisher = gf_publisherOf(path); publisher != kUnknown) {
    lf_report(fmt::format("publisher \"{}\" found", publisher));
    result.publisher = std::move(publisher);
    return result;
  }
  const auto manifest = gf_searchManifest(path);
  if (!manifest) {
    lf_report(fmt::format("{}No publisher found", "===> "));
    return result;
  }
  // Copied before the look-ups, so the caller gets both texts even when neither leads to a known
  // publisher.
  result.manufacturer = manifest->manufacturer;
  result.creator = manifest->creator;
  if (!manifest->manufacturer.empty()) {
    if (auto publisher = gf_publisherOf(manifest->manufacturer); publisher != kUnknown) {
      lf_report(fmt::format("from manifest.json: manufacturer \"{}\" => publisher \"{}\"", manifest->manufacturer,
                            publisher));
      result.publisher = std::move(publisher);
      return result;
    }
  }
  if (!manifest->creator.empty()) {
    if (auto publisher = gf_publisherOf(manifest->creator); publisher != kUnknown) {
      lf_report(fmt::format("from manifest.json creator \"{}\" => publisher \"{}\"", manifest->creator, publisher));
      result.publisher = std::move(publisher);
      return result;
    }
  }
  lf_report(fmt::format("no valid info found in manifest about publisher, manufacturer:\"{}\", creator:\"{}\"\\n  {}",
                        manifest->manufacturer, manifest->creator, path));
  return result;
}

}  // namespace kvt
