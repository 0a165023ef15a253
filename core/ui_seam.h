#pragma once
// The message line and repaint requests as the rest of the program sees them. The status
// window installs a sink that stores the texts and invalidates its areas; until then (and in
// tests without a window) a message is only logged when asked. Callable from any thread.
#include <memory>
#include <string>
#include <string_view>

namespace kvt {

// The window areas another thread may ask to be repainted.
enum class UiArea { Status, Controls, Airport, Message };

class UiSink {
 public:
  virtual ~UiSink() = default;
  // The behaviour the window owns: a message does not replace a showing error; an error
  // is sticky; logging is the sink's job (log flag set and text not empty -> the log).
  virtual void showMessage(std::string_view text, bool log) = 0;
  virtual void showError(std::string_view text) = 0;
  virtual void clearMessage() = 0;
  virtual void requestRepaint(UiArea area) = 0;
};

// Shows the text on the message line; with log set (and a non-empty text) it is logged too.
void gf_showMessage(std::string_view text, bool log);
// Shows a sticky error; the default sink logs "Error {}".
void gf_showError(std::string_view text);
// Empties the message line (an error stays).
void gf_clearMessage();
void gf_requestRepaint(UiArea area);
inline void gf_repaintStatus() { gf_requestRepaint(UiArea::Status); }
inline void gf_repaintControls() { gf_requestRepaint(UiArea::Controls); }
inline void gf_repaintAirport() { gf_requestRepaint(UiArea::Airport); }
inline void gf_repaintMessage() { gf_requestRepaint(UiArea::Message); }

// Installs the sink (shared so that a call in flight keeps it alive); nullptr restores the
// default (log only).
void gf_setUiSink(std::shared_ptr<UiSink> sink);

}  // namespace kvt
