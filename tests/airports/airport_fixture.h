/*
 * Points the global folders, settings, message line and registration lookup at values that belong
 * to one test, and resets them when the test ends. The lookup reads a table that lives as long as
 * the process, so SetUp refills the table before installing the function that searches it. As this
 * state is global, a derived fixture that overrides SetUp or TearDown has to call the base SetUp
 * first and the base TearDown last. The helpers for stands, options and file text are free
 * functions and work in plain tests too.
 */
#pragma once
// An airport test: program and data folders in a temp folder, settings at their defaults, the log
// captured, a small registration data base, and helpers to build stands and options.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/airport_file.h"
#include "airports/park_position.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

// Registrations the fake data base knows: registration -> owner.
inline std::map<std::string, RegistrationOwner>& gf_fakeRegistrations() {
  static std::map<std::string, RegistrationOwner> registrations;
  return registrations;
}

inline std::optional<RegistrationOwner> gf_fakeRegistrationOwner(const std::string& registration) {
  const auto it = gf_fakeRegistrations().find(registration);
  if (it == gf_fakeRegistrations().end()) return std::nullopt;
  return it->second;
}

class AirportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setDataFolder(m_data.path());
    gf_setProgramFolder(m_program.path());
    gf_resetAllParametersToDefaults();
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    // The assignment replaces the whole table, so entries a test added do not reach the next one.
    // D-AIBA has a third value, CLH, which readers prefer to DLH; PH-BXA leaves it empty.
    gf_fakeRegistrations() = {{"PH-BXA", {"KLM", "B738", ""}}, {"D-AIBA", {"DLH", "A319", "CLH"}}};
    gf_setApfRegistrationLookup(&gf_fakeRegistrationOwner);
  }
  void TearDown() override {
    gf_setApfRegistrationLookup(nullptr);
    gf_setApfWriteFault(nullptr);
    // The folders are unset here, while m_data and m_program still exist; the members are
    // destroyed after TearDown.
    gf_setDataFolder({});
    gf_setProgramFolder({});
    gf_resetAllParametersToDefaults();
  }
  std::filesystem::path program(const std::string& relative) const { return m_program.path() / relative; }
  void writeProgramFile(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = program(relative);
    std::filesystem::create_directories(p.parent_path());
    gf_writeBytes(p, text);
  }
  bool logHas(const std::string& text) { return m_log.text().find(text) != std::string::npos; }

  TempDir m_data;
  TempDir m_program;
  CapturedLog m_log;
};

// The callsigns come last here so that they can default to empty, but StandOption takes them right
// after the registration.
inline StandOption makeOption(std::string airline, std::string type, std::string reg, std::int32_t day,
                              HalfHourSet slots, std::int32_t ordinal, bool learned = false, bool soft = false,
                              std::string cs = {}, std::string cs2 = {}) {
  return StandOption{std::move(airline),
                     std::move(type),
                     std::move(reg),
                     std::move(cs),
                     std::move(cs2),
                     slots,
                     ordinal,
                     day,
                     learned,
                     soft};
}

inline ParkPosition makeStand(std::string name, double lat, double lon, double radiusMetres, bool cargo = false,
                              bool ramp = false, bool heli = false, StandOptions options = {}, double headingDeg = 90) {
  // The constructor empties the name and options it is given, so it gets this function's own
  // copies. The heading becomes radians: 90 degrees is about 1.5708.
  return ParkPosition(name, options, StandPlace{lat, lon, headingDeg * 0.017453292519943295}, radiusMetres, cargo, ramp,
                      heli);
}

// The head of an airport file: meta block and parameters (name/value pairs).
inline std::string apfHead(const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" "
      "value=\"1.0.0\"/><info name=\"date\" value=\"Dec 21, 2025\"/></meta>\n<parameters>";
  for (const auto& [n, v] : parameters) text += "<parameter name=\"" + n + "\" value=\"" + v + "\"/>";
  return text + "</parameters>\n";
}

}  // namespace kvt::test
