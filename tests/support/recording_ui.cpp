#include "tests/support/recording_ui.h"

#include <algorithm>

#include "core/log.h"

namespace kvt::test {

RecordingUi::RecordingUi(Logging logging, std::shared_ptr<UiSink> forwardTo)
    : m_logging(logging), m_forwardTo(std::move(forwardTo)) {}

void RecordingUi::showMessage(std::string_view text, bool log) {
  {
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(text);
    if (!text.empty()) m_shown.emplace_back(text);
  }
  journal.add("message:" + std::string(text));
  if (m_forwardTo) {
    m_forwardTo->showMessage(text, log);
  } else if (m_logging == Logging::AsProgram && log && !text.empty()) {
    gf_logLine(text);
  }
}

void RecordingUi::showError(std::string_view text) {
  {
    std::lock_guard lock(m_mutex);
    m_errors.emplace_back(text);
    if (!text.empty()) m_shown.emplace_back(text);
  }
  journal.add("error:" + std::string(text));
  if (m_forwardTo) {
    m_forwardTo->showError(text);
  } else if (m_logging == Logging::AsProgram) {
    gf_logLine("Error " + std::string(text));
  }
}

void RecordingUi::clearMessage() {
  if (m_forwardTo) m_forwardTo->clearMessage();
}

void RecordingUi::requestRepaint(UiArea area) {
  {
    std::lock_guard lock(m_mutex);
    ++m_repaints.at(static_cast<std::size_t>(area));
  }
  if (m_forwardTo) m_forwardTo->requestRepaint(area);
}

std::vector<std::string> RecordingUi::messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<std::string> RecordingUi::errors() const {
  std::lock_guard lock(m_mutex);
  return m_errors;
}

std::vector<std::string> RecordingUi::shown() const {
  std::lock_guard lock(m_mutex);
  return m_shown;
}

int RecordingUi::messageCount(std::string_view text) const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), text));
}

int RecordingUi::repaintCount(UiArea area) const {
  std::lock_guard lock(m_mutex);
  return m_repaints.at(static_cast<std::size_t>(area));
}

void RecordingUi::clear() {
  {
    std::lock_guard lock(m_mutex);
    m_repaints.fill(0);
    m_messages.clear();
    m_errors.clear();
    m_shown.clear();
  }
  journal.clear();
}

}  // namespace kvt::test
