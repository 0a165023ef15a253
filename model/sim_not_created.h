#pragma once
// The liveries the simulator refused to create, and the callsigns for which no livery matched.
// Main-loop thread only. Both lists live for the whole program: a restart keeps them.
#include <set>
#include <string>
#include <vector>

#include "model/aircraft_perf.h"

namespace kvt {

// Owned copies: the livery list the titles came from may be rebuilt by a later run.
extern std::vector<std::string> g_notCreatedTitles;
// "type airline" per refused creation; repeats until gf_notCreatedLiveries sorts them.
extern std::vector<std::string> g_notCreatedTypes;

// From this many refused titles on the program gives up with error 81.
inline constexpr std::size_t kMaxNotCreatedTitles = 20;

// The simulator refused to create the aircraft's livery: tells the user, keeps the title out of
// further matching and gives up with error 81 (UserErrorException) once too many titles were refused.
void gf_liveryNotCreated(const AircraftPerfData& aircraft);
// True when the livery matching must skip the title.
bool gf_isNotCreatedTitle(const std::string& title);
// Sorted, without repeats, each entry after two blanks.
std::vector<std::string> gf_notCreatedLiveries();
// Logs the callsigns without a livery match (the engine's set), when there are any.
void gf_logNoMatchList(const std::set<std::string>& noMatchCallsigns);

}  // namespace kvt
