#pragma once
// A small read-only view of a zip archive over libzip: list the entries, read one whole as text, or
// stream one into an output stream in chunks. Every read is bounded by a size limit given by the caller,
// so a corrupt or hostile archive cannot exhaust memory or disk.
//
// Thread ownership: one archive object belongs to the thread that made it; nothing is shared.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace kvt {

struct ZipEntry {
  std::string name;         // as stored in the archive, '/' separated
  std::uint64_t size = 0;   // uncompressed size declared by the archive
  std::uint64_t index = 0;  // position in the archive

  bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

// Results of ZipArchive::readContent; 0 is success.
enum ZipReadResult : int {
  kZipReadOk = 0,
  kZipReadTooLarge = 1,     // declared size above the caller's bound
  kZipReadOpenFailed = 2,   // archive closed or entry cannot be opened
  kZipReadFailed = 3,       // read error, bad compressed data or CRC mismatch
  kZipReadWrongSize = 4,    // fewer or more bytes than declared
  kZipReadWriteFailed = 5,  // the output stream refused the bytes
};

class ZipArchive {
 public:
  explicit ZipArchive(std::filesystem::path path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens read-only without the consistency check; false when the file is no readable archive.
  bool open();
  bool isOpen() const { return m_zip != nullptr; }
  void close();

  // Every entry in archive order (directories included); empty when not open.
  std::vector<ZipEntry> entries() const;

  // The whole entry; nothing when it is larger than maxBytes or cannot be read completely.
  std::optional<std::string> readAsText(const ZipEntry& entry, std::uint64_t maxBytes) const;

  // Streams the entry into out in chunks of chunkBytes; returns a ZipReadResult.
  int readContent(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes, std::uint64_t maxBytes) const;

  const std::filesystem::path& path() const { return m_path; }

 private:
  template <class Sink>
  int lf_stream(const ZipEntry& entry, std::size_t chunkBytes, std::uint64_t maxBytes, Sink&& sink) const;

  std::filesystem::path m_path;
  zip* m_zip = nullptr;
};

}  // namespace kvt
