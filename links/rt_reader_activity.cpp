#include "links/rt_reader_activity.h"

#include <atomic>
#include <cstdint>

#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"

namespace kvt {

namespace {

// What the main loop saw of one reader at its last second (main-loop thread only).
struct ReaderActivity {
  std::int32_t lastCount = 0;
  int silentSeconds = 0;
};

ReaderActivity g_trafficActivity;
ReaderActivity g_weatherActivity;

void lf_follow(UdpReader& reader, ReaderActivity& seen, std::atomic<int>& indicator, int silenceSeconds) {
  const std::int32_t count = reader.datagramCount.load();
  if (count < seen.lastCount) {
    seen.lastCount = count;  // the count was reset: nothing new arrived
  }
  if (count != seen.lastCount) {
    seen.lastCount = count;
    seen.silentSeconds = 0;
    int noData = kReaderNoData;
    if (indicator.compare_exchange_strong(noData, kReaderReceiving)) {
      reader.receivingShown = true;
      gf_repaintStatus();
    }
    return;
  }
  ++seen.silentSeconds;
  if (silenceSeconds > 0 && seen.silentSeconds >= silenceSeconds) {
    int receiving = kReaderReceiving;
    if (indicator.compare_exchange_strong(receiving, kReaderNoData)) {
      reader.receivingShown = false;
      gf_repaintStatus();
    }
  }
}

}  // namespace

void gf_followReaderActivity() {
  if (!g_rtLinkUp.load()) {
    return;
  }
  // The weather comes seldom: only its arrival is followed here, its absence by the status step.
  lf_follow(g_weatherReader, g_weatherActivity, g_weatherState, 0);
  lf_follow(g_trafficReader, g_trafficActivity, g_trafficState, kTrafficSilenceSeconds);
}

}  // namespace kvt
