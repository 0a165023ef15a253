// The message line and the repaint sink of the status window.
#include "app/status_message.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "app/status_window.h"
#include "core/log.h"
#include "core/ui_seam.h"

namespace kvt {

std::mutex g_messageMutex;
std::atomic<int> g_messageClock{0};
std::atomic<int> g_messageStamp{0};

namespace {

// Guarded by g_messageMutex.
std::string g_messageText;
std::string g_errorText;

std::atomic<bool> g_echoToTerminal{false};

// One line on the terminal, under g_messageMutex so that lines of two threads never mix. What the line
// quotes may come from outside (file names, titles): no control character reaches the terminal.
void lf_echo(std::FILE* stream, std::string_view prefix, std::string_view text) {
  if (!g_echoToTerminal.load() || text.empty()) return;
  std::string line(prefix);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    line += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  line += '\n';
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

void lf_invalidate(UiArea area) {
  const HWND main = g_hwndMain.load();
  if (main != nullptr) InvalidateRect(main, &gf_areaRect(area), TRUE);
}

void lf_showMessage(std::string_view text, bool log) {
  const std::lock_guard lock(g_messageMutex);
  if (!g_errorText.empty()) return;  // an error stays until its owner clears it
  g_messageText = std::string(text);
  g_messageStamp = text.empty() ? 0 : std::max(g_messageClock.load(), 1);
  if (log && !text.empty()) gf_log(g_messageText);
  lf_echo(stdout, "", text);
  lf_invalidate(UiArea::Message);
}

void lf_showError(std::string_view text) {
  const std::lock_guard lock(g_messageMutex);
  g_messageText.clear();
  g_messageStamp = 0;
  g_errorText = std::string(text);
  gf_log(fmt::format("Error {}", text));
  lf_echo(stderr, "Error ", text);
  lf_invalidate(UiArea::Message);
}

class StatusWindowSink final : public UiSink {
 public:
  void showMessage(std::string_view text, bool log) override { lf_showMessage(text, log); }
  void showError(std::string_view text) override { lf_showError(text); }
  void clearMessage() override { lf_showMessage({}, true); }
  void requestRepaint(UiArea area) override { lf_invalidate(area); }
};

}  // namespace

MessageLine gf_messageLine() {
  const std::lock_guard lock(g_messageMutex);
  return {g_messageText, g_errorText};
}

std::shared_ptr<UiSink> gf_makeStatusWindowSink() { return std::make_shared<StatusWindowSink>(); }

void gf_countMessageSecond() {
  const std::lock_guard lock(g_messageMutex);
  const int clock = g_messageClock.fetch_add(1) + 1;
  const int stamp = g_messageStamp.load();
  // Checked and cleared under the mutex, so that a message shown meanwhile is not taken away.
  if (stamp > 0 && clock - stamp >= kMessageLifetimeSeconds) {
    g_messageText.clear();
    g_messageStamp = 0;
    lf_invalidate(UiArea::Message);
  }
}

void gf_clearError() {
  const std::lock_guard lock(g_messageMutex);
  if (g_errorText.empty()) return;
  g_errorText.clear();
  lf_invalidate(UiArea::Message);
}

void gf_resetMessageLine() {
  const std::lock_guard lock(g_messageMutex);
  g_messageText.clear();
  g_errorText.clear();
  g_messageStamp = 0;
  g_messageClock = 0;
  lf_invalidate(UiArea::Message);
}

void gf_echoMessageLineToTerminal(bool on) { g_echoToTerminal.store(on); }
bool gf_messageLineOnTerminal() { return g_echoToTerminal.load(); }

void gf_showMessageOrSayIt(std::string_view text, bool log) {
  {
    const std::lock_guard lock(g_messageMutex);
    if (!g_errorText.empty()) {
      if (log && !text.empty()) gf_log(std::string(text));
      lf_echo(stdout, "", text);
      return;
    }
  }
  gf_showMessage(text, log);
}

}  // namespace kvt
