// Device-interface notifications: windows registered for a class hear of
// its interfaces arriving and going, whichever process publishes them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "desktop_internal.h"
#include "user_internal.h"
#include "win32/desktop.h"
#include "win32/errors.h"
#include "zelq/ansi.h"

namespace zelq::desktop {
namespace {

// One registration: the window to tell and the class it asked about. The form of the name in its
// records follows unicode, which the A or W entry point sets at registration.
struct Subscription {
  HDEVNOTIFY id;
  HWND window;
  GUID interfaceClass;
  bool allClasses;
  bool unicode;
};

// Guards g_subscriptions. It isn't held while messages are sent, so a window may register or
// unregister from inside its WM_DEVICECHANGE handler without deadlock.
std::mutex g_lock;
std::vector<Subscription> g_subscriptions;
// Ids are plain counter values, not pointers: 0x5000, then 0x5002 and so on. Being atomic, the
// counter can be advanced before g_lock is taken.
std::atomic<uintptr_t> g_nextId{0x5000};

HDEVNOTIFY Register(HANDLE recipient, LPVOID filter, DWORD flags, bool unicode) {
  auto window = static_cast<HWND>(recipient);
  auto w = user::FindQuiet(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
  // Just the fixed part before the name is required. Those fields lie at the same offsets in the A
  // and W records, so the A layout serves for both.
  constexpr DWORD kRecordSize = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  // With the all-classes bit masked off, the flags must equal DEVICE_NOTIFY_WINDOW_HANDLE exactly,
  // so a service handle is refused. The null test has to stand before the header's fields are
  // read.
  if ((flags & ~static_cast<DWORD>(DEVICE_NOTIFY_ALL_INTERFACE_CLASSES)) != DEVICE_NOTIFY_WINDOW_HANDLE || !header ||
      header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size < kRecordSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Comes before anything is stored, so a failure here leaves no subscription behind.
  if (!Listen()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Subscription s;
  s.id = reinterpret_cast<HDEVNOTIFY>(g_nextId.fetch_add(2));
  s.window = window;
  // Copied by value: the caller's filter need not outlive the call.
  std::memcpy(&s.interfaceClass, &static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter)->dbcc_classguid,
              sizeof s.interfaceClass);
  s.allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
  s.unicode = unicode;
  std::lock_guard<std::mutex> g(g_lock);
  g_subscriptions.push_back(s);
  return s.id;
}

// The record WM_DEVICECHANGE points at, the name included.
std::vector<uint8_t> Record(const GUID& interfaceClass, const std::u16string& name, bool unicode) {
  size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  std::string ansi = unicode ? std::string() : AnsiFromUtf16(name);
  size_t nameBytes = unicode ? (name.size() + 1) * sizeof(char16_t) : ansi.size() + 1;
  // Holds at least the whole W structure, though dbcc_size gives only the bytes used. An empty
  // Unicode name uses 28 + 2 = 30 bytes in a 32-byte buffer; the + 1 in nameBytes is the
  // terminator.
  std::vector<uint8_t> bytes(std::max(head + nameBytes, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
  auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(bytes.data());
  r->dbcc_size = static_cast<DWORD>(head + nameBytes);
  r->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  r->dbcc_classguid = interfaceClass;
  if (unicode)
    std::memcpy(bytes.data() + head, name.c_str(), nameBytes);
  else
    std::memcpy(bytes.data() + head, ansi.c_str(), nameBytes);
  return bytes;
}

}  // namespace

void DeliverDeviceChange(const GUID& interfaceClass, bool arrival, const std::u16string& name) {
  // Matches are copied under the lock and messaged after it is released. A window with two
  // matching registrations gets two messages.
  std::vector<Subscription> matching;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (const Subscription& s : g_subscriptions)
      if (s.allClasses || IsEqualGUID(s.interfaceClass, interfaceClass)) matching.push_back(s);
  }
  for (const Subscription& s : matching) {
    // The window may have been destroyed since it registered.
    if (!user::FindQuiet(s.window)) continue;
    // The record lives until SendMessageW returns, so a receiver must copy whatever it wants to
    // keep.
    std::vector<uint8_t> record = Record(interfaceClass, name, s.unicode);
    // Sent, as the system sends it: the window's thread handles it while we wait.
    SendMessageW(s.window, WM_DEVICECHANGE, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(record.data()));
  }
}

}  // namespace zelq::desktop

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE r, LPVOID f, DWORD flags) {
  return zelq::desktop::Register(r, f, flags, false);
}
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE r, LPVOID f, DWORD flags) {
  return zelq::desktop::Register(r, f, flags, true);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  std::lock_guard<std::mutex> g(zelq::desktop::g_lock);
  auto& subs = zelq::desktop::g_subscriptions;
  auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.id == notification; });
  // An id that was already removed ends here too, so unregistering twice fails the second time.
  if (it == subs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  subs.erase(it);
  return TRUE;
}
