// Forwarding of the message line and repaint requests to the installed sink.
#include "core/ui_seam.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/sink_slot.h"

namespace kvt {

namespace {

SinkSlot<UiSink> g_uiSink;

std::shared_ptr<UiSink> lf_sink() { return g_uiSink.get(); }

}  // namespace

void gf_setUiSink(std::shared_ptr<UiSink> sink) { g_uiSink.set(std::move(sink)); }

void gf_showMessage(std::string_view text, bool log) {
  if (auto sink = lf_sink()) {
    sink->showMessage(text, log);
  } else if (log && !text.empty()) {
    gf_logLine(text);
  }
}

void gf_showError(std::string_view text) {
  if (auto sink = lf_sink()) {
    sink->showError(text);
  } else {
    gf_log(fmt::format("Error {}", text));
  }
}

void gf_clearMessage() {
  if (auto sink = lf_sink()) sink->clearMessage();
}

void gf_requestRepaint(UiArea area) {
  if (auto sink = lf_sink()) sink->requestRepaint(area);
}

}  // namespace kvt
