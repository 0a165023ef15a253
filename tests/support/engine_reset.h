#pragma once
// The engine's aircraft lists, queues and static-parking plan back at their state before a run:
// no live or static aircraft, nothing planned, queued or awaiting an answer, no fit known. For the
// SetUp and TearDown of tests that drive the engine's pieces by hand; no run may be running then.
#include <vector>

#include "airports/park_position.h"

namespace kvt::test {

void gf_clearEngineLists();
// The stands, numbered and their overlaps marked as a load leaves them, become the park airport's.
void gf_standsAsLoaded(std::vector<ParkPosition> stands);
// The park airport's stands emptied, as the teardown leaves them.
void gf_clearStands();

}  // namespace kvt::test
