// The host of the built-in simulated simulator: the desktop world, answering as MSFS 2020.
#include "platform/simconnect/sim_host.h"

#include <utility>

#include "platform/simconnect/sim_world_desktop.h"

namespace kvt {
namespace {

class DesktopSimHost final : public SimHost {
 public:
  DesktopSimHost() : m_world(gf_startDesktopSimWorld(SimGeneration::Msfs2020)) {}
  // The program has ended its run: what is left in the simulator goes into the report.
  ~DesktopSimHost() override { gf_writeSimReport(*m_world); }

 private:
  std::unique_ptr<SimWorld> m_world;
};

}  // namespace

std::unique_ptr<SimHost> gf_startSimHost() { return std::make_unique<DesktopSimHost>(); }

// The simulated simulator is part of the program: there is no library that could be missing.
void gf_setSimLibraryReporter(SimLibraryReporter reporter) { (void)reporter; }

}  // namespace kvt
