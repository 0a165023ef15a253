#pragma once
// What stands behind simconnect.h for this process. Where the simulator's client library is built
// in (the simulated simulator), starting the host starts that simulator in real time; where the
// simulator's own library is loaded at run time, the host holds nothing and the library is bound at
// the first open.
#include <functional>
#include <memory>
#include <string>

namespace kvt {

class SimHost {
 public:
  virtual ~SimHost() = default;
};

// Called once, before the program's threads start; the caller keeps the host while the program runs.
std::unique_ptr<SimHost> gf_startSimHost();

// Told on the thread that opens the connection where the simulator's client library was found
// (problem false, once), or, once per process, that it cannot be used (missing, or without a call the
// program needs: problem true), with a text for the user and the log. Until one is set, the text is
// written to the error output.
using SimLibraryReporter = std::function<void(const std::string& text, bool problem)>;
void gf_setSimLibraryReporter(SimLibraryReporter reporter);

}  // namespace kvt
