#pragma once
#include "low/low.h"
#include "b/b.h"
