/*
 * Opens a device by name and carries control calls to it. A name is looked up first among the
 * providers registered in this process, in a map shared under g_lock, and otherwise handed to
 * OpenServedDevice. Either way the caller gets a DeviceObject holding the connection, on which
 * DeviceIoControl later runs each request synchronously.
 */
#include <sys/uio.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "checked_copy.h"
#include "device_internal.h"
#include "win32/devio.h"
#include "win32/errors.h"
#include "win32/synch.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace zelq {
namespace {

std::mutex g_lock;
// Callers hold g_lock. The map is never freed, so it stays usable while static objects are being
// destroyed at exit.
std::map<std::string, std::shared_ptr<DeviceProvider>>& Providers() {
  static auto* m = new std::map<std::string, std::shared_ptr<DeviceProvider>>;
  return *m;
}

// This process seen as a device's caller. Memory is reached directly by a
// copy that a bad address stops, so it is refused instead of faulting.
class SelfCaller : public DeviceCaller {
 public:
  bool ReadMemory(uint64_t address, void* to, size_t size) override {
    return CopyChecked(to, reinterpret_cast<const void*>(address), size);
  }
  bool WriteMemory(uint64_t address, const void* from, size_t size) override {
    return CopyChecked(reinterpret_cast<void*>(address), from, size);
  }
  bool SignalEvent(uint64_t eventHandle) override { return ::SetEvent(reinterpret_cast<HANDLE>(eventHandle)) != FALSE; }
  bool QueueApc(uint64_t threadHandle, uint64_t routine, uint64_t parameter) override {
    // QueueUserAPC takes the routine before the thread, the reverse of this method's order.
    return ::QueueUserAPC(reinterpret_cast<PAPCFUNC>(routine), reinterpret_cast<HANDLE>(threadHandle),
                          static_cast<ULONG_PTR>(parameter)) != 0;
  }
  uint32_t ProcessId() const override { return static_cast<uint32_t>(getpid()); }
};

}  // namespace

void RegisterDeviceProvider(const std::string& name, std::shared_ptr<DeviceProvider> provider) {
  std::lock_guard<std::mutex> g(g_lock);
  // Keys are upper-cased, so "Abc" and "ABC" are one device, and registering a name again replaces
  // its provider.
  Providers()[UpperAscii(name)] = std::move(provider);
}

void UnregisterDeviceProvider(const std::string& name) {
  std::lock_guard<std::mutex> g(g_lock);
  Providers().erase(UpperAscii(name));
}

std::shared_ptr<DeviceCaller> SelfDeviceCaller() {
  static auto* self = new std::shared_ptr<DeviceCaller>(std::make_shared<SelfCaller>());
  return *self;
}

std::string DeviceSocketPath(const std::string& name) {
  // The name "abc" gives dev/ABC.sock under RunDir().
  return (RunDir() / "dev" / (UpperAscii(name) + ".sock")).string();
}

std::shared_ptr<DeviceObject> OpenDevice(const std::string& name, uint32_t* error) {
  // The pointer is copied under the lock and used after its release: the provider stays alive if
  // unregistered meanwhile, and its Open may itself register devices without deadlock.
  std::shared_ptr<DeviceProvider> provider;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Providers().find(UpperAscii(name));
    if (it != Providers().end()) provider = it->second;
  }
  *error = ERROR_SUCCESS;
  if (provider) {
    auto caller = SelfDeviceCaller();
    auto connection = provider->Open(caller, error);
    if (!connection) {
      // A failed open must not report success, so a missing reason becomes a general failure.
      if (*error == ERROR_SUCCESS) *error = ERROR_GEN_FAILURE;
      return nullptr;
    }
    return std::make_shared<DeviceObject>(caller, std::move(connection));
  }
  auto connection = OpenServedDevice(name, error);
  if (!connection) {
    if (*error == ERROR_SUCCESS) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return std::make_shared<DeviceObject>(nullptr, std::move(connection));
}

}  // namespace zelq

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  if (overlapped) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto object = zelq::LookupHandleAs<zelq::DeviceObject>(device);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  uint32_t returned = 0;
  uint32_t error = object->connection().Control(code, reinterpret_cast<uint64_t>(in), inSize,
                                                reinterpret_cast<uint64_t>(out), outSize, &returned);
  // Runs after failed requests too, and before SetLastError, so it cannot disturb the error
  // reported.
  object->connection().Answered();
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // Written only on success; a failed call leaves the caller's count untouched.
  if (bytesReturned) *bytesReturned = returned;
  return TRUE;
}
