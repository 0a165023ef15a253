/*
 * Sets up the simulated simulator as a stand-alone world for the desktop and reports at the end
 * what it saw. Two environment variables steer it: one holds the user aircraft's place, which
 * gf_parseSimUserPlace turns into a struct, the other the report's path. gf_startDesktopSimWorld
 * must come first, since the client calls find the world through the pointer it installs;
 * gf_writeSimReport then only reads that world.
 */
#include "platform/simconnect/sim_world_desktop.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kvt {
namespace {

constexpr const char* kUserPlaceVariable = "KESTROVE_SIM_USER";
constexpr const char* kReportVariable = "KESTROVE_SIM_REPORT";
// Without a place the user aircraft stands on an apron of Amsterdam Schiphol.
constexpr double kDefaultLatitude = 52.3086;
constexpr double kDefaultLongitude = 4.7639;
constexpr double kDefaultAltitudeFt = -11.0;

std::string_view lf_trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The number must fill the whole text: "12.5" passes, "12.5ft" and an empty part do not.
// from_chars also reads "inf" and "nan", hence the finite check.
std::optional<double> lf_number(std::string_view text) {
  text = lf_trimmed(text);
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SimUserAircraft> gf_parseSimUserPlace(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    auto comma = text.find(',');
    // At the last part comma is npos, and substr then takes all that is left. A trailing comma
    // thus yields an empty part, which is refused below.
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (parts.size() < 2 || parts.size() > 5) return std::nullopt;
  SimUserAircraft user;
  auto lat = lf_number(parts[0]);
  auto lon = lf_number(parts[1]);
  if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) return std::nullopt;
  user.latitude = *lat;
  user.longitude = *lon;
  if (parts.size() > 2) {
    auto alt = lf_number(parts[2]);
    if (!alt || *alt < -2000.0 || *alt > 60000.0) return std::nullopt;
    user.altitudeFt = *alt;
  }
  if (parts.size() > 3) {
    auto heading = lf_number(parts[3]);
    // Both 0 and 360 are accepted; the struct holds radians, so 90 becomes about 1.5708.
    if (!heading || *heading < 0.0 || *heading > 360.0) return std::nullopt;
    user.heading = *heading * kSimDegToRad;
  }
  if (parts.size() > 4) {
    std::string_view where = lf_trimmed(parts[4]);
    if (where == "ground") user.onGround = true;
    else if (where == "air") user.onGround = false;
    else return std::nullopt;
  }
  return user;
}

std::unique_ptr<SimWorld> gf_startDesktopSimWorld(SimGeneration generation) {
  SimWorldConfig config;
  config.generation = generation;
  config.acceptAnyTitle = true;
  auto world = std::make_unique<SimWorld>(config);
  SimUserAircraft user;
  user.latitude = kDefaultLatitude;
  user.longitude = kDefaultLongitude;
  user.altitudeFt = kDefaultAltitudeFt;
  if (const char* place = std::getenv(kUserPlaceVariable)) {
    // A text that does not parse leaves the default place standing.
    if (auto parsed = gf_parseSimUserPlace(place)) user = *parsed;
  }
  world->setUser(user);
  world->start();
  world->startRealTime();
  // Installed last, so a client that finds the world finds it placed and running.
  gf_installSimWorld(world.get());
  return world;
}

std::uint64_t gf_writeSimReport(const SimWorld& world) {
  const char* path = std::getenv(kReportVariable);
  if (path == nullptr || path[0] == '\0') return 0;
  // Read once, so that the line written and the value returned agree.
  const std::uint64_t created = world.ownObjectsCreated();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);  // plain "\n" lines
  for (const std::string& violation : world.violations()) out << "violation: " << violation << "\n";
  out << "ai objects created: " << created << "\n";
  out << "ai objects: " << world.aiObjects().size() << "\n";
  return created;
}

}  // namespace kvt
