// The GSIF driver's entry, as the kernel host loads it.
#pragma once
#include "wdm.h"

extern "C" NTSTATUS BrolvaneDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
