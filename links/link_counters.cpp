/*
 * Gathers the atomics of the two readers and the traffic queue into one plain struct and logs it
 * as a line when it differs from the last one logged. Each counter is loaded by itself, so a
 * snapshot can mix values of slightly different moments.
 */
#include "links/link_counters.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_repeats.h"
#include "links/rt_readers.h"
#include "links/traffic_queue.h"

namespace kvt {

namespace {
// Starts at all zeros, so a run that drops nothing logs no counter line.
LinkCounters g_lastLogged;  // main-loop thread only
}  // namespace

LinkCounters gf_linkCounters() {
  LinkCounters c;
  c.linesDropped = g_trafficReader.linesDropped.load();
  c.lineErrors = g_trafficReader.lineErrors.load();
  c.foreignDatagrams = g_trafficReader.foreignDatagrams.load() + g_weatherReader.foreignDatagrams.load();
  c.queueOverflow = g_trafficQueueOverflow.load();
  return c;
}

std::string gf_linkCountersLine(const LinkCounters& c) {
  return fmt::format("traffic lines dropped {}, line errors {}, foreign datagrams {}, queue overflow {}",
                     c.linesDropped, c.lineErrors, c.foreignDatagrams, c.queueOverflow);
}

void gf_logLinkCounters() {
  const LinkCounters now = gf_linkCounters();
  if (!(now == g_lastLogged)) {
    gf_logLine(gf_linkCountersLine(now));
    g_lastLogged = now;
  }
  // Outside the condition, so it runs even when the four counters stand still.
  gf_logRepeatSummaries();
}

}  // namespace kvt
