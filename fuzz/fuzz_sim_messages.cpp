// The simulator's messages through the link's own dispatch: the SimConnect thread's procedure opens a
// connection to the simulated simulator, registers, and is handed the input's messages with the next
// frame. The input is a run of messages, each a 16-bit little-endian byte count and that many bytes
// (a whole message, head included, whose size field may claim anything); the dispatch delivers the
// bytes given (rounded up to whole 8-byte words of zeros), so a size field that lies is read as the
// program must read it: within what was delivered.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stop_token>
#include <vector>

#include "core/log_repeats.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "links/sim_connection.h"
#include "links/sim_link_state.h"
#include "links/sim_queues.h"
#include "platform/simconnect/sim_world.h"

namespace {

// Frames dispatched after the one that carries the input: the replies the messages ask for come back.
constexpr int kFramesAfterInput = 3;

// One input's run; the pause below is its script (the dispatch thread is the fuzzer's own).
struct Run {
  kvt::SimWorld* world = nullptr;
  std::vector<std::vector<std::uint64_t>> messages;
  std::stop_source stop;
  int frames = 0;
};
Run* g_run = nullptr;

void lf_pause(std::chrono::milliseconds duration) {
  if (duration == kvt::kSimOpenRetry) {  // not open: nothing to feed
    g_run->stop.request_stop();
    return;
  }
  g_run->world->advanceFrames(1);
  if (++g_run->frames == 1) {
    for (std::vector<std::uint64_t>& m : g_run->messages) g_run->world->injectMessage(std::move(m));
  }
  if (g_run->frames > kFramesAfterInput) g_run->stop.request_stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool setUp = [] {
    kvt::g_msfs2020.assign(true);  // the simulated simulator's generation
    kvt::gf_setSimPause(&lf_pause);
    return true;
  }();
  (void)setUp;
  Run run;
  while (size >= 2) {
    const std::size_t count = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    std::vector<std::uint64_t> message((count + 7) / 8, 0);
    if (count > 0) std::memcpy(message.data(), data + 2, count);
    if (!message.empty()) run.messages.push_back(std::move(message));
    data += 2 + count;
    size -= 2 + count;
  }
  kvt::SimWorld world;
  run.world = &world;
  g_run = &run;
  kvt::gf_installSimWorld(&world);
  kvt::g_stopping.store(false);
  kvt::g_exitReason.store(kvt::ExitReason::NotYetSet);
  kvt::gf_resetRepeatedLines();
  kvt::gf_resetSimLink();
  kvt::gf_reserveSimQueues();
  world.start();
  kvt::SimClient(run.stop.get_token());
  (void)kvt::gf_takeSimResults();
  kvt::gf_installSimWorld(nullptr);
  kvt::gf_resetSimLink();
  g_run = nullptr;
  return 0;
}
