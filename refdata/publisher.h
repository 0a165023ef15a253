#pragma once
// The publisher of a scenery file, from its path, the data base's publisher table or its package's
// manifest.json. Every step goes to the airport scan's report.
//
// Thread ownership: called from the airport scan's workers, one call at a time (the scan holds its
// linking mutex around each call); the publisher table is only read.
#include <filesystem>
#include <optional>
#include <string>

namespace kvt {

struct PublisherInfo {
  std::string publisher;     // a publisher of the table, "simaddon" or "unknown"
  std::string manufacturer;  // of the manifest when one was read
  std::string creator;
};

struct ManifestInfo {
  std::string manufacturer;
  std::string creator;
};

PublisherInfo gf_findPublisher(const std::string& path);

// The manifest of the package holding the file: the package below "Community", else the nearest folder
// outwards that holds one.
std::optional<ManifestInfo> gf_searchManifest(const std::string& path);
// "manufacturer" and "creator" of a manifest file; absent for a file without lines; throws on bad JSON
// or values that are no text.
std::optional<ManifestInfo> gf_readManifest(const std::filesystem::path& file);

}  // namespace kvt
