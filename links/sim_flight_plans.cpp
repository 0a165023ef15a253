/*
 * Makes the folder for flight plans, turns an aircraft's origin, destination and category into a
 * small XML plan, writes it, and removes the folder again. gf_makeFlightPlanFolder must run first,
 * because it sets the g_flightPlanFolder that the removal works on and that plan file names are
 * relative to.
 */
#include "links/sim_flight_plans.h"

#include <fmt/format.h>
#include <system_error>

#include "core/log.h"
#include "core/paths.h"
#include "core/text_files.h"
#include "model/aircraft_perf.h"

namespace kvt {

std::filesystem::path g_flightPlanFolder;

namespace {

constexpr const char* kFlightPlanFolderName = "orig_dest";
constexpr const char* kLineEnd = "\r\n";

// Works character by character, so an ampersand it has just written is not escaped again: "A&B"
// becomes "A&amp;B". The cast to unsigned char keeps UTF-8 bytes from 0x80 up, which would be
// negative, and so dropped, where char is signed.
std::string lf_xmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters have no place in a plan file.
        if (static_cast<unsigned char>(ch) >= 0x20) out += ch;
    }
  }
  return out;
}

// The categories not named here get a VFR plan.
bool lf_isIfr(ModelCategory category) {
  return category == kCategoryBuzjet || category == kCategoryLarge || category == kCategoryHeavy;
}

}  // namespace

bool gf_makeFlightPlanFolder() {
  std::filesystem::path data = gf_dataFolder();
  g_flightPlanFolder = data / kFlightPlanFolderName;
  // create_directory makes one level only, so the data folder has to exist before the folder below
  // it.
  if (!std::filesystem::exists(data)) std::filesystem::create_directory(data);
  if (!std::filesystem::exists(g_flightPlanFolder)) std::filesystem::create_directory(g_flightPlanFolder);
  return std::filesystem::exists(g_flightPlanFolder);
}

std::filesystem::path gf_planFileName(ObjectId object) { return fmt::format("{}.pln", gf_idValue(object)); }

std::string gf_flightPlanText(const AircraftPerfData& aircraft) {
  std::string text;
  for (const std::string& line : {
           std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
           std::string("<SimBase.Document Type=\"AceXML\" version=\"4,3\">"),
           std::string("<FlightPlan.FlightPlan>"),
           fmt::format("<FPType>{}</FPType>", lf_isIfr(aircraft.category) ? "IFR" : "VFR"),
           fmt::format("<DepartureID>{}</DepartureID>", lf_xmlEscaped(aircraft.identity.origin)),
           fmt::format("<DestinationID>{}</DestinationID>", lf_xmlEscaped(aircraft.identity.destination)),
           std::string("</FlightPlan.FlightPlan>"),
           std::string("</SimBase.Document>"),
       }) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

bool gf_writeFlightPlan(const std::filesystem::path& path, const AircraftPerfData& aircraft) {
  return gf_writeFile(gf_flightPlanText(aircraft), path, false);
}

// Succeeds by the final look at the disk, not by the removal call, so a folder that was already
// missing counts as removed.
bool gf_removeFlightPlanFolder() {
  std::error_code ec;
  if (std::filesystem::exists(g_flightPlanFolder, ec)) {
    // This form of remove_all throws, for instance when a file is still open elsewhere; catching
    // it here lets the stop go on with a log line.
    try {
      std::filesystem::remove_all(g_flightPlanFolder);
    } catch (const std::filesystem::filesystem_error& e) {
      gf_logLine(fmt::format("gf_removeFlightPlanFolder: {}", e.what()));
    }
  }
  return !std::filesystem::exists(g_flightPlanFolder, ec);
}

}  // namespace kvt
