// What the driver session's worker thread leaves for the UI thread of a
// skinned program: the process flag word DriverFlags, set from the driver's
// notifications, and the position block, the last position notification.
//
// The worker only sets bits; the UI thread clears only the bits it handled,
// so a bit set between its read and its clear survives.
#pragma once
#include <cstdint>

// DriverFlags bits.
enum DriverFlagBits : int32_t {
  kFlagRefreshSoon = 0x04,    // re-read the interface's state
  kFlagDeviceOffline = 0x10,  // the wrappers answer defaults without the driver
  kFlagDeviceListChanged = 0x80,
  kFlagChanged800 = 0x100,        // set together with kFlagRefreshSoon
  kFlagTalkbackSwitched = 0x200,  // talkback, listenback or link switched here
};

// The bits that only the device-list update clears.
inline constexpr int32_t kFlagsKeptByRefresh = kFlagDeviceOffline | kFlagDeviceListChanged;

// Reads the word (an atomic load).
int32_t ReadDriverFlags();
// Sets bits (an atomic OR).
void SetDriverFlags(int32_t bits);
// Clears the given bits (an atomic AND with their complement).
void ClearDriverFlags(int32_t bits);
// Clears every bit but 0x10 and 0x80 (an atomic AND with 0x90).
void ClearDriverFlagsButDeviceBits();
// Clears some bits and sets others in one atomic step; the word before.
int32_t ExchangeDriverFlags(int32_t clear, int32_t set);
// True while bit 0x10 is set.
bool IsDeviceOffline();

// The notification callback registered at sign-in; runs on the worker
// thread for every notification record and folds it into DriverFlags (the
// first matching bit of 0x08, 0x10, 0x720, 0x800). Context and the last two
// words are not used.
uint32_t OnDriverNotification(void* context, uint32_t flags, uint32_t word2, uint32_t word3);

// Size of the position notification's data.
inline constexpr uint32_t kPositionBlockSize = 32;

// The position callback registered at sign-in; runs on the worker thread for
// every position record and keeps the data unless its position is 0.
uint32_t OnPositionNotification(void* context, const uint8_t* data, uint32_t zero);

// The sample position of the last kept position notification, read as one
// 64-bit unit; 0 until one arrived.
uint64_t PositionSamples();

// Back to the state at program start: word 0, position 0. For tests.
void ResetDriverFlagsForTest();
