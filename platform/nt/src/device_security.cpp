// Device security from the descriptor language's discretionary list:
// "D:P(A;;GA;;;SY)(A;;GA;;;BA)". Only allow entries and the well-known
// principals system, administrators, users and everyone are understood; a
// descriptor with anything else is refused when the device is created.
#include <map>
#include <mutex>
#include <string>

#include "device_hooks.h"
#include "device_security.h"

namespace zelq::nt {

namespace {

// One bit per principal, so a whole list folds into one mask: SY and BA together give 1 | 2 = 3.
enum Principal : unsigned { kSystem = 1, kAdministrators = 2, kUsers = 4, kEveryone = 8 };

// A device with no entry was made without a descriptor, which differs from an entry of 0: the
// first admits everyone, the second nobody.
struct Security {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, unsigned> granted;
};

// Allocated once and never destroyed, so code that runs during exit can still use it.
Security& TheSecurity() {
  static Security* s = new Security;
  return *s;
}

// The principals the descriptor grants; false when it cannot be read.
bool Parse(std::u16string_view sddl, unsigned* granted) {
  *granted = 0;
  if (sddl.substr(0, 2) != u"D:") return false;
  sddl.remove_prefix(2);
  while (!sddl.empty() && sddl[0] != u'(') sddl.remove_prefix(1);  // list flags
  // A list with no entries, such as "D:P", skips this loop and parses as a mask of 0.
  while (!sddl.empty()) {
    if (sddl[0] != u'(') return false;
    size_t end = sddl.find(u')');
    if (end == std::u16string_view::npos) return false;
    std::u16string_view entry = sddl.substr(1, end - 1);
    sddl.remove_prefix(end + 1);
    if (entry.substr(0, 2) != u"A;") return false;
    // The principal is the last field: in "A;;GA;;;SY" the last semicolon is at index 7, so the
    // name starts at 8.
    size_t last = entry.rfind(u';');
    std::u16string_view who = entry.substr(last + 1);
    if (who == u"SY")
      *granted |= kSystem;
    else if (who == u"BA")
      *granted |= kAdministrators;
    else if (who == u"BU")
      *granted |= kUsers;
    else if (who == u"WD")
      *granted |= kEveryone;
    else
      return false;
  }
  return true;
}

}  // namespace

bool SecurityGrants(PDEVICE_OBJECT device, const Requester& who) {
  Security& s = TheSecurity();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.granted.find(device);
  if (it == s.granted.end()) return true;
  unsigned granted = it->second;
  // Either bit admits any requester, whatever its flags.
  if (granted & (kEveryone | kUsers)) return true;
  return (who.system && (granted & kSystem)) || (who.administrator && (granted & kAdministrators));
}

// Harmless for a device without an entry. A mask left behind would apply to a new device allocated
// at the same address.
void ForgetDeviceSecurity(PDEVICE_OBJECT device) {
  Security& s = TheSecurity();
  std::lock_guard<std::mutex> g(s.lock);
  s.granted.erase(device);
}

}  // namespace zelq::nt

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                              ULONG characteristics, BOOLEAN exclusive, PCUNICODE_STRING sddl, const GUID*,
                              PDEVICE_OBJECT* device) {
  *device = nullptr;
  unsigned granted;
  // Parsed before the device exists, so a refused descriptor leaves nothing to undo. Length counts
  // bytes, hence the division.
  if (!sddl || !sddl->Buffer ||
      !zelq::nt::Parse(std::u16string_view(sddl->Buffer, sddl->Length / sizeof(WCHAR)), &granted))
    return STATUS_INVALID_PARAMETER;
  NTSTATUS status = IoCreateDevice(driver, extensionSize, name, type, characteristics, exclusive, device);
  if (!NT_SUCCESS(status)) return status;
  auto& s = zelq::nt::TheSecurity();
  std::lock_guard<std::mutex> g(s.lock);
  s.granted[*device] = granted;
  return STATUS_SUCCESS;
}
