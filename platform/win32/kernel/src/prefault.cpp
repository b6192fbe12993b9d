/*
 * Takes page faults ahead of use, on helper threads. UpTo hands each newly grown range to a
 * thread, faulted_ marks how far that has gone, and Finish must run before the block is released.
 */
#include "zelq/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace zelq {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

void FaultInFresh(void* address, size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  volatile char* at = static_cast<volatile char*>(address);
  for (size_t offset = 0; offset < bytes; offset += page) at[offset] = 0;
  // The address need not be page-aligned, so the last byte may lie on a page the steps missed.
  if (bytes) at[bytes - 1] = 0;
}

void FaultingAhead::UpTo(char* block, size_t bytes) {
  if (bytes <= faulted_) return;
  char* from = block + faulted_;
  const size_t length = bytes - faulted_;
  faulted_ = bytes;
  try {
    threads_.emplace_back([from, length] { FaultInFresh(from, length); });
  } catch (const std::system_error&) {
    FaultInFresh(from, length);
  }
}

void FaultingAhead::Finish() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void FaultingAhead::Reset() {
  Finish();
  faulted_ = 0;
}

bool PreferLargePages(void* address, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages count: 1 MiB to 5 MiB is advised as 2 to 4 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(kLargePage - 1);
  return end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0;
#else
  (void)address, (void)bytes;
  return false;
#endif
}

}  // namespace zelq
