// A thread about to block in a wait or a sleep first lets the window layer
// show what it held back, as a real display would already show it.
#pragma once

namespace zelq {

// One hook for the process; the window layer sets it.
void SetBeforeBlocking(void (*hook)());
void BeforeBlocking();

}  // namespace zelq
