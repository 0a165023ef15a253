/*
 * Keeps two lists of refused creations that gf_liveryNotCreated fills together. The titles serve
 * gf_isNotCreatedTitle and the limit that ends the program; the "type airline" texts serve the
 * report of gf_notCreatedLiveries. Only the second list is ever reduced, so making the report does
 * not lower the count towards the limit.
 */
#include "model/sim_not_created.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/errors.h"
#include "core/log.h"
#include "core/ui_seam.h"

namespace kvt {

std::vector<std::string> g_notCreatedTitles;
std::vector<std::string> g_notCreatedTypes;

namespace {
constexpr std::int32_t kTooManyRefusedError = 81;
}

void gf_liveryNotCreated(const AircraftPerfData& aircraft) {
  std::string title(aircraft.liveryTitle);
  gf_showMessage(fmt::format("{} \"{}\" could not be created by your Sim!", aircraft.identity.callsign, title), true);
  g_notCreatedTitles.push_back(title);
  g_notCreatedTypes.push_back(aircraft.identity.type + " " + aircraft.identity.airline);
  // Tested after the push, so the 20th refusal is still shown and recorded before the exception
  // leaves. A title refused twice counts twice.
  if (g_notCreatedTitles.size() >= kMaxNotCreatedTitles) {
    std::string text = fmt::format("there are too many liveries that could not be created by {}!", "MSFS");
    gf_logLine(fmt::format("\n{}Error 81, {}\n", g_logMarker, text));
    throw UserErrorException(kTooManyRefusedError, fmt::format("{}, see Log.txt", text));
  }
}

bool gf_isNotCreatedTitle(const std::string& title) {
  return std::find(g_notCreatedTitles.begin(), g_notCreatedTitles.end(), title) != g_notCreatedTitles.end();
}

std::vector<std::string> gf_notCreatedLiveries() {
  std::sort(g_notCreatedTypes.begin(), g_notCreatedTypes.end());
  // std::unique drops adjacent repeats only, hence the sort before it. Both work on the global
  // list itself; later refusals are appended and sorted in by the next call.
  g_notCreatedTypes.erase(std::unique(g_notCreatedTypes.begin(), g_notCreatedTypes.end()), g_notCreatedTypes.end());
  std::vector<std::string> out;
  out.reserve(g_notCreatedTypes.size());
  for (const std::string& t : g_notCreatedTypes) out.push_back("  " + t);
  return out;
}

void gf_logNoMatchList(const std::set<std::string>& noMatchCallsigns) {
  if (noMatchCallsigns.empty()) return;
  gf_logLine("\nNo match found for: ");
  for (const std::string& callsign : noMatchCallsigns) gf_logLine(callsign);
  gf_logLine("");
}

}  // namespace kvt
