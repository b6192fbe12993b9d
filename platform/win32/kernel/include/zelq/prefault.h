// Faulting memory in ahead of its first use, from a thread that would
// otherwise wait.
#pragma once
#include <cstddef>

namespace zelq {

// Faults in fresh memory nothing has written yet, for writing, by writing a
// zero into each of its pages. A fault at a time holds only its own
// mapping: populating the range in one call held the process's whole map
// for its length, and every thread that mapped memory meanwhile (a new
// thread's stack, a large block) waited for it, longest on a busy machine.
void FaultInFresh(void* address, size_t bytes);

// Asks for large pages over the whole large-page-aligned part of a range
// (where the system gives them on request): one trap then maps what would
// take hundreds. False where none was given.
bool PreferLargePages(void* address, size_t bytes);

}  // namespace zelq
