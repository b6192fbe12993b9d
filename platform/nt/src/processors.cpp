#include "zelq/nt_processors.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "bugcheck.h"

namespace zelq::nt {

namespace {

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// The expedited barrier must be registered once before its first use.
bool Registered() {
  static const bool registered = [] {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    return supported > 0 && (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return registered;
}

}  // namespace

bool ProcessorsSerializable() { return Registered(); }

void SerializeProcessors() {
  if (Registered()) {
    // Those who trusted ProcessorsSerializable would go unordered.
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) BugCheck("processors could not be serialized");
    return;
  }
  std::atomic<int> fence{0};
  fence.exchange(1, std::memory_order_seq_cst);
}

}  // namespace zelq::nt
