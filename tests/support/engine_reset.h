#pragma once
// The engine's aircraft lists, queues and static-parking plan back at their state before a run:
// no live or static aircraft, nothing planned, queued or awaiting an answer, no fit known. For the
// SetUp and TearDown of tests that drive the engine's pieces by hand; no run may be running then.
namespace kvt::test {

void gf_clearEngineLists();

}  // namespace kvt::test
