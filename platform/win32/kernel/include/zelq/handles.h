// The handle table behind every HANDLE of the process.
//
// Kernel objects of the stand-in derive from KernelObject. An object backed by
// a file descriptor gets a handle whose value names that descriptor
// (HandleForDescriptor), so a process serving a device can duplicate the
// descriptor of a handle it finds in its caller's memory (pidfd_getfd) and
// signal it.
#pragma once
#include <cstdint>
#include <memory>

#include "win32/types.h"

namespace zelq {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Descriptor that becomes readable when the object may be signalled, or -1
  // for objects that cannot be waited on.
  virtual int WaitFd() const { return -1; }
  // Takes the signal when the object is signalled (consuming it for
  // auto-reset events and mutexes); false when it is not signalled.
  virtual bool TryAcquire() { return false; }
  // Descriptor that names the object across processes, or -1.
  virtual int IdentityFd() const { return -1; }
};

// Inserts the object and returns its new handle.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// The descriptor named by a handle value, for objects backed by one; -1
// otherwise. Valid across processes: the value alone tells the descriptor.
int DescriptorOfHandleValue(uint64_t handleValue);
uint64_t HandleValueForDescriptor(int fd);

// Signals an eventfd-backed event by descriptor (what a serving process does
// with a duplicated descriptor).
bool SignalEventDescriptor(int fd);

}  // namespace zelq
