#include "zelq/handles.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "win32/errors.h"
#include "win32/synch.h"

namespace zelq {
namespace {

// Values of descriptor-backed handles; others are numbered below this.
// Handles are multiples of 4 on the platform (the low two bits are free for
// tags, and programs test them), so both kinds keep to that.
constexpr uint64_t kFdHandleBase = 0x100000;

struct Table {
  std::mutex lock;
  std::unordered_map<uint64_t, std::shared_ptr<KernelObject>> objects;
  // Never 0 (NULL) and never all ones (INVALID_HANDLE_VALUE), the two values
  // that mean "no handle" depending on the call.
  uint64_t next = 4;
};

Table& table() {
  static Table* t = new Table;  // outlives static destructors of other objects
  return *t;
}

}  // namespace

uint64_t HandleValueForDescriptor(int fd) { return kFdHandleBase + 4 * static_cast<uint64_t>(fd); }

int DescriptorOfHandleValue(uint64_t value) {
  if (value < kFdHandleBase || (value & 3) != 0 || value > kFdHandleBase + 4ull * 0x7FFFFFFF) return -1;
  return static_cast<int>((value - kFdHandleBase) / 4);
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  uint64_t value;
  int fd = object->IdentityFd();
  if (fd >= 0) {
    // A handle over a descriptor is derived from it, so that a driver handed
    // the value by a client process (an event to set) can find the descriptor
    // behind it in that process without asking it.
    value = HandleValueForDescriptor(fd);
  } else {
    // Values are not reused at once, so that a stale handle closed twice
    // fails with ERROR_INVALID_HANDLE instead of closing someone else's object.
    do {
      value = t.next;
      t.next = t.next + 4 >= kFdHandleBase ? 4 : t.next + 4;
    } while (t.objects.count(value));
  }
  t.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uint64_t>(handle));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool SignalEventDescriptor(int fd) {
  uint64_t one = 1;
  return write(fd, &one, sizeof one) == sizeof one;
}

}  // namespace zelq

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<zelq::KernelObject> doomed;  // destroyed outside the lock
  {
    zelq::Table& t = zelq::table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uint64_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}
