/*
 * Collects archive entries in memory and turns them into a zip on disk through libzip. Adding an
 * entry only appends to m_entries and returns the builder for chaining; write replays that list,
 * in order, into a truncated file. bytes goes through write, reads the file back and deletes it.
 */
#include "tests/support/zip_builder.h"

#include "tests/support/files.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvt::test {

ZipBuilder& ZipBuilder::file(std::string name, std::string content, bool stored) {
  m_entries.push_back({std::move(name), std::move(content), false, stored});
  return *this;
}

ZipBuilder& ZipBuilder::directory(std::string name) {
  m_entries.push_back({std::move(name), {}, true, false});
  return *this;
}

void ZipBuilder::write(const std::filesystem::path& path) const {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (za == nullptr) throw std::runtime_error("zip_open for writing failed");
  for (const auto& e : m_entries) {
    zip_int64_t index = -1;
    if (e.directory) {
      std::string name = e.name;
      if (!name.empty() && name.back() == '/') name.pop_back();
      index = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The source points into m_entries without a copy (last argument 0), and libzip reads it
      // during zip_close, so the entries must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      index = src == nullptr ? -1 : zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      // zip_file_add takes over the source only on success; after a failure it must be freed here.
      if (index < 0 && src != nullptr) zip_source_free(src);
      if (index >= 0 && e.stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) {
      zip_discard(za);
      throw std::runtime_error("adding " + e.name + " failed");
    }
  }
  if (zip_close(za) != 0) {
    zip_discard(za);
    throw std::runtime_error("zip_close failed");
  }
}

std::string ZipBuilder::bytes(const std::filesystem::path& scratch) const {
  write(scratch);
  std::string data = gf_readFile(scratch);
  std::filesystem::remove(scratch);
  return data;
}

std::string gf_corruptStoredContent(std::string archive, const std::string& content) {
  const auto pos = archive.find(content);
  if (pos == std::string::npos) throw std::runtime_error("content not found in archive");
  // Changes one bit and keeps the length, so all offsets still hold: 'a' (0x61) becomes 'A'
  // (0x41).
  archive[pos] = static_cast<char>(archive[pos] ^ 0x20);
  return archive;
}

}  // namespace kvt::test
