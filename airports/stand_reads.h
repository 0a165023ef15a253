#pragma once
// The options of many stands read ahead of the thread that puts the stands together: what the
// readers would log, and the half hours they leave for later, are kept per stand in reading order,
// for that thread to replay when it takes each stand (a learned file is read whole before its
// entries are merged, and its lines still come in merge order).
//
// Threads: any one thread per document; the reads touch only the document and the data base (which
// is filled once, before any reader runs).
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"

namespace kvt {

// The options of one stand as the reader leaves them.
struct StandRead {
  StandOptions options;             // ordinals from 1
  std::vector<DeferredStep> steps;  // for gf_replayReadSteps
};

// The options of every node as flags says, with one registration memo for them all (the memo and
// deferred list of flags are not used: every stand has its own steps).
std::vector<StandRead> gf_readStandOptions(const std::vector<pugi::xml_node>& nodes, const OptionReading& flags);

// On the assembling thread: the log lines of the read, and the half hours it left for later.
void gf_replayReadSteps(StandRead& read);

}  // namespace kvt
