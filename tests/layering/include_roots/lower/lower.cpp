/*
 * Returns gf_base() plus 1, so 2; base.h arrives through lower.h.
 */
#include "lower/lower.h"

int gf_lower() { return gf_base() + 1; }
