#include "low/low.h"
#include "tests/support/files.h"
