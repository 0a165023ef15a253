#include "top/top.h"
#include "mid/mid.h"
#include "low/low.h"  // through mid
#include <vector>
#include "local.h"
