// Kernel debug output. The stand-in keeps every line for the tests
// (zelq/nt_host.h) instead of sending it to a debugger.
#pragma once
#include "nt/types.h"

// printf-style; answers 0.
ULONG DbgPrint(PCSTR format, ...) __attribute__((format(printf, 1, 2)));
