#pragma once
// The status window's sink: what the window must be told by the rest of the program, which is only
// which of its areas to repaint. The message line it paints is core/message_line.h.
//
// Threads: the sink may be called from any thread; it only invalidates (the paint runs on the
// window's thread).
#include <memory>

#include "core/ui_seam.h"

namespace kvt {

// The sink that turns repaint requests into invalidations of the status window's areas.
std::shared_ptr<UiSink> gf_makeStatusWindowSink();

}  // namespace kvt
