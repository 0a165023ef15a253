// The X11 side of the window layer: shows top-level surfaces in X windows and turns X events into
// window messages. Only the GUI thread calls into Xlib; other threads only wake it (gf_wake).
#pragma once

#include "platform/window/layer_state.h"

#include <cstdint>
#include <string>

namespace kvt::winlayer::x11 {

// GUI thread. Opens the display (empty name: DISPLAY); false when it cannot be reached.
bool gf_open(const std::string& displayName);
void gf_close();
// The size of the display's default screen; false when no display is open.
bool gf_screenSize(int& width, int& height);

// GUI thread: the X window of a top-level window.
void gf_createNative(Id top, const RECT& outer, int clientWidth, int clientHeight, const std::u16string& title);
void gf_destroyNative(Id top);
void gf_showNative(Id top, bool visible);
// Copies the `dirty` part (client coordinates) of the surface to the X window.
void gf_present(Id top, const Surface& surface, const RECT& dirty);
// Carries out geometry, topmost and title changes that other threads asked for.
void gf_applyPending();
// Translates every waiting X event into messages; never blocks.
void gf_drainEvents();
// Blocks until an X event arrives or gf_wake is called.
void gf_waitForEvents();

// Any thread: makes gf_waitForEvents return.
void gf_wake();

// Any thread: how many protocol errors on the layer's connection were logged and passed over.
std::uint64_t gf_protocolErrors();

// The X window id of a top-level window, 0 when it has none.
unsigned long gf_nativeWindow(Id top);

}  // namespace kvt::winlayer::x11
