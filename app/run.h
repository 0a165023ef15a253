#pragma once
// A run: the threads of one start-up-to-stop cycle, each owned as a std::jthread with its stop
// token, and the services they call (app/run_services.h). A run ends by requesting every thread's
// stop and joining them in reverse order of start.
//
// Thread ownership:
// - The GUI thread makes the run on the start message (gf_beginRun) and starts its run thread
//   (the start-up thread that becomes the main loop); the run it replaces is destroyed there,
//   which joins whatever of it is still joinable. The entry ends the last run after its message
//   loop (gf_endRun).
// - The run thread starts the SimConnect thread and the two UDP readers in the current run.
// - The stop thread requests the stops, waits (bounded, on the run clock) for the bodies to
//   return and joins what has returned.
// Every member of a Run is guarded by its mutex, but for its services, which are set when it is made
// and never change; the current run by the module's own mutex. The services are held by shared
// pointer: the run, the stop that ends it and whatever else was handed them keep them alive.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kvt {

struct RunServices;

// The threads of a run, named by their job.
enum class RunThread : int {
  Main,     // start-up, run step and main loop
  Sim,      // the SimConnect link
  Qnh,      // the RealTraffic weather receiver
  Traffic,  // the RealTraffic traffic receiver
};

class Run {
 public:
  using Body = std::function<void(std::stop_token)>;

  // A run whose services do nothing (tests of the threads alone).
  Run();
  // A run calling these services (not null).
  explicit Run(std::shared_ptr<const RunServices> services);
  // Stops and joins (stopAndJoin).
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the thread of that job (joining an earlier one of the same job first). A run whose
  // stop was requested still starts it, with its stop requested at once, so that nothing started
  // late outlives the stop. Throws std::system_error when no thread can be made.
  void start(RunThread which, Body body);
  // Requests every thread's stop and joins them all, the last started first; nothing can be
  // started in the run afterwards without its stop requested.
  void stopAndJoin();
  // Requests the stop of one thread (none when it was never started).
  void requestStop(RunThread which);
  // Requests every thread's stop; threads started from now on start stopped.
  void requestStopAll();
  // Whether the thread's body has returned (true for a thread never started).
  bool ended(RunThread which) const;
  // Threads started whose bodies have not returned yet.
  int running() const;
  // Joins the thread when its body has returned; true when it is joined (or was never started).
  bool joinEnded(RunThread which);
  // Joins every thread whose body has returned, the last started first.
  void joinAllEnded();

  // The services the run was made with.
  const RunServices& services() const { return *m_services; }
  const std::shared_ptr<const RunServices>& sharedServices() const { return m_services; }

 private:
  struct Slot {
    RunThread which;
    std::shared_ptr<std::atomic<bool>> done;  // set by the thread as its body returns
    std::jthread thread;
  };

  Slot* lf_find(RunThread which);
  const Slot* lf_find(RunThread which) const;

  const std::shared_ptr<const RunServices> m_services;  // set when made; outlives the threads below
  mutable std::mutex m_mutex;
  std::vector<Slot> m_slots;     // in order of start; guarded by m_mutex
  bool m_stopRequested = false;  // guarded by m_mutex
};

// The run in use, or none before the first start message and after the exit.
std::shared_ptr<Run> gf_currentRun();
// GUI thread, on the start message: replaces the current run by a new one, made with a copy of the
// program's services (gf_programServices), and starts its run thread with the start-up, which is
// handed the run's services. The run thread's stop token raises the stop flag (g_stopping), which
// is what the start-up and the main loop end at. The start-up the last stop announced has begun
// from here on.
void gf_beginRun(std::function<void(const RunServices&)> startUp);
// The services of the current run; before the first run and after the last, a copy of the
// program's services (what the next run would be made with).
std::shared_ptr<const RunServices> gf_currentRunServices();
// The entry, after its message loop: ends the current run (stops and joins its threads).
void gf_endRun();

// Stop thread, right before it posts the start message: a start-up is on its way; until it has
// begun, it counts as a thread of the run for a stop that follows at once.
void gf_announceStartUp();
// Takes one announcement back (the start-up has begun, or it will never come).
void gf_startUpBegun();
// Threads of the current run whose bodies have not returned, announced start-ups included.
int gf_runThreadsRunning();

// Starts a thread of the current run; without a run (tests of single steps) a run is made for it,
// with a copy of the program's services.
void gf_startRunThread(RunThread which, Run::Body body);
// Requests the stop of a thread of the current run.
void gf_requestRunThreadStop(RunThread which);

}  // namespace kvt
