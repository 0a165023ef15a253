// Writes a synthetic data base of realistic size, or a small AIG registration file:
//   kvt_dbasegen_tool <path> [records]
//   kvt_dbasegen_tool --aig-regcodes <path> [liveries]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "tools/dbasegen/dbase_writer.h"

namespace {

// Liveries of the AIG registration file when the count is not given: enough to read, a few special.
constexpr std::size_t kDefaultAigLiveries = 30;

}  // namespace

int main(int argc, char** argv) {
  const bool aig = argc > 1 && std::strcmp(argv[1], "--aig-regcodes") == 0;
  const int first = aig ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s <path> [records]\n       %s --aig-regcodes <path> [liveries]\n", argv[0], argv[0]);
    return 2;
  }
  try {
    if (aig) {
      const std::size_t liveries = argc > first + 1 ? std::strtoul(argv[first + 1], nullptr, 10) : kDefaultAigLiveries;
      kvt::dbasegen::writeAigRegcodes(argv[first], liveries);
    } else {
      kvt::dbasegen::LargeDbaseShape shape;
      if (argc > first + 1) shape.records = std::strtoul(argv[first + 1], nullptr, 10);
      kvt::dbasegen::writeLargeDbase(argv[first], shape);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
