#pragma once
// The hand-over between the AI engine on the main-loop thread and the SimConnect thread: the
// position buffers and the one outbox of commands that the SimConnect thread sends on every
// simulator frame, and the results of the simulator's answers for the engine. The engine reaches
// all of it through SimLink (sim_link.h).
//
// On a frame the flush sends the handed-over positions, then the outbox's client events, then its
// creations, then its removals, each kind in the order it was posted.
//
// Locks: g_simQueueMutex guards the outbox, the read position buffer and every call on the handle
// made outside the SimConnect thread. g_simResultMutex guards the result queue. A
// thread holding g_simResultMutex (or the traffic-queue mutex) may take g_simQueueMutex, never
// the other way round: nothing here queues a result while holding g_simQueueMutex.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "links/sim_commands.h"
#include "links/sim_link_results.h"
#include "links/sim_records.h"
#include "links/sim_wire_blocks.h"

namespace kvt {

extern std::mutex g_simQueueMutex;
extern std::mutex g_simResultMutex;

// [0] is the engine's write buffer (main-loop thread only), [1] the read buffer that the frame
// flush sends (under g_simQueueMutex). gf_handOverPositions exchanges them.
extern std::array<std::vector<PositionUpdate>, 2> g_positionBuffers;
// Creations, removals and client events for the next frame, in the order they were posted (light
// sets are posted as their seven events). Under g_simQueueMutex.
extern std::vector<SimCommand> g_simOutbox;
extern std::vector<SentCreation> g_sentCreations;  // SimConnect thread only

extern std::atomic<int> g_simRequestErrors;
extern std::atomic<bool> g_simErrorStop;

// A sent creation without an answer is given up after this many frames (about a minute at 30
// frames per second: far beyond the few seconds a simulator takes to create an object).
inline constexpr std::uint64_t kSentCreationTimeoutFrames = 1800;
// Below this frame rate the engine drops a tick's positions instead of waiting for the lock.
inline constexpr float kWaitForHandOverAboveFps = 50.0f;

// Run step: room for 256 entries in the outbox and the buffers; clears the error stop.
void gf_reserveSimQueues();
// Restart: empties the outbox, the results and the sent creations, puts the buffers back in their roles and
// zeroes the request errors.
void gf_resetSimQueues();

// Posts one creation, removal, client event or light set to the outbox (any thread); other
// commands are not for the outbox and are ignored.
void gf_post(const SimCommand& command);
// The same, by their old names.
void gf_queueCreate(const AiCreateRequest& request);
void gf_queueRemove(ObjectId objectId);
void gf_queueClientEvent(ObjectId objectId, SimClientEvent event, std::uint32_t data);
void gf_setLights(ObjectId objectId, const LightSet& lights);

// Main loop, once per tick after filling g_positionBuffers[0]: hands the blocks to the flush and
// empties the buffer got back. With the lock busy at a frame rate of 50 or less the tick's blocks
// are dropped instead of waiting. Returns whether they were handed over.
bool gf_handOverPositions();

// SimConnect thread: releases a newly matched object from the simulator's control and freezes
// it, so that only the position blocks move it.
void gf_releaseAndFreeze(ObjectId objectId);
// SimConnect thread, on every frame event.
void gf_flushSimQueues();
// Records one failed request; from the third on the program shows it, sends nothing more and
// restarts after 10 seconds. Returns the new count.
int gf_simRequestError();

// Results for the engine.
void gf_queueSimResult(const SimResult& result);
std::vector<SimResult> gf_takeSimResults();
// The same into a buffer the caller keeps: its old content is dropped, and the two buffers swap
// their room, so a steady flow of results allocates nothing.
void gf_takeSimResults(std::vector<SimResult>& into);

// SimConnect thread: true (once) when a creation of that callsign was given up unanswered; its
// object, should it appear after all, is then removed.
bool gf_takeLostCreation(const std::string& callsign);

// The frames the flush has seen since the run began (SimConnect thread).
std::uint64_t gf_simFrameCount();

}  // namespace kvt
