/*
 * Returns gf_base() plus 2, so 3; it includes base/base.h itself.
 */
#include "other/other.h"

#include "base/base.h"

int gf_other() { return gf_base() + 2; }
