// The kernel's interface as the drivers of this system use it.
#pragma once
#include "nt/debug.h"
#include "nt/io.h"
#include "nt/pool.h"
#include "nt/rtl.h"
#include "nt/status.h"
#include "nt/sync.h"
#include "nt/types.h"
