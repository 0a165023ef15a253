// Forwarding of the message line and repaint requests to the installed sink.
#include "core/ui_seam.h"

#include <mutex>

#include <fmt/format.h>

#include "core/log.h"

namespace kvt {

namespace {

std::mutex g_uiSinkMutex;  // guards g_uiSink (never held while the sink runs)
std::shared_ptr<UiSink> g_uiSink;

std::shared_ptr<UiSink> lf_sink() {
  std::lock_guard lock(g_uiSinkMutex);
  return g_uiSink;
}

}  // namespace

void gf_setUiSink(std::shared_ptr<UiSink> sink) {
  std::lock_guard lock(g_uiSinkMutex);
  g_uiSink = std::move(sink);
}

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
