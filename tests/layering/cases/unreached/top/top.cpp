#include "low/low.h"
#include "other/other.h"
