// The control side of the settings keys: forwarding to the status window's control sink.
#include <memory>

#include "core/parameter.h"
#include "core/sink_slot.h"

namespace kvt {

namespace {
SinkSlot<ControlSink> g_controlSink;

std::shared_ptr<ControlSink> lf_controlSink() { return g_controlSink.get(); }
}  // namespace

void gf_setControlSink(std::shared_ptr<ControlSink> sink) { g_controlSink.set(std::move(sink)); }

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
