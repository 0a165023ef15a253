/*
 * Files each text under its kind and in one combined list, counts repaints per area, then passes
 * the call on to the other sink if there is one. The lists and counts share one mutex, held only
 * while they are touched, so the journal and the other sink are called without it. The getters
 * return copies taken under that mutex.
 */
#include "tests/support/recording_ui.h"

#include <algorithm>

namespace kvt::test {

RecordingUi::RecordingUi(std::shared_ptr<UiSink> forwardTo) : m_forwardTo(std::move(forwardTo)) {}

void RecordingUi::lineTextGiven(LineText kind, std::string_view text) {
  // A Clear leaves no record but is still forwarded.
  if (kind != LineText::Clear) {
    {
      std::lock_guard lock(m_mutex);
      (kind == LineText::Message ? m_messages : m_errors).emplace_back(text);
      if (!text.empty()) m_shown.emplace_back(text);
    }
    journal.add((kind == LineText::Message ? "message:" : "error:") + std::string(text));
  }
  if (m_forwardTo) m_forwardTo->lineTextGiven(kind, text);
}

void RecordingUi::requestRepaint(UiArea area) {
  {
    std::lock_guard lock(m_mutex);
    // at() throws for an area beyond the array instead of writing past it.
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
