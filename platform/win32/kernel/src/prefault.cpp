#include "zelq/prefault.h"

#include <unistd.h>

namespace zelq {

void FaultInFresh(void* address, size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  volatile char* at = static_cast<volatile char*>(address);
  for (size_t offset = 0; offset < bytes; offset += page) at[offset] = 0;
  if (bytes) at[bytes - 1] = 0;
}

}  // namespace zelq
