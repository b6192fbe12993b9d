// What GSIF hosts see of the driver: the interface class they look for,
// the values in its key, the interface object, the requests and their
// records and results.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wdm.h"

namespace gsif {

inline constexpr GUID kInterfaceClass = {0x1A1DD540, 0x0BD5, 0x11D5, {0x9A, 0x47, 0x00, 0xE0, 0x29, 0x09, 0x5C, 0x67}};
inline constexpr GUID kInterfaceId = {0x00B253E1, 0x099D, 0x11D5, {0x9A, 0x47, 0x00, 0xE0, 0x29, 0x09, 0x5C, 0x67}};
inline constexpr GUID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// REG_DWORD values in the interface's "Device Parameters" key: the short
// names of GetInterface and of the device extension to call it with.
inline constexpr char16_t kGetInterfaceValue[] = u"GetInterfaceCallback";
inline constexpr char16_t kDeviceExtensionValue[] = u"DeviceExtension";

// The interface object. Slots in this order; called by name.
class Interface {
 public:
  virtual NTSTATUS QueryInterface(const GUID& iid, PVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual ULONG Command(ULONG request, ULONG64 unused, PVOID record) = 0;
  // value (kept), callback (a HostCallback), context.
  virtual ULONG SetCallbacks(ULONG64 value, ULONG64 callback, ULONG64 context) = 0;

 protected:
  ~Interface() = default;
};

// Called at each wrap of the host's buffers, with 0 and the host context.
using HostCallback = void (*)(ULONG64 zero, ULONG64 context);
// The driver's entry a host finds through the interface's key.
using GetInterfaceRoutine = NTSTATUS (*)(void* record, void* deviceExtension);

inline constexpr ULONG kGetVersion = 0x1000;
inline constexpr ULONG kGetHwCaps = 0x1001;
inline constexpr ULONG kOpenAudio = 0x1002;
inline constexpr ULONG kCloseAudio = 0x1003;
inline constexpr ULONG kStartAudio = 0x1004;
inline constexpr ULONG kStopAudio = 0x1005;
inline constexpr ULONG kGetPosition = 0x1007;
inline constexpr ULONG kGetBufferSize = 0x100A;

inline constexpr ULONG kResultOk = 0;
inline constexpr ULONG kResultBadFormat = 1;
inline constexpr ULONG kResultStartFailed = 3;
inline constexpr ULONG kResultStopFailed = 5;
inline constexpr ULONG kResultFailed = 7;

// Rate bits of the capabilities' mask and of an open's flags.
inline constexpr ULONG kRate44100 = 2, kRate48000 = 4, kRate88200 = 8, kRate96000 = 16, kRate176400 = 32,
                       kRate192000 = 64;

inline constexpr size_t kMaxChannels = 64;

#pragma pack(push, 1)
struct InterfaceRecord {
  char driverFile[64];
  uint64_t interfaceAddress;
  uint32_t one;
};
static_assert(offsetof(InterfaceRecord, interfaceAddress) == 64 && offsetof(InterfaceRecord, one) == 72);

struct VersionRecord {
  uint32_t major;
  uint32_t minor;
  uint32_t unused[2];
  uint32_t level;
};
static_assert(sizeof(VersionRecord) == 20 && offsetof(VersionRecord, level) == 16);

struct HwCapsRecord {
  char name[64];
  uint32_t outputs;
  uint32_t inputs;
  uint32_t rateMask;
  uint32_t constant1024;
  uint32_t constant2;
  uint32_t zero;
  uint32_t outputInfo[kMaxChannels];
  uint32_t inputInfo[kMaxChannels];
  uint32_t bufferBytes;
  uint32_t bufferBytesAgain;
  uint8_t reserved[260];
};
static_assert(sizeof(HwCapsRecord) == 868 && offsetof(HwCapsRecord, outputInfo) == 88 &&
              offsetof(HwCapsRecord, inputInfo) == 344 && offsetof(HwCapsRecord, bufferBytes) == 600);

struct OpenRecord {
  uint32_t outputUsed[kMaxChannels];
  uint32_t outputBuffer[kMaxChannels];  // 32-bit buffer addresses
  uint32_t inputUsed[kMaxChannels];
  uint32_t inputBuffer[kMaxChannels];
  uint32_t bufferBytes;
  uint32_t rateFlags;
};
static_assert(sizeof(OpenRecord) == 1032 && offsetof(OpenRecord, inputUsed) == 512 &&
              offsetof(OpenRecord, bufferBytes) == 1024);

struct BufferSizeRecord {
  uint32_t unused;
  uint32_t bufferSize;
};
static_assert(offsetof(BufferSizeRecord, bufferSize) == 4);
#pragma pack(pop)

}  // namespace gsif
