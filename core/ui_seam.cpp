// Forwarding of repaint requests and of the message line's texts to the installed sink.
#include "core/ui_seam.h"

#include "core/sink_slot.h"

namespace kvt {

namespace {

SinkSlot<UiSink> g_uiSink;

std::shared_ptr<UiSink> lf_sink() { return g_uiSink.get(); }

}  // namespace

void gf_setUiSink(std::shared_ptr<UiSink> sink) { g_uiSink.set(std::move(sink)); }

void gf_requestRepaint(UiArea area) {
  if (auto sink = lf_sink()) sink->requestRepaint(area);
}

void gf_tellLineTextGiven(LineText kind, std::string_view text) {
  if (auto sink = lf_sink()) sink->lineTextGiven(kind, text);
}

}  // namespace kvt
