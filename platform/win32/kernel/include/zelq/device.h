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
};

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  // A new handle for the caller, or null with a Win32 error code in *error.
  virtual std::unique_ptr<DeviceConnection> Open(std::shared_ptr<DeviceCaller> caller, uint32_t* error) = 0;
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
