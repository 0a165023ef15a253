// A library beside its dependency: not among the include roots it sees.
#include "lower/lower.h"
#include "other/other.h"

int gf_upperBad() { return gf_lower() + gf_other(); }
