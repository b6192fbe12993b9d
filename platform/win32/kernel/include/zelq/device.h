// Devices reached through CreateFile("\\.\NAME") and DeviceIoControl.
//
// A device is served either by a provider registered in this process (tests,
// the in-process engine) or by another process listening on
// RunDir()/dev/NAME.sock (see zelq/device_server.h). A device that nobody
// serves cannot be opened: ERROR_FILE_NOT_FOUND, as for a missing driver.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelq {

// The process that opened a device, as the device sees it. Addresses are the
// caller's; every access is checked, so a bad address is a false answer and
// never a fault. Lives as long as the open handle.
class DeviceCaller {
 public:
  virtual ~DeviceCaller() = default;
  virtual bool ReadMemory(uint64_t address, void* to, size_t size) = 0;
  // A read the device confirms with a ReadMemory before it acts on what it
  // read; a caller in another process then checks it is still the caller
  // once for both.
  virtual bool ReadMemoryUnconfirmed(uint64_t address, void* to, size_t size) { return ReadMemory(address, to, size); }
  virtual bool WriteMemory(uint64_t address, const void* from, size_t size) = 0;
  // Several writes in order, in one transfer where the caller can; false
  // from the first that fails (the ones before it are done).
  struct Span {
    uint64_t address;
    const void* from;
    size_t size;
  };
  virtual bool WriteMemoryList(const Span* spans, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (!WriteMemory(spans[i].address, spans[i].from, spans[i].size)) return false;
    return true;
  }
  // Sets the caller's event named by its handle value.
  virtual bool SignalEvent(uint64_t eventHandle) = 0;
  // The caller's event kept by the device for as long as it needs it (a
  // session's life), so that setting it looks nothing up again. Null when
  // the handle names no event the caller can be signalled through.
  class KeptEvent {
   public:
    virtual ~KeptEvent() = default;
    virtual bool Set() = 0;
  };
  virtual std::unique_ptr<KeptEvent> KeepEvent(uint64_t eventHandle) {
    struct ByHandle : KeptEvent {
      ByHandle(DeviceCaller& c, uint64_t h) : caller(c), handle(h) {}
      bool Set() override { return caller.SignalEvent(handle); }
      DeviceCaller& caller;
      uint64_t handle;
    };
    return std::make_unique<ByHandle>(*this, eventHandle);
  }
  // Queues routine(parameter) to a thread of the caller (by its thread handle
  // value); runs in that thread's next alertable wait. Only possible in the
  // caller's own process; false elsewhere.
  virtual bool QueueApc(uint64_t threadHandle, uint64_t routine, uint64_t parameter) = 0;
  virtual uint32_t ProcessId() const = 0;
};

// One open handle of a device.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;  // the handle was closed (or its process died)
  // One control request. in/out are the caller's buffer addresses (may be 0).
  // Returns a Win32 error code, 0 for success; bytesReturned is set on success.
  virtual uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                           uint32_t* bytesReturned) = 0;
  // The answer of the last request has reached the caller: what need not
  // hold the caller up is set off here.
  virtual void Answered() {}
};

// What a device's requests point to in the caller's memory, as far as the
// device can tell from the request alone. A caller in another process sends
// those parts along with each request, and the device's reads of them are
// answered from there instead of reaching into the caller. A part the caller
// cannot read is left behind: the device's own read of it then fails as it
// would have.
struct CarryPlan {
  struct Step {
    uint8_t from = 0;        // 0: the input buffer; n: the part step n (from 1) carried
    uint16_t addressAt = 0;  // offset in it of the part's 64-bit address
    uint32_t size = 0;       // bytes of the part, unless picked from `sizes`
    bool picked = false;     // size is sizes[the 32-bit number at keyAt of the input]
    uint16_t keyAt = 0;
  };
  std::vector<uint32_t> codes;  // the control codes it is for
  std::vector<Step> steps;      // in order; a step needs the one it starts from
  std::vector<uint32_t> sizes;  // 0: nothing carried for that number
};

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  // A new handle for the caller, or null with a Win32 error code in *error.
  virtual std::unique_ptr<DeviceConnection> Open(std::shared_ptr<DeviceCaller> caller, uint32_t* error) = 0;
  // Told to every caller in another process as it opens the device.
  virtual CarryPlan Carried() const { return {}; }
};

// Serves NAME in this process until unregistered (takes over from any server
// process). Names are case-insensitive.
void RegisterDeviceProvider(const std::string& name, std::shared_ptr<DeviceProvider> provider);
void UnregisterDeviceProvider(const std::string& name);

// The caller object for this process itself (direct, checked access).
std::shared_ptr<DeviceCaller> SelfDeviceCaller();

// Socket path of a device served by another process.
std::string DeviceSocketPath(const std::string& name);

}  // namespace zelq
