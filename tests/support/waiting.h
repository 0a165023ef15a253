#pragma once
// Bounded real-time waits for what another thread or process does: the tests assert that it happens,
// never how fast.
#include <chrono>
#include <thread>

namespace kvt::test {

// Bound for waits that must end.
inline constexpr std::chrono::seconds kEndBound{10};
// Poll step: short enough not to slow a test down, long enough not to spin.
inline constexpr std::chrono::milliseconds kPollStep{2};

// Polls until the condition holds; false when it did not within the limit.
template <typename Condition>
bool gf_eventually(Condition condition, std::chrono::milliseconds limit = kEndBound) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

}  // namespace kvt::test
