// Kernel pool. Every block is accounted by its tag, so a test can tell what
// a driver still holds (zelq/nt_host.h).
#pragma once
#include "nt/types.h"

typedef enum _POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 } POOL_TYPE;

// A tag from its four characters as a memory dump shows them.
constexpr ULONG ZelqPoolTag(const char (&text)[5]) {
  return static_cast<ULONG>(static_cast<UCHAR>(text[0])) | static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
         static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 | static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}
// The tag of untagged allocations.
inline constexpr ULONG kUntaggedPoolTag = ZelqPoolTag("None");

// Uninitialised memory, or null when the pool is exhausted.
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes);
// Frees a block of either call; a pointer the pool never gave out stops the
// machine, as it would the kernel.
void ExFreePool(PVOID block);
// The same, and the tag must be the one the block was allocated with.
void ExFreePoolWithTag(PVOID block, ULONG tag);
