/*
 * Reads zip archives through libzip, with one read-only handle held from open() to close().
 * entries() lists what the archive declares, and both read methods hand such an entry to
 * lf_stream, which unpacks it in chunks into a sink and compares the byte count with the declared
 * size. Entries are found again by index, so they must be used with the archive they came from. On
 * a closed archive the list is empty and reads fail.
 */
#include "refdata/zip_archive.h"

#include <zip.h>

#include <memory>
#include <ostream>

#include "platform/system/winsys.h"

namespace kvt {

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Chunk used by readAsText; the text is assembled in memory anyway.
constexpr std::size_t kTextChunkBytes = 64 * 1024;

}  // namespace

ZipArchive::ZipArchive(std::filesystem::path path) : m_path(std::move(path)) {}

ZipArchive::~ZipArchive() { close(); }

bool ZipArchive::open() {
  // Opening again drops the earlier handle, which would otherwise leak.
  close();
  int error = 0;
  m_zip = zip_open(win32::gf_utf8FileName(m_path).c_str(), ZIP_RDONLY, &error);
  return m_zip != nullptr;
}

void ZipArchive::close() {
  if (m_zip != nullptr) {
    zip_discard(m_zip);  // read-only: nothing to write back
    m_zip = nullptr;
  }
}

std::vector<ZipEntry> ZipArchive::entries() const {
  std::vector<ZipEntry> result;
  if (m_zip == nullptr) return result;
  const zip_int64_t count = zip_get_num_entries(m_zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry without readable data is left out, so a place in the result may differ from the
    // entry's index.
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    ZipEntry entry;
    entry.index = static_cast<std::uint64_t>(i);
    if ((st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr) entry.name = st.name;
    if ((st.valid & ZIP_STAT_SIZE) != 0) entry.size = st.size;
    result.push_back(std::move(entry));
  }
  return result;
}

template <class Sink>
int ZipArchive::lf_stream(const ZipEntry& entry, std::size_t chunkBytes, std::uint64_t maxBytes, Sink&& sink) const {
  if (m_zip == nullptr) return kZipReadOpenFailed;
  if (entry.size > maxBytes) return kZipReadTooLarge;
  ZipFilePtr file(zip_fopen_index(m_zip, entry.index, 0));
  if (!file) return kZipReadOpenFailed;
  // A buffer of zero bytes would make the first read return 0 and look like the end of the data.
  std::vector<char> buffer(chunkBytes == 0 ? 1 : chunkBytes);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return kZipReadFailed;  // includes a CRC mismatch at the end of the data
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested before the sink sees the chunk, so the output never exceeds the declared size, nor
    // maxBytes.
    if (total > entry.size) return kZipReadWrongSize;
    if (!sink(buffer.data(), static_cast<std::size_t>(n))) return kZipReadWriteFailed;
  }
  if (total != entry.size) return kZipReadWrongSize;
  // release() hands the handle over, so the close result can be checked and the deleter does not
  // close it twice.
  if (zip_fclose(file.release()) != 0) return kZipReadFailed;
  return kZipReadOk;
}

std::optional<std::string> ZipArchive::readAsText(const ZipEntry& entry, std::uint64_t maxBytes) const {
  std::string text;
  // A size beyond the bound is refused by lf_stream, so no memory is reserved for it.
  if (entry.size <= maxBytes) text.reserve(static_cast<std::size_t>(entry.size));
  const int rc = lf_stream(entry, kTextChunkBytes, maxBytes, [&](const char* p, std::size_t n) {
    text.append(p, n);
    return true;
  });
  if (rc != kZipReadOk) return std::nullopt;
  return text;
}

int ZipArchive::readContent(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes,
                            std::uint64_t maxBytes) const {
  return lf_stream(entry, chunkBytes, maxBytes, [&](const char* p, std::size_t n) {
    out.write(p, static_cast<std::streamsize>(n));
    // A failed stream stops the unpacking; bytes already written stay in out for the caller to
    // discard.
    return static_cast<bool>(out);
  });
}

}  // namespace kvt
