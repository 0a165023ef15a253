#pragma once
// Corrections for the data of installed liveries, from input/fixes.xml: wrong ICAO types with the type to
// use, and operator codes to be treated as private or government operators.
//
// Thread ownership: filled once on the start-up thread after the data base; read without a lock by the
// livery scan's workers afterwards.
#include <set>
#include <string>
#include <unordered_map>

namespace kvt {

extern std::unordered_map<std::string, std::string> g_typeFixes;
extern std::set<std::string> g_pvtFixes;
extern std::set<std::string> g_govFixes;

// Reads the file into the three tables (all of them, or none on failure); UserErrorException 3 when the
// file cannot be loaded. Needs the data base's valid types and ICAO airlines.
void gf_readFixes();

}  // namespace kvt
