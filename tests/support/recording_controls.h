#pragma once
// The window's controls in the tests: a ControlSink that records every call the program makes to
// them, in order: "NAME on|off" for a check box, "NAME value" for an edit field, "NAME enabled|disabled"
// for a control switched on or off.
//
// Thread ownership: every member may be called from any thread; the record is guarded.
#include <mutex>
#include <string>
#include <vector>

#include "core/parameter.h"

namespace kvt::test {

class RecordingControls : public ControlSink {
 public:
  void setCheck(CheckBoxParameter& key) override { add(key.name + (key.value() ? " on" : " off")); }
  void showInt(IntEditParameter& key) override { add(key.name + " " + key.valueText()); }
  void showFloat(FloatEditParameter& key) override { add(key.name + " " + std::to_string(key.value())); }
  void showString(StringEditParameter& key) override { add(key.name + " '" + key.value() + "'"); }
  void enableControl(ParameterControl& control, bool enabled) override {
    const auto* key = dynamic_cast<const Parameter*>(&control);
    add((key != nullptr ? key->name : std::string("control")) + (enabled ? " enabled" : " disabled"));
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;  // guarded by m_mutex
};

}  // namespace kvt::test
