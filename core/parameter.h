#pragma once
// Settings keys: one module-level object per setting, carrying its name in parameters.xml,
// its default, its limits and its current value. Any thread may read a key at any time:
// bool, integer and float values are atomics; a text key keeps its text behind its own
// mutex and hands out copies. The file operations (read, addDefault, save, remove) are in
// settings_store.cpp; they serialise on the settings-file mutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kvt {

class Parameter {
 public:
  explicit Parameter(std::string keyName) : name(std::move(keyName)) {}
  virtual ~Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Removes this key's element from parameters.xml; true when it was there. Usable with a
  // temporary key that only carries the name of an old key.
  bool remove() const;

  const std::string name;  // the key's name in parameters.xml, or a button's caption
};

class BoolParameter : public Parameter {
 public:
  BoolParameter(std::string keyName, bool def)
      : Parameter(std::move(keyName)), defaultValue(def), minimum(def), maximum(def), current(def) {}

  bool value() const { return current.load(); }
  void assign(bool v) { current.store(v); }  // no save
  std::string valueText() const { return value() ? "true" : "false"; }

  bool read(const pugi::xml_document& doc);
  void addDefault(pugi::xml_node parameters);
  void save() const;
  void logValue() const;

  const bool defaultValue, minimum, maximum;  // limits carry no meaning for a bool
  std::atomic<bool> current;
};

class IntParameter : public Parameter {
 public:
  IntParameter(std::string keyName, std::int32_t def, std::int32_t min, std::int32_t max)
      : Parameter(std::move(keyName)), defaultValue(def), minimum(min), maximum(max), current(def) {}

  std::int32_t value() const { return current.load(); }
  std::int32_t clamp(std::int64_t v) const {
    return static_cast<std::int32_t>(v < minimum ? minimum : (v > maximum ? maximum : v));
  }
  void assign(std::int64_t v) { current.store(clamp(v)); }  // clamped, no save
  std::string valueText() const { return std::to_string(value()); }

  // Found: the stored number, clamped. A stored text that is no whole number (no digits, junk after
  // them, no value at all) takes the default, with a marked log line naming the key and the text
  // when log is set, and sets *unreadable so that the loader repairs the file.
  bool read(const pugi::xml_document& doc, bool log, bool* unreadable = nullptr);
  void addDefault(pugi::xml_node parameters);
  void save() const;
  // Clamps into [minimum, maximum] and saves.
  void setValue(std::int32_t v);
  void logValue() const;

  const std::int32_t defaultValue, minimum, maximum;
  std::atomic<std::int32_t> current;
};

class FloatParameter : public Parameter {
 public:
  FloatParameter(std::string keyName, float def, float min, float max)
      : Parameter(std::move(keyName)), defaultValue(def), minimum(min), maximum(max), current(def) {}

  float value() const { return current.load(); }
  float clamp(float v) const { return v < minimum ? minimum : (v > maximum ? maximum : v); }
  void assign(float v) { current.store(clamp(v)); }

  const float defaultValue, minimum, maximum;  // never stored
  std::atomic<float> current;
};

class StringParameter : public Parameter {
 public:
  StringParameter(std::string keyName, std::string def)
      : Parameter(std::move(keyName)), defaultValue(def), minimum(def), maximum(def), m_current(std::move(def)) {}

  // A copy of the current text (safe while another thread sets it).
  std::string value() const {
    std::lock_guard lock(m_mutex);
    return m_current;
  }
  bool empty() const {
    std::lock_guard lock(m_mutex);
    return m_current.empty();
  }
  void assign(std::string text) {  // no save
    std::lock_guard lock(m_mutex);
    m_current = std::move(text);
  }
  // Assigns and saves.
  void set(std::string text) {
    assign(std::move(text));
    save();
  }
  std::string valueText() const { return value(); }

  bool read(const pugi::xml_document& doc);
  bool readFolder(const pugi::xml_document& doc);  // logs only a non-empty value
  void addDefault(pugi::xml_node parameters);
  void save() const;
  void logValue() const;

  const std::string defaultValue, minimum, maximum;  // limits are never read

 private:
  mutable std::mutex m_mutex;  // guards m_current
  std::string m_current;
};

// The window control of a key or button, with the state the window is to give it. The handle and
// the previous window procedure are the window layer's (opaque here); they are null until the window
// creates the control and are touched only by the window code.
//
// Threads: any thread may set the wanted state (whether the control is enabled, and that its shown
// check mark or text is to be refreshed from its key); both are atomics. The window applies them on
// the GUI thread only, when it refreshes its controls (gf_requestControlsRefresh).
class ParameterControl {
 public:
  // What a refresh writes into the control: nothing (it shows what it shows), its key's current
  // value (check mark or edit text), or an empty edit field.
  enum class Shown : std::uint8_t { asIs, value, blank };

