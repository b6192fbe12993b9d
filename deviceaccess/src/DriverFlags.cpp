/*
 * Turns driver notifications into bits of one shared flag word and keeps the latest position block
 * beside it. Flag bits add up until a caller clears them, while a new position replaces the old
 * one. Both are held in atomics, so callbacks and readers need no lock here.
 */
#include "DriverFlags.h"

#include <atomic>
#include <cstring>

#include "DriverProtocol.h"

namespace {

std::atomic<int32_t> g_flags{0};

// The position block: the sample position in its first word, stored as one
// unit; the other 24 bytes are kept beside it and read by nobody.
struct PositionBlock {
  std::atomic<uint64_t> words[kPositionBlockSize / 8];
};
PositionBlock g_position;

// The bits a notification sets: only the first test that matches counts.
int32_t FlagsFor(uint32_t notify) {
  if (notify & NotifyOffline) return kFlagDeviceOffline | kFlagRefreshSoon;
  if (notify & NotifyDevicesChanged) return kFlagDeviceListChanged | kFlagRefreshSoon;
  if (notify & (NotifyChanged20 | NotifyChanged100 | NotifyChanged200 | NotifyChanged400)) return kFlagRefreshSoon;
  if (notify & NotifyChanged800) return kFlagChanged800 | kFlagRefreshSoon;
  return 0;
}

}  // namespace

int32_t ReadDriverFlags() { return g_flags.load(std::memory_order_acquire); }

void SetDriverFlags(int32_t bits) { g_flags.fetch_or(bits, std::memory_order_acq_rel); }

void ClearDriverFlags(int32_t bits) { g_flags.fetch_and(~bits, std::memory_order_acq_rel); }

// Unlike ClearDriverFlags, the mask names the bits that stay.
void ClearDriverFlagsButDeviceBits() { g_flags.fetch_and(kFlagsKeptByRefresh, std::memory_order_acq_rel); }

int32_t ExchangeDriverFlags(int32_t clear, int32_t set) {
  // A failed exchange reloads old, so the new value is worked out again from the current bits. Set
  // wins over clear: 5 with clear 4 and set 2 gives 3.
  int32_t old = g_flags.load(std::memory_order_relaxed);
  while (
      !g_flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  return old;
}

bool IsDeviceOffline() { return (ReadDriverFlags() & kFlagDeviceOffline) != 0; }

uint32_t OnDriverNotification(void*, uint32_t flags, uint32_t, uint32_t) {
  if (int32_t bits = FlagsFor(flags)) SetDriverFlags(bits);
  return 0;
}

uint32_t OnPositionNotification(void*, const uint8_t* data, uint32_t) {
  if (!data) return 0;
  uint64_t words[kPositionBlockSize / 8];
  // The length argument is ignored: data must hold a full kPositionBlockSize bytes.
  std::memcpy(words, data, sizeof words);
  if (words[0] == 0) return 0;
  // Word 0 goes last, with release order, so whoever acquires it also sees the words stored before
  // it.
  for (size_t i = 1; i < kPositionBlockSize / 8; ++i) g_position.words[i].store(words[i], std::memory_order_relaxed);
  g_position.words[0].store(words[0], std::memory_order_release);
  return 0;
}

uint64_t PositionSamples() { return g_position.words[0].load(std::memory_order_acquire); }

void ResetDriverFlagsForTest() {
  g_flags.store(0);
  for (auto& word : g_position.words) word.store(0);
}
