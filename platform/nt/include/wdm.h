// The kernel's interface as the drivers of this system use it.
#pragma once
#include "nt/debug.h"
#include "nt/io.h"
#include "nt/object.h"
#include "nt/pool.h"
#include "nt/registry.h"
#include "nt/rtl.h"
#include "nt/status.h"
#include "nt/sync.h"
#include "nt/thread.h"
#include "nt/types.h"
#include "nt/version.h"
