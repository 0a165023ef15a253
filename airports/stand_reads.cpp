/*
 * Reads the options of many stands in one pass, parking log lines and hour texts as steps that a
 * later replay carries out stand by stand.
 */
#include "airports/stand_reads.h"

#include "core/day_slot.h"
#include "core/log.h"

namespace kvt {

std::vector<StandRead> gf_readStandOptions(const std::vector<pugi::xml_node>& nodes, const OptionReading& flags) {
  std::vector<StandRead> reads(nodes.size());
  OwnerMemo memo;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    OptionReading reading = flags;
    reading.owners = &memo;
    // The vector already has its final size, so this address stays valid.
    reading.deferred = &reads[i].steps;
    lf_readOptions(nodes[i], reads[i].options, 1, reading);
    reads[i].options.shrink_to_fit();
  }
  return reads;
}

void gf_replayReadSteps(StandRead& read) {
  for (const DeferredStep& step : read.steps) {
    if (step.hours != nullptr) read.options[step.option].slots = gf_hours2bitset(step.hours);
    else gf_logLine(step.line);
  }
  read.steps.clear();
}

}  // namespace kvt
