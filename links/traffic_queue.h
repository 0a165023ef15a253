#pragma once
// The traffic queue between the traffic reader thread (appends) and the main-loop thread (the AI
// engine's tick takes reports from the front). Lock order: a holder of g_trafficQueueMutex may take
// the SimConnect mutex, never the reverse.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "links/traffic_report.h"

namespace kvt {

// Reports are replayed this many AI ticks (10 ms) after they were received.
inline constexpr std::int32_t kTrafficDelayTicks = 3000;
// The most reports kept waiting: a second of the busiest regions' lines (about 20 000), while the engine
// works a burst off over a few ticks (it takes every waiting report within its budget of the tick). A
// fuller queue drops its oldest report, so a flood of lines cannot grow it without bound or make every
// report ever later; g_trafficQueueOverflow counts each drop.
inline constexpr std::size_t kMaxTrafficQueue = 20000;

extern std::mutex g_trafficQueueMutex;
extern std::deque<TrafficReport> g_trafficQueue;  // guarded by g_trafficQueueMutex
extern std::atomic<bool> g_trafficQueueEnabled;   // written under g_trafficQueueMutex
// The AI engine's tick counter; the engine stores it every tick, the reader reads it for dueTick.
extern std::atomic<std::int32_t> g_aiTickCount;
// Reports dropped because the queue was full.
extern std::atomic<std::uint64_t> g_trafficQueueOverflow;

void gf_setTrafficQueueEnabled(bool enabled);

// Sets the report's dueTick and moves it to the back of the queue while the queue is enabled
// (dropping the oldest report when full). False when the queue is disabled and the report discarded.
bool gf_queueTrafficReport(TrafficReport&& report);

}  // namespace kvt