  ParameterControl(std::uint16_t id, std::int32_t row, bool enabled)
      : controlId(id), y(row), enabledAtStart(enabled), m_enabled(enabled) {}
  virtual ~ParameterControl() = default;

  bool enabledWanted() const { return m_enabled.load(); }
  void wantEnabled(bool enabled) { m_enabled.store(enabled); }
  // Marks what the next refresh writes; a later mark replaces an earlier one.
  void markShown(Shown shown) { m_shown.store(shown); }
  Shown shownMark() const { return m_shown.load(); }
  // The mark, leaving none (the window, on the GUI thread, as it applies it).
  Shown takeShown() { return m_shown.exchange(Shown::asIs); }
  // Back to the state of a new window: enabled as created, nothing to refresh.
  void resetWanted() {
    m_enabled.store(enabledAtStart);
    m_shown.store(Shown::asIs);
  }

  const std::uint16_t controlId;  // also the command id of its notifications
  const std::int32_t y;           // top of the control's row in the client area
  const bool enabledAtStart;      // check boxes start enabled, edit fields and buttons disabled
  std::atomic<void*> hwnd{nullptr};
  std::atomic<void*> previousProc{nullptr};

 private:
  std::atomic<bool> m_enabled;
  std::atomic<Shown> m_shown{Shown::asIs};
};

class CheckBoxParameter : public BoolParameter, public ParameterControl {
 public:
  CheckBoxParameter(std::string keyName, bool def, std::uint16_t id, std::int32_t row)
      : BoolParameter(std::move(keyName), def), ParameterControl(id, row, true) {}
  // Marks the check box to show the current value and asks for a refresh.
  void setCheck();
};

class IntEditParameter : public IntParameter, public ParameterControl {
 public:
  IntEditParameter(std::string keyName, std::int32_t def, std::int32_t min, std::int32_t max, std::uint16_t id,
                   std::int32_t row)
      : IntParameter(std::move(keyName), def, min, max), ParameterControl(id, row, false) {}
};

class FloatEditParameter : public FloatParameter, public ParameterControl {
 public:
  FloatEditParameter(std::string keyName, float def, float min, float max, std::uint16_t id, std::int32_t row)
      : FloatParameter(std::move(keyName), def, min, max), ParameterControl(id, row, false) {}
};

class StringEditParameter : public StringParameter, public ParameterControl {
 public:
  StringEditParameter(std::string keyName, std::string def, std::uint16_t id, std::int32_t row)
      : StringParameter(std::move(keyName), std::move(def)), ParameterControl(id, row, false) {}
};

class ButtonControl : public Parameter, public ParameterControl {
 public:
  ButtonControl(std::string caption, std::uint16_t id, std::int32_t row)
      : Parameter(std::move(caption)), ParameterControl(id, row, false) {}
};

// How the controls' state reaches the status window: the window installs a sink that asks it (from
// any thread, without waiting for it) to refresh its controls; true when the request is on its way.
// Without a sink (no window) a request does nothing; the state stays for a window made later.
class ControlSink {
 public:
  virtual ~ControlSink() = default;
  virtual bool requestRefresh() = 0;
};
void gf_setControlSink(std::shared_ptr<ControlSink> sink);

// Asks the window to refresh its controls. Requests before the window takes the refresh
// (gf_takeControlsRefresh) are one request. Any thread.
void gf_requestControlsRefresh();
// The window, as it starts a refresh: true when one was asked for. Later requests ask again.
bool gf_takeControlsRefresh();
// Marks what the control's next refresh writes (its key's value, or an empty field) and asks for
// the refresh.
void gf_refreshControl(ParameterControl& control, ParameterControl::Shown shown);

// Mark the key's edit field to show its value, and ask for a refresh (which repaints the controls area).
void gf_showIntParameter(IntEditParameter& key);
void gf_showFloatParameter(FloatEditParameter& key);
void gf_showStringParameter(StringEditParameter& key);
// Enables or disables a control (on request of any subsystem) at the next refresh.
void gf_enableControl(ParameterControl& control, bool enabled);
// Sets the key, saves it and sets its check box.
void gf_setBoolParameter(CheckBoxParameter& key, bool value);

}  // namespace kvt
