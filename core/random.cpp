// Per-thread random engine and the random choices.
#include "core/random.h"

#include <algorithm>
#include <atomic>

#include "core/settings_keys.h"

namespace kvt {

namespace {

// Gives each thread its own random engine and builds index, shuffle and variation on it, so draws
// need no lock. Threads share only the fixed-seed pair, read when an engine is created. RANDOM
// does not gate gf_randomVariation.
std::atomic<bool> g_fixedSeedOn{false};
std::atomic<std::uint32_t> g_fixedSeed{0};

std::uint32_t lf_initialSeed() { return g_fixedSeedOn.load() ? g_fixedSeed.load() : std::random_device{}(); }

}  // namespace

thread_local std::mt19937 g_random{lf_initialSeed()};

std::mt19937& gf_threadRandom() { return g_random; }

void gf_seedThreadRandom(std::uint32_t seed) { gf_threadRandom().seed(seed); }

void gf_setFixedRandomSeed(std::uint32_t seed) {
  g_fixedSeed.store(seed);
  // Set after the seed, so a thread that sees the flag on also finds the new seed.
  g_fixedSeedOn.store(true);
  gf_seedThreadRandom(seed);
}

void gf_clearFixedRandomSeed() { g_fixedSeedOn.store(false); }

std::int64_t gf_randomIndex(std::int64_t n) {
  if (!g_randomKey.value() || n < 2) return 0;
  return static_cast<std::int64_t>(gf_threadRandom()() % static_cast<std::uint64_t>(n));
}

void gf_shuffle(std::vector<std::string>& items) {
  if (!g_randomKey.value() || items.size() < 2) return;
  std::shuffle(items.begin(), items.end(), gf_threadRandom());
}

double gf_randomVariation(double a, double b) {
  // Drawn before b is tested, so the engine advances equally for any b; a = 200 with b = 10 gives
  // 220 or 180.
  std::uint32_t draw = static_cast<std::uint32_t>(gf_threadRandom()());
  if (!(b > 0.0)) return a;
  double sign = (draw % 2 == 0) ? 1.0 : -1.0;
  return a + sign * (a * b / 100.0);
}

}  // namespace kvt
