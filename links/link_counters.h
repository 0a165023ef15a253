#pragma once
// The counters of what the RealTraffic receivers and the traffic queue could not use, written to the
// log by the main loop's per-minute step.
#include <cstdint>
#include <string>

namespace kvt {

struct LinkCounters {
  std::uint64_t linesDropped = 0;      // traffic lines the filters did not want
  std::uint64_t lineErrors = 0;        // traffic lines with a field error
  std::uint64_t foreignDatagrams = 0;  // datagrams of both receivers from senders outside the local network
  std::uint64_t queueOverflow = 0;     // reports dropped because the traffic queue was full
  bool operator==(const LinkCounters&) const = default;
};

// The counters as they stand (any thread).
LinkCounters gf_linkCounters();
// "traffic lines dropped {}, line errors {}, foreign datagrams {}, queue overflow {}".
std::string gf_linkCountersLine(const LinkCounters& counters);

// Main-loop thread, once a minute: logs the counters when they changed since the last time they were
// logged, and the summaries of repeated lines from the network (gf_logRepeatSummaries).
void gf_logLinkCounters();

}  // namespace kvt
