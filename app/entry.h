#pragma once
// The process entry: single instance, log, window class, status window, start message and the
// message loop of the GUI thread.
#include <string>
#include <string_view>

#include "platform/window/winapi.h"

namespace kvt {

// Process entry; returns the exit code: 0 for an ordinary end, 1 when the run ended in a failure
// (a stop with SYSTEM ERROR, a failed stop, no data folder or log), -1 when another copy already
// runs. The command line is ignored.
int wWinMain(HINSTANCE instance, HINSTANCE previous, const char16_t* commandLine, int show);

// Loads the product name (string resource 101) and registers the status window's class under it;
// returns the name (class name and title).
std::u16string gf_registerStatusWindowClass(HINSTANCE instance);

// Registers the window class, creates the status window and the data folder, posts the start
// message and runs the message loop; returns the WM_QUIT code. While the loop runs, SIGINT and
// SIGTERM (blocked by the caller's process before any thread started) post WM_CLOSE to the main
// window, as its close button does.
int lf_runGui(HINSTANCE instance);

// The text formatted with the product word for both of its placeholders:
// "{} must be run from the {} folder!" reads "Kestrove must be run from the Kestrove folder!".
std::string lf_mustRunFromFolderText(std::string_view formatText);

}  // namespace kvt
