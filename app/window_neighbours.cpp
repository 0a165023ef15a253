// Stand-ins for the values of the AI traffic engine and the main loop that the status window
// shows or sets, in their start state.
#include "app/window_neighbours.h"

namespace kvt {

std::atomic<bool> g_plannerBusy{false};
std::atomic<int> g_maxLiveApplied{-1};
std::atomic<std::int64_t> g_seconds{0};

}  // namespace kvt
