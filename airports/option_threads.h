#pragma once
// The options of many stands read by a few threads side by side, each with a registration memo of
// its own, and the work over many stands split the same way. What the readers would log, and the
// half hours they leave for later, are kept per stand in reading order, for the thread that puts
// the stands together to replay.
//
// Threads: called on one thread at a time per document; the helpers it starts read only the
// document and the data base (which is filled once, before any reader runs), and have ended when
// the call returns.
#include <cstddef>
#include <functional>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"

namespace kvt {

// The options of one stand as a reading thread leaves them.
struct StandRead {
  StandOptions options;             // ordinals from 1
  std::vector<DeferredStep> steps;  // for gf_replayReadSteps
};

// The threads worth starting for this many units of work when a thread pays for perThread of them
// (1: the calling thread alone).
std::size_t gf_threadsFor(std::size_t units, std::size_t perThread);
// The same for work over this many stands.
std::size_t gf_readThreadsFor(std::size_t stands);

// Runs work(from, to) over [0, count) split into threads ranges in order, the calling thread taking
// the first; a range whose thread cannot be started runs on the calling thread. The first
// exception of a range is thrown once every range has ended.
void gf_forRanges(std::size_t count, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& work);

// The options of every node, read with that many threads as flags says (its memo and deferred list
// are not used: each range has a memo of its own and every stand its own steps).
std::vector<StandRead> gf_readStandOptions(const std::vector<pugi::xml_node>& nodes, const OptionReading& flags,
                                           std::size_t threads);

// On the assembling thread: the log lines of the read, and the half hours it left for later.
void gf_replayReadSteps(StandRead& read);

}  // namespace kvt
