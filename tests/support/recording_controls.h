#pragma once
// The window's controls in the tests, read from the state the program leaves in them (no window
// needed): clear() starts a record, calls() tells what the program changed since, in the order of
// gf_allControls(): "NAME on|off" for a check box and "NAME value" ("NAME 'text'" for a text field)
// for an edit field the program marked to show its value, "NAME ''" for one it marked to be emptied,
// and "NAME enabled|disabled" for a control whose wanted enabled state differs from the start.
//
// Thread ownership: one test thread calls clear(); calls(), checked() and enabled() read atomics and
// may run while the program sets them.
#include <map>
#include <string>
#include <vector>

#include "core/parameter.h"
#include "core/settings_keys.h"

namespace kvt::test {

class RecordingControls {
 public:
  RecordingControls() { clear(); }

  // Takes every mark left and notes each control's enabled state as the start of the record.
  void clear() {
    m_enabledAtClear.clear();
    for (ParameterControl* control : gf_allControls()) {
      control->takeShown();
      m_enabledAtClear[control] = control->enabledWanted();
    }
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> calls;
    for (ParameterControl* control : gf_allControls()) {
      const std::string name = lf_nameOf(*control);
      switch (control->shownMark()) {
        case ParameterControl::Shown::asIs: break;
        case ParameterControl::Shown::value: calls.push_back(name + " " + lf_valueOf(*control)); break;
        case ParameterControl::Shown::blank: calls.push_back(name + " ''"); break;
      }
      const bool enabled = control->enabledWanted();
      const auto start = m_enabledAtClear.find(control);
      if (start == m_enabledAtClear.end() || start->second != enabled)
        calls.push_back(name + (enabled ? " enabled" : " disabled"));
    }
    return calls;
  }

  // The check mark the program asked the box to show since clear(): -1 none, else 0 or 1.
  static int checked(const std::string& name) {
    ParameterControl* control = lf_find(name);
    auto* box = dynamic_cast<CheckBoxParameter*>(control);
    if (box == nullptr || box->shownMark() != ParameterControl::Shown::value) return -1;
    return box->value() ? 1 : 0;
  }
  // Whether the control is to be enabled: 0 or 1; -1 for a name without a control.
  static int enabled(const std::string& name) {
    const ParameterControl* control = lf_find(name);
    if (control == nullptr) return -1;
    return control->enabledWanted() ? 1 : 0;
  }

 private:
  static std::string lf_nameOf(const ParameterControl& control) {
    const auto* key = dynamic_cast<const Parameter*>(&control);
    return key != nullptr ? key->name : std::string("control");
  }
  static ParameterControl* lf_find(const std::string& name) {
    for (ParameterControl* control : gf_allControls())
      if (lf_nameOf(*control) == name) return control;
    return nullptr;
  }
  static std::string lf_valueOf(const ParameterControl& control) {
    if (const auto* box = dynamic_cast<const CheckBoxParameter*>(&control)) return box->value() ? "on" : "off";
    if (const auto* number = dynamic_cast<const IntEditParameter*>(&control)) return number->valueText();
    if (const auto* hours = dynamic_cast<const FloatEditParameter*>(&control)) return std::to_string(hours->value());
    if (const auto* text = dynamic_cast<const StringEditParameter*>(&control)) return "'" + text->value() + "'";
    return {};
  }

  std::map<const ParameterControl*, bool> m_enabledAtClear;  // the test thread's
};

}  // namespace kvt::test
