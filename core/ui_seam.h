#pragma once
// The message line and repaint requests as the rest of the program sees them. The message line's
// texts and rules live in core/message_line.h; the status window paints from there and installs a
// sink that turns repaint requests into invalidations of its areas. Without a sink (before the window
// exists, and in tests without one) a repaint request does nothing. Callable from any thread.
#include <memory>
#include <string>
#include <string_view>

namespace kvt {

// The window areas another thread may ask to be repainted.
enum class UiArea { Status, Controls, Airport, Message };

// What a text given to the message line was given as.
enum class LineText { Message, Error, Clear };

class UiSink {
 public:
  virtual ~UiSink() = default;
  // The area shows values that changed: the window invalidates it.
  virtual void requestRepaint(UiArea area) = 0;
  // Told once of every gf_showMessage, gf_showError and gf_clearMessage, on the calling thread, after
  // the line took the text (or kept it off: a message while an error shows, core/message_line.h) and
  // before its repaint is asked for. For a sink that records what the program showed; the window
  // paints from the line itself and ignores it.
  virtual void lineTextGiven(LineText /*kind*/, std::string_view /*text*/) {}
};

// Shows the text on the message line; with log set (and a non-empty text) it is logged too.
void gf_showMessage(std::string_view text, bool log);
// Shows a sticky error and logs "Error {}".
void gf_showError(std::string_view text);
// Empties the message line (an error stays).
void gf_clearMessage();
void gf_requestRepaint(UiArea area);
inline void gf_repaintStatus() { gf_requestRepaint(UiArea::Status); }
inline void gf_repaintControls() { gf_requestRepaint(UiArea::Controls); }
inline void gf_repaintAirport() { gf_requestRepaint(UiArea::Airport); }
inline void gf_repaintMessage() { gf_requestRepaint(UiArea::Message); }

// Tells the installed sink of a text given to the message line (core/message_line.cpp calls it).
void gf_tellLineTextGiven(LineText kind, std::string_view text);

// Installs the sink (shared so that a call in flight keeps it alive); nullptr removes it.
void gf_setUiSink(std::shared_ptr<UiSink> sink);

}  // namespace kvt
