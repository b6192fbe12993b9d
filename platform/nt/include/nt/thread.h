// System threads: waitable objects, signalled when the thread ends.
#pragma once
#include "nt/object.h"
#include "nt/sync.h"

typedef struct _KTHREAD {
  DISPATCHER_HEADER Header;
} KTHREAD, *PKTHREAD, *PRKTHREAD, ETHREAD, *PETHREAD;

typedef void KSTART_ROUTINE(PVOID context);
typedef KSTART_ROUTINE* PKSTART_ROUTINE;
typedef struct _CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
} CLIENT_ID, *PCLIENT_ID;

inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001FFFFF;

// Starts routine(context) at PASSIVE_LEVEL on a thread of its own; the
// handle keeps the thread object until ZwClose.
NTSTATUS PsCreateSystemThread(PHANDLE handle, ULONG access, POBJECT_ATTRIBUTES attributes, HANDLE process,
                              PCLIENT_ID client, PKSTART_ROUTINE routine, PVOID context);
// Ends the calling system thread.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS status);
