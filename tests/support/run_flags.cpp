/*
 * Stores each shared flag separately, so a thread running meanwhile could see a half-reset state.
 */
#include "tests/support/run_flags.h"

#include "core/log_repeats.h"
#include "core/run_state.h"

namespace kvt::test {

void gf_resetRunFlags() {
  g_stopping.store(false);
  g_userClosed.store(false);
  g_restarting.store(false);
  g_exitReason.store(ExitReason::NotYetSet);
  gf_resetRepeatedLines();
}

}  // namespace kvt::test
