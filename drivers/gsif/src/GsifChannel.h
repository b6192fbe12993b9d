// One channel a GSIF host opened: where its 16 samples lie in each block of
// the bus's period area, and the host's buffer for it.
#pragma once
#include "wdm.h"

namespace brolvane {

struct GsifChannel {
  virtual ~GsifChannel() = default;
  ULONG index;
  ULONG offset;     // index × 16
  int32_t* buffer;  // the host's, widened from its 32-bit field

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);
};

}  // namespace brolvane
