// The clock behind GetTickCount and GetTickCount64.
//
// Programs see the monotonic system clock. A test may take the clock over and
// move it by hand; timeouts of waits keep running on real time.
#pragma once
#include <cstdint>

namespace zelq {

void SetTickCountOverride(uint64_t milliseconds);
void AdvanceTickCount(uint64_t milliseconds);
void ClearTickCountOverride();
bool TickCountOverridden();

}  // namespace zelq
