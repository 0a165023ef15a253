#pragma once
// The message line's recorder of the tests: a UiSink that records every text the program gave the
// message line, from any thread (the line itself, core/message_line.h, logs them and applies its rules),
// and counts the repaints asked for, per area. It can hand everything on to another sink (the status
// window's own) and only watch.
//
// Thread ownership: every member may be called from any thread; the records are guarded.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui_seam.h"
#include "tests/support/journal.h"

namespace kvt::test {

class RecordingUi : public UiSink {
 public:
  explicit RecordingUi(std::shared_ptr<UiSink> forwardTo = nullptr);

  void requestRepaint(UiArea area) override;
  void lineTextGiven(LineText kind, std::string_view text) override;

  // Every gf_showMessage text (empty ones too), in order; also one a showing error kept off the line.
  std::vector<std::string> messages() const;
  // Every gf_showError text, in order.
  std::vector<std::string> errors() const;
  // The non-empty texts of both, in the order they were shown.
  std::vector<std::string> shown() const;
  // How often exactly this text was shown as a message.
  int messageCount(std::string_view text) const;
  // How often the area's repaint was asked for.
  int repaintCount(UiArea area) const;
  void clear();

  // "message:{}" and "error:{}" per text, in order; tests may add entries of their own.
  Journal journal;

 private:
  const std::shared_ptr<UiSink> m_forwardTo;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;  // guarded by m_mutex
  std::vector<std::string> m_errors;    // guarded by m_mutex
  std::vector<std::string> m_shown;     // guarded by m_mutex
  // One count per UiArea (Message is the last); guarded by m_mutex.
  std::array<int, static_cast<std::size_t>(UiArea::Message) + 1> m_repaints{};
};

}  // namespace kvt::test
