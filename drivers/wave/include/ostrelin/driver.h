// The wave driver's entry, as the kernel host loads it.
#pragma once
#include "wdm.h"

extern "C" NTSTATUS OstrelinDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
