// The cost of one frame's position traffic: the engine's hand-over of a tick's blocks and the
// SimConnect thread writing them to the simulated simulator, for a busy sky of AI objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "links/sim_definitions.h"
#include "links/sim_handle.h"
#include "links/sim_link_state.h"
#include "links/sim_queues.h"
#include "platform/simconnect/sim_world.h"

namespace {

using namespace kvt;

// A simulator holding `count` AI objects, connected and registered as the SimConnect thread would be.
struct Sky {
  explicit Sky(int count) {
    gf_installSimWorld(&world);
    world.start();
    for (int i = 0; i < count; ++i) ids.push_back(world.addForeignAircraft("AI", 52.3, 4.7, 1000.0, false));
    SimConnect_Open(&handle, "Kestrove", nullptr, 0, nullptr, 0);
    gf_defineSimData(handle);
    std::lock_guard lock(g_simQueueMutex);
    g_simConnect = handle;
    g_userObjectId.store(ObjectId{SimWorld::kUserObjectId});
  }
  ~Sky() {
    {
      std::lock_guard lock(g_simQueueMutex);
      g_simConnect = nullptr;
    }
    SimConnect_Close(handle);
    gf_installSimWorld(nullptr);
  }
  SimWorld world;
  ScHandle handle = nullptr;
  std::vector<std::uint32_t> ids;
};

void BM_HandOverAndWritePositions(benchmark::State& state) {
  Sky sky(static_cast<int>(state.range(0)));
  gf_reserveSimQueues();
  double step = 0.0;
  for (auto _ : state) {
    step += 1e-6;
    for (std::uint32_t id : sky.ids) {
      g_positionBuffers[0].push_back(
          PositionUpdate{{52.3 + step, 4.7, 0.0, 0.0, 1.0, 1000.0, 0.0, 250.0}, ObjectId{id}});
    }
    gf_handOverPositions();
    gf_flushSimQueues();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HandOverAndWritePositions)->Arg(50)->Arg(200)->Arg(500);

void BM_HandOverOnly(benchmark::State& state) {
  gf_reserveSimQueues();
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      g_positionBuffers[0].push_back(PositionUpdate{{52.3, 4.7, 0.0, 0.0, 1.0, 1000.0, 0.0, 250.0},
                                                    ObjectId{static_cast<std::uint32_t>(100 + i)}});
    }
    gf_handOverPositions();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HandOverOnly)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
