/*
 * Gives addresses 32-bit names that can be turned back into pointers, using two maps that mirror
 * each other under one lock.
 */
#include <map>
#include <mutex>

#include "zelq/nt_short_address.h"

namespace zelq::nt {

namespace {

struct Names {
  std::mutex lock;
  std::map<ULONG, const void*> byName;
  std::map<const void*, ULONG> byAddress;
  ULONG next = 0x1000;
};

Names& TheNames() {
  static Names* n = new Names;
  return *n;
}

}  // namespace

// Asking again returns the same name; new addresses get 0x1000, 0x1010 and so on.
ULONG ShortAddress(const void* address) {
  Names& n = TheNames();
  std::lock_guard<std::mutex> g(n.lock);
  if (auto it = n.byAddress.find(address); it != n.byAddress.end()) return it->second;
  ULONG name = n.next;
  n.next += 0x10;
  // Zero is skipped when the counter wraps.
  if (n.next == 0) n.next = 0x1000;
  n.byName[name] = address;
  n.byAddress[address] = name;
  return name;
}

// Until dropped, a name sticks to its address, even if another object is later placed there.
void DropShortAddress(const void* address) {
  Names& n = TheNames();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.byAddress.find(address);
  if (it == n.byAddress.end()) return;
  n.byName.erase(it->second);
  n.byAddress.erase(it);
}

void* ResolveShortAddress(ULONG name) {
  Names& n = TheNames();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.byName.find(name);
  return it == n.byName.end() ? nullptr : const_cast<void*>(it->second);
}

}  // namespace zelq::nt
