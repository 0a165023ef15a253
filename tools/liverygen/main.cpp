// Writes a package tree of liveries and its manifest:
//   kvt_liverygen_tool <root> [liveries] [seed] [--plain] [--merge-dbase <dbase.xml>]
// root/Community holds the packages, root/manifest.json the expected scan results, root/aig.xml
// the AIG registration data with the titles not to use. --merge-dbase adds the tree's types,
// airlines and registrations to a data base file; --plain leaves the awkward cases out.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "tools/liverygen/livery_tree.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <root> [liveries] [seed] [--plain] [--merge-dbase <dbase.xml>]\n", argv[0]);
    return 2;
  }
  kvt::liverygen::TreeShape shape;
  std::string dbase;
  int positional = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plain") {
      shape.awkward = false;
    } else if (arg == "--merge-dbase" && i + 1 < argc) {
      dbase = argv[++i];
    } else if (positional++ == 0) {
      shape.liveries = std::strtoul(arg.c_str(), nullptr, 10);
    } else {
      shape.seed = static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10));
    }
  }
  try {
    const kvt::liverygen::Manifest manifest = kvt::liverygen::writeTree(argv[1], shape);
    std::ofstream(std::string(argv[1]) + "/manifest.json") << kvt::liverygen::manifestJson(manifest);
    if (!dbase.empty()) kvt::liverygen::mergeIntoDbase(dbase, kvt::liverygen::treeRefdata(shape));
    std::printf("%zu liveries in %zu aircraft.cfg among %zu files below %s\n", manifest.liveries.size(),
                manifest.cfgFiles, manifest.files, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
