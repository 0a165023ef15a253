// The message line's texts, its rules, its log lines and its terminal echo.
#include "core/message_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "core/ui_seam.h"

namespace kvt {

std::atomic<int> g_messageClock{0};

namespace {

std::mutex g_messageMutex;  // guards the texts and the stamp; taken before the log mutex
std::string g_messageText;  // guarded by g_messageMutex
std::string g_errorText;    // guarded by g_messageMutex
// Clock value the shown message expires from; 0 = never (no message, or an error). Guarded by g_messageMutex.
int g_messageStamp = 0;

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

// Sets the message unless an error holds the line; false when the error kept it off.
bool lf_setMessage(std::string_view text, bool log) {
  const std::lock_guard lock(g_messageMutex);
  if (!g_errorText.empty()) return false;  // an error stays until its owner clears it
  g_messageText = std::string(text);
  g_messageStamp = text.empty() ? 0 : std::max(g_messageClock.load(), 1);
  if (log && !text.empty()) gf_log(g_messageText);
  lf_echo(stdout, "", text);
  return true;
}

void lf_setError(std::string_view text) {
  const std::lock_guard lock(g_messageMutex);
  g_messageText.clear();
  g_messageStamp = 0;
  g_errorText = std::string(text);
  gf_log(fmt::format("Error {}", text));
  lf_echo(stderr, "Error ", text);
}

}  // namespace

void gf_showMessage(std::string_view text, bool log) {
  const bool shown = lf_setMessage(text, log);
  gf_tellLineTextGiven(LineText::Message, text);
  if (shown) gf_repaintMessage();
}

void gf_showError(std::string_view text) {
  lf_setError(text);
  gf_tellLineTextGiven(LineText::Error, text);
  gf_repaintMessage();
}

void gf_clearMessage() {
  const bool cleared = lf_setMessage({}, false);
  gf_tellLineTextGiven(LineText::Clear, {});
  if (cleared) gf_repaintMessage();
}

MessageLine gf_messageLine() {
  const std::lock_guard lock(g_messageMutex);
  return {g_messageText, g_errorText};
}

void gf_countMessageSecond() {
  bool expired = false;
  {
    const std::lock_guard lock(g_messageMutex);
    const int clock = g_messageClock.fetch_add(1) + 1;
    const int stamp = g_messageStamp;
    // Checked and cleared under the guard, so that a message shown meanwhile is not taken away.
    if (stamp > 0 && clock - stamp >= kMessageLifetimeSeconds) {
      g_messageText.clear();
      g_messageStamp = 0;
      expired = true;
    }
  }
  if (expired) gf_repaintMessage();
}

void gf_clearError() {
  {
    const std::lock_guard lock(g_messageMutex);
    if (g_errorText.empty()) return;
    g_errorText.clear();
  }
  gf_repaintMessage();
}

void gf_resetMessageLine() {
  {
    const std::lock_guard lock(g_messageMutex);
    g_messageText.clear();
    g_errorText.clear();
    g_messageStamp = 0;
    g_messageClock = 0;
  }
  gf_repaintMessage();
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
