#pragma once
// The SimConnect thread: opens the connection to the simulator with one-second retries,
// registers the program's vocabulary, and then dispatches the simulator's messages every
// millisecond until a stop is requested, the simulator quits or a handler fails.
#include <chrono>
#include <functional>
#include <stop_token>

namespace kvt {

inline constexpr const char* kSimClientName = "Kestrove";
// Pause before the next try when the simulator cannot be opened, and between two dispatches.
inline constexpr std::chrono::milliseconds kSimOpenRetry{1000};
inline constexpr std::chrono::milliseconds kSimDispatchPeriod{1};

// The thread procedure. The run step calls gf_reserveSimQueues and starts it as a thread of the
// run, which owns and joins it; a stop requests a stop on its token.
void SimClient(std::stop_token stop);

// The pause between open attempts and between dispatches. Tests put the simulator's clock
// behind it; an empty function restores real sleeping.
using SimPause = std::function<void(std::chrono::milliseconds)>;
void gf_setSimPause(SimPause pause);

// Restart: resets the link's state after the thread has ended (the announced ids, the sent
// creations and the queues, the flags, the texts, the user aircraft).
void gf_resetSimLink();

}  // namespace kvt
