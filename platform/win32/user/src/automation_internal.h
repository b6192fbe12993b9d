// What the message queue asks of the automation hook.
#pragma once

namespace zelq::automation::internal {

// Runs the calling thread's idle handler; false when there is none or it had
// nothing to do.
bool RunIdle();
// How long a wait may block before the limits of the open modal loops are
// checked; -1 when no loop is limited.
int MaxWaitMs();
// Wakes the loop of a modal scope that went over its limits.
void CheckScopes();
// Whether a session is installed on the calling thread.
bool SessionActive();

}  // namespace zelq::automation::internal
