#pragma once
// A settings test: data and program folders in a temp folder, keys at their defaults, the
// log captured.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setDataFolder(m_data.path());
    gf_setProgramFolder(m_program.path());
    gf_resetAllParametersToDefaults();
  }
  void TearDown() override {
    gf_setDataFolder({});
    gf_setProgramFolder({});
    gf_resetAllParametersToDefaults();
  }
  // Writes parameters.xml with the given name/value pairs (value nullptr: no attribute).
  void writeParameters(const std::vector<std::pair<std::string, const char*>>& entries) {
    pugi::xml_document doc;
    pugi::xml_node parameters = doc.append_child("parameters");
    for (const auto& [name, value] : entries) {
      pugi::xml_node p = parameters.append_child("parameter");
      p.append_attribute("name").set_value(name.c_str());
      if (value) p.append_attribute("value").set_value(value);
    }
    ASSERT_TRUE(doc.save_file(gf_parametersPath().c_str()));
  }
  // name/value pairs of the file, in file order; an element without value gives "<none>".
  std::vector<std::pair<std::string, std::string>> storedParameters() {
    pugi::xml_document doc;
    std::vector<std::pair<std::string, std::string>> out;
    if (!doc.load_file(gf_parametersPath().c_str())) return out;
    for (pugi::xml_node p : doc.child("parameters").children("parameter")) {
      pugi::xml_attribute v = p.attribute("value");
      out.emplace_back(p.attribute("name").value(), v ? v.value() : "<none>");
    }
    return out;
  }
  std::string stored(const std::string& name) {
    for (const auto& [n, v] : storedParameters()) {
      if (n == name) return v;
    }
    return "<missing>";
  }

  TempDir m_data;
  TempDir m_program;
  CapturedLog m_log;
};

}  // namespace kvt::test
