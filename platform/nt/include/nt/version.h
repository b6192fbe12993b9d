// The version of the system the kernel runs, from the machine's settings.
#pragma once
#include "nt/status.h"

typedef struct _OSVERSIONINFOW_KERNEL {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
} RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info);
// Whether the driver model of at least major.minor is there: 1.10, 1.20 and
// 1.30 come with Windows 5.0, 5.1 and 5.2; from 6.0 on it is the system's
// own version.
BOOLEAN IoIsWdmVersionAvailable(UCHAR major, UCHAR minor);
