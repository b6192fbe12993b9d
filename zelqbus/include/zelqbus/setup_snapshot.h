// The configuration snapshot the setup program takes when it opens and
// hands back to undo its changes: everything it can change, in a block of
// fixed size (so that the size it was told always holds the snapshot).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelqbus/sim_machine.h"

namespace zelqbus {

#pragma pack(push, 1)
struct SetupDeviceEntry {
  uint64_t id;  // 0: unused entry
  uint8_t enabled;
  uint8_t monitorEnabled;
  uint8_t unused[2];
  uint32_t opticalIn;
  uint32_t opticalOut;
  uint32_t monitorFirst;
  uint32_t monitorSecond;
  uint32_t phones;
  uint32_t mainOuts;
  uint32_t options[kMaxOptions];
};

struct SetupImage {
  uint32_t magic;
  uint32_t version;
  uint32_t sampleRate;
  uint32_t clockSource;
  uint32_t bufferSize;
  uint8_t waveSyncDisabled;
  uint8_t fullWaveSupport;
  uint8_t pedalEnabled;
  uint8_t unused;
  uint32_t pedalKeys[2][2];  // per edge: parameter, word
  SetupDeviceEntry devices[kMaxInterfaces];
};
#pragma pack(pop)

static_assert(sizeof(SetupDeviceEntry) == 68);
static_assert(offsetof(SetupImage, devices) == 40);
static_assert(sizeof(SetupImage) == 40 + 68 * kMaxInterfaces);

inline constexpr uint32_t kSetupSnapshotSize = sizeof(SetupImage);

// The snapshot of the machine's setup now.
std::vector<uint8_t> CaptureSetup(SimMachine& machine);

// Puts back what the snapshot holds, all or nothing: kBadParameter for a
// block that is not a snapshot or holds values out of range, kBusyWithAudio
// when it would change the rate or buffer size while audio runs. Entries of
// interfaces the driver no longer knows are passed over. The other sessions
// are told what changed.
Status RestoreSetup(SimMachine& machine, const uint8_t* data, size_t size, uint64_t session);

}  // namespace zelqbus
