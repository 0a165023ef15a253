// Its own dependency and, through it, the one below.
#include "base/base.h"
#include "lower/lower.h"

int gf_upper() { return gf_lower() + gf_base(); }
