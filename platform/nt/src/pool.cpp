#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bugcheck.h"
#include "zelq/nt_host.h"

namespace zelq::nt {

[[noreturn]] void BugCheck(const char* what) {
  std::fprintf(stderr, "kernel stop: %s\n", what);
  std::abort();
}

namespace {

struct Block {
  ULONG tag;
  size_t bytes;
};

struct Pool {
  std::mutex lock;
  std::unordered_map<void*, Block> blocks;
  ULONG failTag = 0;
  size_t failCount = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // outlives every static that frees into it
  return *pool;
}

}  // namespace

size_t PoolBlocks(ULONG tag) {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> g(p.lock);
  size_t n = 0;
  for (auto& [address, block] : p.blocks) n += tag == 0 || block.tag == tag;
  return n;
}

size_t PoolBytes(ULONG tag) {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> g(p.lock);
  size_t n = 0;
  for (auto& [address, block] : p.blocks)
    if (tag == 0 || block.tag == tag) n += block.bytes;
  return n;
}

std::vector<std::string> PoolLeaks(ULONG tag) {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> g(p.lock);
  std::map<ULONG, std::pair<size_t, size_t>> byTag;
  for (auto& [address, block] : p.blocks) {
    if (tag != 0 && block.tag != tag) continue;
    auto& [count, bytes] = byTag[block.tag];
    ++count;
    bytes += block.bytes;
  }
  std::vector<std::string> lines;
  for (auto& [t, counts] : byTag) {
    char name[5] = {char(t & 0xFF), char(t >> 8 & 0xFF), char(t >> 16 & 0xFF), char(t >> 24 & 0xFF), 0};
    lines.push_back(std::string(name) + ": " + std::to_string(counts.first) + " blocks, " +
                    std::to_string(counts.second) + " bytes");
  }
  return lines;
}

void FailPoolAllocations(ULONG tag, size_t count) {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> g(p.lock);
  p.failTag = tag;
  p.failCount = count;
}

}  // namespace zelq::nt

using zelq::nt::ThePool;

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T bytes, ULONG tag) {
  auto& p = ThePool();
  std::lock_guard<std::mutex> g(p.lock);
  if (p.failCount && (p.failTag == 0 || p.failTag == tag)) {
    --p.failCount;
    return nullptr;
  }
  // The pool gives a zero-byte request a block of its own (freeing it later
  // must work), so the stand-in never hands out the same null as a failure.
  void* block = std::malloc(bytes ? bytes : 1);
  if (block) p.blocks[block] = {tag, bytes};
  return block;
}

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) { return ExAllocatePoolWithTag(type, bytes, kUntaggedPoolTag); }

namespace {
void FreeBlock(PVOID block, const ULONG* tag) {
  auto& p = ThePool();
  {
    std::lock_guard<std::mutex> g(p.lock);
    auto it = p.blocks.find(block);
    if (it == p.blocks.end()) zelq::nt::BugCheck("freeing memory the pool did not give out");
    // The kernel stops on a tag mismatch only with pool checking on; drivers
    // here are always run that way, since a wrong tag is a wrong owner.
    if (tag && it->second.tag != *tag) zelq::nt::BugCheck("freeing pool with the wrong tag");
    p.blocks.erase(it);
  }
  std::free(block);
}
}  // namespace

void ExFreePool(PVOID block) { FreeBlock(block, nullptr); }
void ExFreePoolWithTag(PVOID block, ULONG tag) { FreeBlock(block, &tag); }
