#include "app/startup.h"

namespace kvt {

void lf_startUpKSTV() {}

}  // namespace kvt
