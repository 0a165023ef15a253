// An unpacked data base file (input/temp2.xml) read into the tables. A failure leaves by exception and
// changes no table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "refdata/dbase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path = kvt::fuzz::gf_scratchFolder() / "temp2.xml";
  kvt::fuzz::gf_writeInput(path, kvt::fuzz::gf_text(data, size));
  kvt::g_dbaseTables = kvt::DbaseTables{};
  try {
    kvt::gf_readDbaseFile(path);
  } catch (const std::exception&) {
    if (!kvt::g_validModels.empty() || !kvt::g_dbaseRecords.empty()) std::abort();
  }
  return 0;
}
