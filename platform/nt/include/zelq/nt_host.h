// The kernel host's own calls: loading drivers, and what the tests read of
// the stand-in kernel (pool accounting, debug output, injected failures).
#pragma once
#include <cstddef>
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

// Live pool blocks and their bytes with a tag (0: every tag).
size_t PoolBlocks(ULONG tag = 0);
size_t PoolBytes(ULONG tag = 0);
// The next `count` allocations with the tag (0: any tag) fail.
void FailPoolAllocations(ULONG tag, size_t count);

// Lines written by DbgPrint, oldest first; Clear forgets them.
std::vector<std::string> DebugLines();
void ClearDebugLines();

}  // namespace zelq::nt
