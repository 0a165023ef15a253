/*
 * Turns each datagram into at most one queued report: vehicle lines are left out first, the rest
 * is split, parsed against a copy of the filter and counted by outcome. The split fields are views
 * into the receive buffer, so parsing must finish before the next receive overwrites it. The
 * setters change the filter under its own mutex, which is released before parsing starts, so a
 * long parse does not hold them up.
 */
#include "links/traffic_reader.h"

#include <fmt/format.h>

#include <utility>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/rt_state.h"
#include "links/rt_text.h"
#include "links/traffic_queue.h"

namespace kvt {

TrafficReader::TrafficReader() : UdpReader("Traffic Reader") { m_fields.reserve(kTrafficFieldRoom); }

void TrafficReader::processDatagram() { handleText(datagram); }

void TrafficReader::handleText(std::string_view text) {
  if (gf_isVehicleLine(text)) {
    return;
  }
  gf_splitTrafficFields(text, m_fields);
  processLine();
}

void TrafficReader::processLine() {
  try {
    TrafficFilter snapshot = filter();
    // The range comes from a shared atomic, not from a setter, so it is put into the copy here for
    // each line.
    snapshot.lateralRangeNm = g_lateralRangeNm.load();
    const double clockBefore = g_lastTrafficTimestamp.load();
    double timestamp = clockBefore;
    const bool collect = collectCallsigns.load();
    std::string_view collected;
    TrafficReport report;
    const LineResult result = gf_parseTrafficLine(m_fields, snapshot, static_cast<double>(gf_nowSeconds()), timestamp,
                                                  collect ? &collected : nullptr, report);
    // The outcome plays no part here: a dropped line with a valid time still moves the clock.
    if (timestamp != clockBefore) {
      g_lastTrafficTimestamp = timestamp;  // only a valid timestamp moves the traffic clock
    }
    // The set makes its own string of the view, which would not outlive the buffer, and folds
    // repeats into one entry.
    if (!collected.empty()) {
      const std::lock_guard lock(m_callsignMutex);
      if (m_seenCallsigns.size() < kMaxSeenCallsigns) {
        m_seenCallsigns.emplace(collected);
      }
    }
    switch (result.outcome) {
      case LineOutcome::Report:
        // A report refused by a disabled queue raises none of the three counters.
        if (gf_queueTrafficReport(std::move(report))) {
          ++reportsQueued;
        }
        break;
      case LineOutcome::Dropped: ++linesDropped; break;
      case LineOutcome::FieldError: ++lineErrors; break;
    }
  } catch (const std::exception& e) {
    // An error costs one line only; let through, it would end the receive loop and with it the
    // reader.
    gf_logLine(fmt::format("exception in processLine: {}", gf_quoted(e.what())));
  }
}

void TrafficReader::readerStopped() {
  g_trafficState = kReaderNotRunning;
  gf_repaintStatus();
  gf_logLine("Traffic Reader has stopped");
}

void TrafficReader::setUserPosition(const GeoPoint& position) {
  const std::lock_guard lock(m_filterMutex);
  m_filter.userLatitude = position.lat;
  m_filter.userLongitude = position.lon;
}

void TrafficReader::setReferenceElevation(std::optional<double> elevationFt) {
  const std::lock_guard lock(m_filterMutex);
  m_filter.referenceElevation = elevationFt;
}

void TrafficReader::setParkAirport(bool set, const GeoPoint& position, double altitudeFt) {
  const std::lock_guard lock(m_filterMutex);
  m_filter.parkAirportSet = set;
  m_filter.parkAirportLatitude = position.lat;
  m_filter.parkAirportLongitude = position.lon;
  m_filter.parkAirportAltitude = altitudeFt;
}

void TrafficReader::setParkingActive(bool parkingActive) {
  const std::lock_guard lock(m_filterMutex);
  m_filter.parkingActive = parkingActive;
}

void TrafficReader::setAutoRangeAt10(bool autoRangeAt10) {
  const std::lock_guard lock(m_filterMutex);
  m_filter.autoRangeAt10 = autoRangeAt10;
}

TrafficFilter TrafficReader::filter() const {
  const std::lock_guard lock(m_filterMutex);
  return m_filter;
}

std::set<std::string> TrafficReader::takeSeenCallsigns() {
  const std::lock_guard lock(m_callsignMutex);
  // Taking and emptying are one step under the lock, so a callsign arriving meanwhile lands in the
  // next set and is not lost.
  return std::exchange(m_seenCallsigns, {});
}

void TrafficReader::clearSeenCallsigns() {
  const std::lock_guard lock(m_callsignMutex);
  m_seenCallsigns.clear();
}

double TrafficReader::lastTimestamp() const { return g_lastTrafficTimestamp.load(); }

void TrafficReader::resetLastTimestamp() { g_lastTrafficTimestamp = 0.0; }

}  // namespace kvt
