#pragma once
// Random choices. Each thread draws from its own mt19937 engine, seeded from the system's
// random device on first use (tests seed it with gf_seedThreadRandom). The setting "RANDOM"
// switches index and shuffle off, so runs can be repeated.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kvt {

// The calling thread's engine: one per thread, created on the thread's first use, so no lock.
extern thread_local std::mt19937 g_random;
// The same engine (for callers that prefer a function).
std::mt19937& gf_threadRandom();
// Reseeds the calling thread's engine (tests, repeatable runs).
void gf_seedThreadRandom(std::uint32_t seed);
// From now on every thread's engine is created with this seed instead of one from the random
// device (tests whose draws happen on threads they start); the calling thread is reseeded too.
void gf_setFixedRandomSeed(std::uint32_t seed);
// Back to seeds from the random device for engines created from now on.
void gf_clearFixedRandomSeed();

// 0 when "RANDOM" is off or n < 2 (no draw); else the next engine output modulo n.
std::int64_t gf_randomIndex(std::int64_t n);
// Uniform shuffle driven by the engine; nothing when "RANDOM" is off or fewer than 2 entries.
void gf_shuffle(std::vector<std::string>& items);
// a varied by b percent with a random sign (always draws once): a +- a*b/100 when b > 0, else a.
double gf_randomVariation(double a, double b);

}  // namespace kvt
