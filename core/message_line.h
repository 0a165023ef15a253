#pragma once
// The status window's message line: one message that expires after 25 seconds of running flight, or
// one sticky error that stays until its owner clears it. The rest of the program writes it through
// gf_showMessage, gf_showError and gf_clearMessage (core/ui_seam.h); the window takes a copy of both
// texts when it paints (gf_messageLine) and is only asked for the Message area's repaint. The line
// logs its texts itself, and headless echoes them on the terminal.
//
// Threads: any thread. One mutex guards the texts and the stamp; it is taken before the log mutex (a
// text is logged and echoed while it is held) and never while the log mutex is held. The installed
// sink is told of a text, and the repaint asked for, only after it is let go.
#include <atomic>
#include <string>
#include <string_view>

namespace kvt {

// Seconds of running flight after which a message clears itself.
inline constexpr int kMessageLifetimeSeconds = 25;

// Seconds of running flight, counted by the per-second step (gf_countMessageSecond).
extern std::atomic<int> g_messageClock;

struct MessageLine {
  std::string message;
  std::string error;
};
// A copy of both texts, taken under the line's guard.
MessageLine gf_messageLine();

// One second of running flight: counts it and clears a message that has been shown for 25 seconds.
void gf_countMessageSecond();

// Empties the sticky error (a newly typed install path, the parking renewal, the restart).
void gf_clearError();

// Empties both texts, the stamp and the clock (the restart).
void gf_resetMessageLine();

// With no window on a screen (headless) the terminal is where the user reads the message line: once
// on, every text that reaches the line is printed as one line as well, a message to standard
// output and an error ("Error {}") to standard error, control characters shown as '?'. Set by the
// entry once the window exists; off by default.
void gf_echoMessageLineToTerminal(bool on);
// Whether the terminal is where the message line is read (headless).
bool gf_messageLineOnTerminal();
// Shows a message, and headless prints it also while an error holds the line (which keeps the error
// shown): for a message the user at the terminal must see, as that the program is closing.
void gf_showMessageOrSayIt(std::string_view text, bool log);

}  // namespace kvt
