// The control side of the settings keys: the wanted state of each control and the one refresh
// request that carries it to the status window.
#include <atomic>
#include <memory>

#include "core/parameter.h"
#include "core/sink_slot.h"

namespace kvt {

namespace {
SinkSlot<ControlSink> g_controlSink;
// Set from the first request after the window took the last refresh until it takes the next one:
// the requests in between need no message of their own.
std::atomic<bool> g_refreshAsked{false};

}  // namespace

void gf_setControlSink(std::shared_ptr<ControlSink> sink) {
  g_controlSink.set(std::move(sink));
  // A request the old sink carried (or could not carry) is nothing the new one will answer.
  g_refreshAsked.store(false);
}

void gf_requestControlsRefresh() {
  if (g_refreshAsked.exchange(true)) return;  // already on its way: the refresh reads the newest state
  const std::shared_ptr<ControlSink> sink = g_controlSink.get();
  // Not carried (no window yet): the next request tries again; a window made later shows the state.
  if (sink == nullptr || !sink->requestRefresh()) g_refreshAsked.store(false);
}

bool gf_takeControlsRefresh() { return g_refreshAsked.exchange(false); }

void gf_refreshControl(ParameterControl& control, ParameterControl::Shown shown) {
  control.markShown(shown);
  gf_requestControlsRefresh();
}

void CheckBoxParameter::setCheck() { gf_refreshControl(*this, ParameterControl::Shown::value); }
void gf_showIntParameter(IntEditParameter& key) { gf_refreshControl(key, ParameterControl::Shown::value); }
void gf_showFloatParameter(FloatEditParameter& key) { gf_refreshControl(key, ParameterControl::Shown::value); }
void gf_showStringParameter(StringEditParameter& key) { gf_refreshControl(key, ParameterControl::Shown::value); }
void gf_enableControl(ParameterControl& control, bool enabled) {
  control.wantEnabled(enabled);
  gf_requestControlsRefresh();
}
void gf_setBoolParameter(CheckBoxParameter& key, bool value) {
  key.assign(value);
  key.save();
  key.setCheck();
}

}  // namespace kvt
