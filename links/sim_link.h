#pragma once
// The engine's one way to the simulator: commands go out through send, results come back through
// takeResults, and the positions of every tick through the position buffer and its hand-over. The
// engine sees neither the SimConnect handle nor its mutexes.
//
// Threads: send, the position buffer and takeResults belong to the main-loop thread; send is also
// safe from any other thread but the SimConnect thread. Queued commands leave on the SimConnect
// thread at the next simulator frame, in the order of sim_queues.h.
#include <vector>

#include "links/sim_commands.h"
#include "links/sim_link_results.h"
#include "links/sim_records.h"

namespace kvt {

// What became of one command.
enum class SimSent {
  Queued,   // in the outbox for the next frame
  Sent,     // the simulator took the call
  Refused,  // the call failed (logged, and for requests counted as a request error)
  NoLink,   // no connection, or the link stopped after errors: nothing was sent
};

class SimLink {
 public:
  SimSent send(const SimCommand& command);

  // The tick's write buffer of positions (main-loop thread only).
  std::vector<PositionUpdate>& positions();
  // Hands the buffer's blocks to the next frame and empties the buffer (gf_handOverPositions).
  bool handOverPositions();

  // The results since the last call, in order; into's old content is dropped.
  void takeResults(std::vector<SimResult>& into);
  // Puts a result back at the end, for a later call.
  void putBack(const SimResult& result);

  // Whether the link stopped sending after too many request errors.
  bool errorStopped() const;
};

SimLink& gf_simLink();

}  // namespace kvt
