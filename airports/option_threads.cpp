#include "airports/option_threads.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "core/day_slot.h"
#include "core/log.h"

namespace kvt {

namespace {

// Fewer stands than this per thread are not worth a thread of their own.
constexpr std::size_t kStandsPerReadThread = 256;
// The load runs beside the simulator: a few threads bring most of the gain.
constexpr std::size_t kMaxReadThreads = 4;

}  // namespace

std::size_t gf_threadsFor(std::size_t units, std::size_t perThread) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({kMaxReadThreads, cores, units / std::max<std::size_t>(1, perThread)}));
}

std::size_t gf_readThreadsFor(std::size_t stands) { return gf_threadsFor(stands, kStandsPerReadThread); }

void gf_forRanges(std::size_t count, std::size_t threads, const std::function<void(std::size_t, std::size_t)>& work) {
  threads = std::max<std::size_t>(1, threads);
  std::vector<std::exception_ptr> errors(threads);
  const auto run = [&](std::size_t t, std::size_t from, std::size_t to) {
    try {
      work(from, to);
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);  // a thread that starts is always held, so that it is joined
  // Range t is [first(t), first(t + 1)).
  const auto first = [&](std::size_t t) { return count * t / threads; };
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run, t, first(t), first(t + 1));
    } catch (const std::system_error&) {
      run(t, first(t), first(t + 1));  // no thread to be had: run it here
    }
  }
  run(0, 0, first(1));
  for (std::thread& thread : pool) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

std::vector<StandRead> gf_readStandOptions(const std::vector<pugi::xml_node>& nodes, const OptionReading& flags,
                                           std::size_t threads) {
  std::vector<StandRead> reads(nodes.size());
  gf_forRanges(nodes.size(), threads, [&](std::size_t from, std::size_t to) {
    OwnerMemo memo;
    for (std::size_t i = from; i < to; ++i) {
      OptionReading reading = flags;
      reading.owners = &memo;
      reading.deferred = &reads[i].steps;
      lf_readOptions(nodes[i], reads[i].options, 1, reading);
      reads[i].options.shrink_to_fit();
    }
  });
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
