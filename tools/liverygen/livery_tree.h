#pragma once
// A generator of simulator package trees as users have them, for the livery scan's tests and
// benchmarks: Community packages with aircraft.cfg files (in every encoding and line end users
// have, with the awkward sections real packages carry), texture and model folders beside them,
// the AI-traffic package names of the automatic scan, IVAO model folders, and folders the scan
// must not enter. Deterministic from its seed. Beside the tree it gives a manifest: the liveries
// a full scan must find and the lines of every report.
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvt::liverygen {

struct TreeShape {
  std::size_t liveries = 2000;  // about this many livery records
  unsigned seed = 1;
  bool awkward = true;                  // the awkward cases; off gives plain valid files only
  std::size_t otherFilesPerModel = 40;  // texture, model and other files beside each aircraft.cfg
  std::size_t medianSections = 20;      // sections per aircraft.cfg: a skewed spread around this
};

struct ExpectedLivery {
  std::string airline, type, title, regcode;
  bool cargo = false;
  bool operator<(const ExpectedLivery& o) const;
  bool operator==(const ExpectedLivery& o) const = default;
};

// A report line that is one of two texts: which of two files with the same title is read first
// decides which one is reported.
struct EitherLine {
  std::string first, second;
};

struct Manifest {
  std::filesystem::path community;                          // the folder to scan (lfolder0)
  std::vector<std::string> packages;                        // package folder names below it
  std::vector<ExpectedLivery> liveries;                     // sorted
  std::map<std::string, std::vector<std::string>> reports;  // report file name -> lines (sorted)
  std::vector<EitherLine> duplicateLines;                   // lines of IncompleFltsimSections.txt, one of each pair
  std::vector<std::string> logLines;                        // lines the scan's log must hold
  std::set<std::string> dontUseTitles;                      // titles listed in the AIG data without registration
  std::size_t cfgFiles = 0;                                 // aircraft.cfg files the scan reads
  std::size_t files = 0;                                    // all files written
};

// The reference data the tree's liveries are valid against.
struct Refdata {
  std::map<std::string, int> types;  // ICAO type -> category 0..5
  std::set<std::string> airlines;
  std::map<std::string, std::string> typeFixes;
  std::set<std::string> pvtFixes, govFixes;
  struct Reg {
    std::string airline, type, operatorCode;
    bool cargo = false;
  };
  std::map<std::string, Reg> registrations;
};

// Writes the tree below root (root/Community/...) and an AIG registration file root/aig.xml.
Manifest writeTree(const std::filesystem::path& root, const TreeShape& shape);
// The reference data of every tree (the same for every seed).
Refdata treeRefdata(const TreeShape& shape);
// The manifest as JSON text.
std::string manifestJson(const Manifest& manifest);
// Adds the reference data's types, airlines and registrations to a data base file as the
// download server serves it (scrambled codes).
void mergeIntoDbase(const std::filesystem::path& dbaseXml, const Refdata& refdata);

}  // namespace kvt::liverygen
