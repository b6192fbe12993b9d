// Kernel objects, threads, waits, asynchronous procedure calls and time.
//
// Events are backed by eventfd so that another process holding a duplicate of
// the descriptor (the stand-in bus driver) can signal them; see zelq/handles.h.
#pragma once
#include "win32/types.h"

BOOL CloseHandle(HANDLE object);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
#define DUPLICATE_SAME_ACCESS 0x2

// Events
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at this moment (one for an auto-reset event)
// and leaves the event unsignalled; with no waiter the pulse is lost.
BOOL PulseEvent(HANDLE event);

// Mutexes. A named mutex exists on the machine while some process holds a
// handle to it, and is gone when the last such process ends, however it ends.
// CreateMutex on an existing name answers a handle to it with the last error
// ERROR_ALREADY_EXISTS (ERROR_SUCCESS when it made the mutex; names are case
// sensitive). The creator owns a new mutex when it asked to. Mutexes cannot
// be waited on.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// Gives up one level of the calling thread's ownership (ERROR_NOT_OWNER when
// the thread does not own it).
BOOL ReleaseMutex(HANDLE mutex);

// Waits
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// With alertable set, APCs queued to the calling thread run inside the wait,
// which then returns WAIT_IO_COMPLETION.
DWORD WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, BOOL alertable);
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

// Threads
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef void(WINAPI* PAPCFUNC)(ULONG_PTR parameter);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
HANDLE GetCurrentThread();   // pseudo handle
HANDLE GetCurrentProcess();  // pseudo handle
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Best effort: a priority the system refuses leaves the thread as it is, and
// the call still reports success, as the callers do not check it.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
// Queues fn(parameter) to the thread; it runs in that thread's next alertable wait.
DWORD QueueUserAPC(PAPCFUNC fn, HANDLE thread, ULONG_PTR parameter);

// Time
DWORD GetTickCount();  // 32-bit milliseconds; wraps after 49.7 days
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
