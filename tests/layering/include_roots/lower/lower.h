/*
 * Declares gf_lower() and passes base/base.h on to whoever includes it.
 */
#pragma once
#include "base/base.h"

int gf_lower();
