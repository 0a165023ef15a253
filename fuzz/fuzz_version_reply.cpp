// A version file as the server sends it: read as text lines like a download, then the version in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_in_file.h"
#include "fuzz/fuzz_support.h"
#include "refdata/download.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "version.json";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  kvt::TextInFile in;
  if (!in.open(path)) return 0;
  std::vector<std::string> lines;
  in.readLines(lines);
  (void)kvt::gf_versionOfReply(lines);
  return 0;
}
