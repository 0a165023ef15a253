// One traffic datagram through the traffic reader's own path (vehicle test, field split, parse with
// the filters, queueing), with the user and the park airport at the position of the seed lines.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "fuzz/fuzz_support.h"
#include "links/traffic_queue.h"
#include "links/traffic_reader.h"

namespace {

// Amsterdam: the seed lines lie around it, so mutations reach the parts past the range filter.
constexpr double kUserLat = 52.3086;
constexpr double kUserLon = 4.7639;

kvt::TrafficReader& lf_reader() {
  static kvt::TrafficReader* reader = [] {
    auto* r = new kvt::TrafficReader();
    r->setUserPosition({kUserLat, kUserLon});
    r->setParkAirport(true, {kUserLat, kUserLon}, -11.0);
    r->setReferenceElevation(-11.0);
    kvt::gf_setTrafficQueueEnabled(true);
    return r;
  }();
  return *reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvt::TrafficReader& reader = lf_reader();
  // The first byte picks the filter variant, so both collecting and the range settings are reached.
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  reader.collectCallsigns = (mode & 1) != 0;
  reader.setAutoRangeAt10((mode & 2) != 0);
  reader.setParkingActive((mode & 4) != 0);
  reader.handleText(kvt::fuzz::gf_text(data, size));
  reader.clearSeenCallsigns();
  const std::lock_guard lock(kvt::g_trafficQueueMutex);
  kvt::g_trafficQueue.clear();
  return 0;
}
