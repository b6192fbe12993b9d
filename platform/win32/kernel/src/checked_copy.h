// Copies within this process that survive a bad address: the copy stops at
// the first byte that cannot be read or written and answers false, as a
// kernel copies from and to user memory.
#pragma once
#include <cstddef>

namespace zelq {

bool CopyChecked(void* to, const void* from, size_t size);

}  // namespace zelq
