// The names of the entries of the add-on data package: the name each is unpacked to is empty (the
// entry is passed over) or one plain file name, ".txt", inside the add-on folder; never a path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "refdata/updates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string entry(reinterpret_cast<const char*>(data), size);
  const std::string name = kvt::gf_addonFileName(entry);
  if (name.empty()) return 0;
  if (!name.ends_with(".txt") || name.size() == 4) std::abort();
  if (name.find_first_of("/\\:") != std::string::npos) std::abort();
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) std::abort();
  const std::filesystem::path path(name);
  if (path.filename() != path || path.has_root_path()) std::abort();
  const std::filesystem::path folder("addon");
  const std::filesystem::path target = (folder / path).lexically_normal();
  if (target.parent_path() != folder) std::abort();
  return 0;
}
