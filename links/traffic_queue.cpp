/*
 * Keeps the reports and their enabled flag under one mutex, so a report is either appended before
 * a disable or refused after it. Disabling leaves queued reports in place.
 */
#include "links/traffic_queue.h"

namespace kvt {

std::mutex g_trafficQueueMutex;
std::deque<TrafficReport> g_trafficQueue;
std::atomic<bool> g_trafficQueueEnabled{false};
std::atomic<std::int32_t> g_aiTickCount{0};
std::atomic<std::uint64_t> g_trafficQueueOverflow{0};

void gf_setTrafficQueueEnabled(bool enabled) {
  const std::lock_guard lock(g_trafficQueueMutex);
  g_trafficQueueEnabled = enabled;
}

bool gf_queueTrafficReport(TrafficReport&& report) {
  report.sampleFlag = 0;
  const std::lock_guard lock(g_trafficQueueMutex);
  if (!g_trafficQueueEnabled) {
    return false;
  }
  // A report queued at tick 500 falls due at tick 3500.
  report.dueTick = g_aiTickCount.load() + kTrafficDelayTicks;
  if (g_trafficQueue.size() >= kMaxTrafficQueue) {
    g_trafficQueue.pop_front();
    ++g_trafficQueueOverflow;
  }
  g_trafficQueue.push_back(std::move(report));
  return true;
}

}  // namespace kvt
