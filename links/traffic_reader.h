#pragma once
// The traffic receiver: parses every traffic datagram into a TrafficReport for the traffic queue.
// Its filter inputs are written by the main-loop thread and read by the reader thread as one
// snapshot under a small mutex; the collected callsigns are shared the same way.
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo.h"
#include "links/traffic_line.h"
#include "links/udp_reader.h"

namespace kvt {

// Room reserved for the fields of one line.
inline constexpr std::size_t kTrafficFieldRoom = 64;
// Most callsigns collected between two takes: far more flights than any range holds (a busy region
// has a few hundred), so only a flood of made-up callsigns meets it; further ones are left out.
inline constexpr std::size_t kMaxSeenCallsigns = 10000;

class TrafficReader : public UdpReader {
 public:
  TrafficReader();

  void processDatagram() override;
  void readerStopped() override;
  // Parses the fields of the current line and queues the report; no error escapes.
  void processLine();

  // Main-loop thread: the inputs of the filters.
  void setUserPosition(const GeoPoint& position);
  void setReferenceElevation(std::optional<double> elevationFt);
  void setParkAirport(bool set, const GeoPoint& position, double altitudeFt);
  // Whether the park airport's stands are loaded (the high-airborne filter acts only then).
  void setParkingActive(bool parkingActive);
  void setAutoRangeAt10(bool autoRangeAt10);
  TrafficFilter filter() const;

  // Callsign collecting, switched by the main loop and the AI engine.
  std::atomic<bool> collectCallsigns{false};
  std::set<std::string> takeSeenCallsigns();
  void clearSeenCallsigns();

  // The timestamp of the newest line with a valid one (the traffic clock's input).
  double lastTimestamp() const;
  void resetLastTimestamp();

  // Lines handled by the parser, per outcome (reader thread writes; any thread reads).
  std::atomic<std::uint64_t> reportsQueued{0};
  std::atomic<std::uint64_t> linesDropped{0};
  std::atomic<std::uint64_t> lineErrors{0};

  // Handles one datagram text as if it had been received (the reader thread's own path).
  void handleText(std::string_view text);

 private:
  mutable std::mutex m_filterMutex;
  TrafficFilter m_filter;  // guarded by m_filterMutex
  std::mutex m_callsignMutex;
  std::set<std::string> m_seenCallsigns;   // guarded by m_callsignMutex
  std::vector<std::string_view> m_fields;  // reader thread
};

}  // namespace kvt
