// The control side of the settings keys: forwarding to the status window's control sink.
#include <memory>
#include <mutex>

#include "core/parameter.h"

namespace kvt {

namespace {
std::mutex g_controlSinkMutex;  // guards g_controlSink (never held while the sink runs)
std::shared_ptr<ControlSink> g_controlSink;

std::shared_ptr<ControlSink> lf_controlSink() {
  std::lock_guard lock(g_controlSinkMutex);
  return g_controlSink;
}
}  // namespace

void gf_setControlSink(std::shared_ptr<ControlSink> sink) {
  std::lock_guard lock(g_controlSinkMutex);
  g_controlSink = std::move(sink);
}

void CheckBoxParameter::setCheck() {
  if (auto sink = lf_controlSink()) sink->setCheck(*this);
}
void gf_showIntParameter(IntEditParameter& key) {
  if (auto sink = lf_controlSink()) sink->showInt(key);
}
void gf_showFloatParameter(FloatEditParameter& key) {
  if (auto sink = lf_controlSink()) sink->showFloat(key);
}
void gf_showStringParameter(StringEditParameter& key) {
  if (auto sink = lf_controlSink()) sink->showString(key);
}
void gf_enableControl(ParameterControl& control, bool enabled) {
  if (auto sink = lf_controlSink()) sink->enableControl(control, enabled);
}
void gf_setBoolParameter(CheckBoxParameter& key, bool value) {
  key.assign(value);
  key.save();
  key.setCheck();
}

}  // namespace kvt
