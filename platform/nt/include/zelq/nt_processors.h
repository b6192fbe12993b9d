// What an interprocessor interrupt gives a kernel driver: every processor
// running this system's threads passes a full memory barrier before the call
// returns. A driver uses it to let a routine that runs often (a period
// routine, say) announce itself with plain stores, while the rare caller
// that must know who is inside pays for the barrier instead.
#pragma once

namespace zelq::nt {

// False where the host system cannot interrupt the other processors; the
// frequent side then has to order its announcement itself.
bool ProcessorsSerializable();
// Every thread of the process has passed a full barrier once this returns;
// a full barrier on the caller alone where ProcessorsSerializable is false.
void SerializeProcessors();

}  // namespace zelq::nt
