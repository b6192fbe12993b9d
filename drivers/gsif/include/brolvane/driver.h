// The GSIF driver's entry, as the kernel host loads it.
#pragma once
#include "wdm.h"

// The one name the driver image exports.
extern "C" __attribute__((visibility("default"))) NTSTATUS BrolvaneDriverEntry(PDRIVER_OBJECT driver,
                                                                               PUNICODE_STRING registryPath);
// The image's file name, beside zelqbusd.
inline constexpr char kBrolvaneImage[] = "Brolvane.so";
