/*
 * Owns the two receivers and connects them to the rest of the program: thread bodies run them, the
 * stop ends them, and the status step compares datagram counts to set their indicators. The counts
 * and flags are shared between threads as atomics.
 */
#include "links/rt_readers.h"

#include "core/ui_seam.h"
#include "links/rt_qnh.h"
#include "links/rt_state.h"

namespace kvt {

TrafficReader g_trafficReader;
WeatherReader g_weatherReader;

namespace {

UdpReaderSetup lf_setup(std::uint16_t port) {
  // Read once, so the flag and the host in the set-up agree even if the setting changes meanwhile.
  const bool onThisPc = g_rtOnThisPc.load();
  return UdpReaderSetup{port, onThisPc, onThisPc ? net::kLoopbackHost : net::kAnyHost};
}

void lf_updateOne(UdpReader& reader, std::atomic<int>& indicator) {
  const std::int32_t count = reader.datagramCount.load();
  // Compares with the previous status step: a count gone from 40 to 43 means receiving, 43 again
  // means no data.
  if (count == reader.datagramCountSeen.load()) {
    indicator = kReaderNoData;
    gf_repaintStatus();
    reader.receivingShown = false;
  } else if (!reader.receivingShown.load() || indicator.load() != kReaderReceiving) {
    reader.receivingShown = true;
    indicator = kReaderReceiving;
    gf_repaintStatus();
  }
  reader.datagramCountSeen = count;
}

}  // namespace

void gf_runTrafficReader(const UdpReaderSetup& setup) { g_trafficReader.run(setup, true); }

void gf_runQnhReader(const UdpReaderSetup& setup) { g_weatherReader.run(setup, false); }

void gf_trafficReaderThread(std::uint16_t port) { gf_runTrafficReader(lf_setup(port)); }

void gf_qnhReaderThread(std::uint16_t port) { gf_runQnhReader(lf_setup(port)); }

void gf_stopReaders() {
  g_weatherReader.requestStop();
  g_trafficReader.requestStop();
}

void gf_updateReaderStatus() {
  if (!g_rtLinkUp.load()) {
    return;
  }
  lf_updateOne(g_weatherReader, g_weatherState);
  lf_updateOne(g_trafficReader, g_trafficState);
}

void gf_resetLiveTraffic() {
  g_trafficReader.resetLastTimestamp();
  g_trafficReader.clearSeenCallsigns();
  g_trafficReader.clearStopWhenIdle();
  g_weatherReader.clearStopWhenIdle();
  // Count and seen count go to zero together, so the next status step finds a difference only if a
  // datagram has come since.
  g_weatherReader.datagramCount = 0;
  g_weatherReader.datagramCountSeen = 0;
  g_trafficReader.receivingShown = true;
  g_weatherReader.receivingShown = true;
  g_weatherReader.qnh = kStandardQnh;
}

}  // namespace kvt
