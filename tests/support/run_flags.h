#pragma once
// The run's shared stop flags back at their state before any stop: no stop under way, not closed by
// the user, not restarting, no exit reason; and every repeated log line re-armed, so the test sees the
// first line of each kind written. For a test's SetUp and TearDown; no thread of a run may be running
// then.
namespace kvt::test {

void gf_resetRunFlags();

}  // namespace kvt::test
