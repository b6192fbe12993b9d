// The kernel host's own calls: loading drivers, and what the tests read of
// the stand-in kernel (pool accounting, debug output, injected failures).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wdm.h"

namespace zelq::nt {

// Creates the driver object "\Driver\<name>" and calls its entry with the
// service key "\Registry\Machine\System\CurrentControlSet\Services\<name>".
// On failure nothing stays loaded.
NTSTATUS LoadDriver(const std::u16string& name, PDRIVER_INITIALIZE entry, PDRIVER_OBJECT* driver);
// Calls the driver's unload routine, deletes the devices it left and frees
// the driver object.
void UnloadDriver(PDRIVER_OBJECT driver);

// The Plug and Play manager's part: the driver's add-device routine for a
// physical device, and a Plug and Play request (IRP_MN_*) to the top of
// its stack, waited for; argument goes in Argument1.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice);
NTSTATUS SendPnp(PDEVICE_OBJECT physicalDevice, UCHAR minor, PVOID argument = nullptr);

// Live pool blocks and their bytes with a tag (0: every tag).
size_t PoolBlocks(ULONG tag = 0);
size_t PoolBytes(ULONG tag = 0);
// The next `count` allocations with the tag (0: any tag) fail.
void FailPoolAllocations(ULONG tag, size_t count);

// Live blocks by tag, "TAG: n blocks, m bytes" per line; empty when none
// (tag 0: every tag). What a host reports when a driver unloads.
std::vector<std::string> PoolLeaks(ULONG tag = 0);

// The kernel clock: real time unless a test takes it over; then timers
// expire only as AdvanceClock moves it (100 ns units).
void UseVirtualClock(bool on);
void AdvanceClock(int64_t hundredNanoseconds);

// System threads that have not ended.
size_t LiveSystemThreads();
// Returns once every system thread waits for something not signalled
// (after the test moved the clock, the threads have done what it woke).
void WaitForSystemThreadsIdle();

// A deferred procedure call: queued at DISPATCH_LEVEL, it runs on this
// thread, still at DISPATCH_LEVEL, when the thread goes below that level.
void QueueDeferredCall(void (*routine)(void*), void* context);

// The machine starts: volatile keys of the previous run go.
void BootMachine();

// Lines written by DbgPrint, oldest first; Clear forgets them.
std::vector<std::string> DebugLines();
void ClearDebugLines();

}  // namespace zelq::nt
