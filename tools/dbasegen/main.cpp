// Writes a synthetic data base of realistic size: kvt_dbasegen_tool <path> [records]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tools/dbasegen/dbase_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <path> [records]\n", argv[0]);
    return 2;
  }
  kvt::dbasegen::LargeDbaseShape shape;
  if (argc > 2) shape.records = std::strtoul(argv[2], nullptr, 10);
  try {
    kvt::dbasegen::writeLargeDbase(argv[1], shape);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
