#pragma once
// The message line of the tests: a UiSink that records every text shown, from any thread. It can log
// what it is shown as the program's default sink does (messages with the log flag, errors as
// "Error {}"), or hand everything on to another sink (the status window's own) and only watch. It
// counts the repaints asked for, per area.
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
  enum class Logging { None, AsProgram };

  explicit RecordingUi(Logging logging = Logging::None, std::shared_ptr<UiSink> forwardTo = nullptr);

  void showMessage(std::string_view text, bool log) override;
  void showError(std::string_view text) override;
  void clearMessage() override;
  void requestRepaint(UiArea area) override;

  // Every showMessage text (empty ones too), in order.
  std::vector<std::string> messages() const;
  // Every showError text, in order.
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
  const Logging m_logging;
  const std::shared_ptr<UiSink> m_forwardTo;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;  // guarded by m_mutex
  std::vector<std::string> m_errors;    // guarded by m_mutex
  std::vector<std::string> m_shown;     // guarded by m_mutex
  std::array<int, 4> m_repaints{};      // per UiArea; guarded by m_mutex
};

}  // namespace kvt::test
