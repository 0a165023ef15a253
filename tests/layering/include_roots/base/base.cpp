/*
 * Defines gf_base() as 1, the value other sums build on.
 */
#include "base/base.h"

int gf_base() { return 1; }
