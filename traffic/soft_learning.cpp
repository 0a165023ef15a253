// Soft stand learning: a live aircraft near the park airport whose parking was not seen is
// recorded at the stand it most probably used. Main-loop thread only.
#include "traffic/ai_engine.h"

namespace kvt {

void gf_learnSoftOption(LiveAircraft&) {}

}  // namespace kvt
