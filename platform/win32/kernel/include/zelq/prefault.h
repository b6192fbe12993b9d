// Faulting memory in ahead of its first use, from a thread that would
// otherwise wait.
#pragma once
#include <cstddef>
#include <thread>
#include <vector>

namespace zelq {

// Faults in fresh memory nothing has written yet, for writing, by writing a
// zero into each of its pages. A fault at a time holds only its own
// mapping: populating the range in one call held the process's whole map
// for its length, and every thread that mapped memory meanwhile (a new
// thread's stack, a large block) waited for it, longest on a busy machine.
void FaultInFresh(void* address, size_t bytes);

// Faults in a block of fresh memory on threads while its owner builds what
// it will hold, a range per growth of what is asked for, each beside those
// under way. The owner writes none of the block before Finish.
class FaultingAhead {
 public:
  FaultingAhead() = default;
  FaultingAhead(const FaultingAhead&) = delete;
  FaultingAhead& operator=(const FaultingAhead&) = delete;
  ~FaultingAhead() { Finish(); }

  // Faults in the block's first `bytes`, past what is faulted in or under
  // way; on the calling thread when no thread can be had.
  void UpTo(char* block, size_t bytes);
  // Waits for the threads; the block's faulted bytes stay counted.
  void Finish();
  // Waits, then forgets the block: the next UpTo starts a new one.
  void Reset();

 private:
  std::vector<std::thread> threads_;
  size_t faulted_ = 0;
};

// Asks for large pages over the whole large-page-aligned part of a range
// (where the system gives them on request): one trap then maps what would
// take hundreds. False where none was given.
bool PreferLargePages(void* address, size_t bytes);

}  // namespace zelq
