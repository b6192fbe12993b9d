// Device interfaces: registered under the physical device's instance, with
// their keys under the class's DeviceClasses key, enabled through a
// volatile "Control" key a user-mode finder reads.
#include <map>
#include <mutex>
#include <string>

#include "device_hooks.h"
#include "zelq/nt_pnp.h"
#include "zelq/text.h"

namespace zelq::nt {

namespace {

constexpr std::u16string_view kDeviceClasses =
    u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";

// One registered interface. The enabled member is what the calls here decide by; the "Linked"
// registry value repeats it for user mode.
struct Interface {
  PDEVICE_OBJECT device;
  GUID interfaceClass;
  std::u16string instance;
  std::u16string link;
  std::u16string referenceKey;  // full path of "#<reference>"
  bool enabled = false;
};

// The lock guards both maps. Registry calls are made after releasing it, on copies of what they
// need.
struct Interfaces {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, std::u16string> instances;
  std::map<std::u16string, Interface> byLink;  // folded link name
};

// Never destroyed, so devices deleted during process exit can still be forgotten.
Interfaces& TheInterfaces() {
  static Interfaces* i = new Interfaces;
  return *i;
}

// Length counts bytes and the buffer need not be terminated, so the size is passed explicitly. A
// null string or buffer gives an empty text, which is how a missing reference string is accepted.
std::u16string Text(PCUNICODE_STRING s) {
  return s && s->Buffer ? std::u16string(s->Buffer, s->Length / sizeof(WCHAR)) : std::u16string();
}

// An empty result means the conversion failed; IoRegisterDeviceInterface tests for that. The
// converted string's buffer is freed here once copied.
std::u16string GuidText(const GUID& guid) {
  UNICODE_STRING text{};
  if (!NT_SUCCESS(RtlStringFromGUID(guid, &text))) return {};
  std::u16string out = Text(&text);
  RtlFreeUnicodeString(&text);
  return out;
}

// Opens the key, or creates it when it does not exist; isVolatile matters only for creation. On
// success the caller owns the handle and must ZwClose it.
NTSTATUS OpenKey(const std::u16string& path, bool isVolatile, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path.c_str());
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  return ZwCreateKey(key, KEY_ALL_ACCESS, &oa, 0, nullptr, isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                     nullptr);
}

NTSTATUS SetValue(HANDLE key, const char16_t* name, ULONG type, const void* data, size_t bytes) {
  UNICODE_STRING n;
  RtlInitUnicodeString(&n, name);
  return ZwSetValueKey(key, &n, 0, type, const_cast<void*>(data), static_cast<ULONG>(bytes));
}

NTSTATUS SetText(HANDLE key, const char16_t* name, const std::u16string& text) {
  // A REG_SZ value is stored with its terminator, so a two-character text writes 6 bytes.
  return SetValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

NTSTATUS WriteLinked(const Interface& i, bool linked) {
  HANDLE key;
  // The Control key is volatile so that an enabled state does not outlive a restart of the
  // machine; the interface's other keys stay, and a driver has to enable the interface again.
  NTSTATUS status = OpenKey(i.referenceKey + u"\\Control", true, &key);
  if (!NT_SUCCESS(status)) return status;
  ULONG value = linked ? 1 : 0;
  status = SetValue(key, u"Linked", REG_DWORD, &value, sizeof value);
  ZwClose(key);
  return status;
}

// Gives the caller a terminated copy in pool that the caller must free. Length leaves the
// terminator out and MaximumLength includes it: 40 characters give 80 and 82. On failure out is
// left untouched.
NTSTATUS CopyOut(const std::u16string& text, PUNICODE_STRING out) {
  size_t bytes = text.size() * sizeof(char16_t);
  auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), ZelqPoolTag("RtlS")));
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  std::memcpy(buffer, text.c_str(), bytes + sizeof(WCHAR));
  out->Buffer = buffer;
  out->Length = static_cast<USHORT>(bytes);
  out->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  return STATUS_SUCCESS;
}

}  // namespace

// A later call replaces the path, but interfaces already registered keep the instance, link and
// keys they were registered with.
void SetDeviceInstance(PDEVICE_OBJECT physicalDevice, const std::u16string& instance) {
  Interfaces& all = TheInterfaces();
  std::lock_guard<std::mutex> g(all.lock);
  all.instances[physicalDevice] = instance;
}

std::vector<std::u16string> EnabledDeviceInterfaces(const GUID& interfaceClass) {
  Interfaces& all = TheInterfaces();
  std::lock_guard<std::mutex> g(all.lock);
  std::vector<std::u16string> links;
  // The map's key is the folded name, used for lookup only; callers get the link as it was spelled
  // at registration.
  for (auto& [key, i] : all.byLink)
    if (i.enabled && std::memcmp(&i.interfaceClass, &interfaceClass, sizeof(GUID)) == 0) links.push_back(i.link);
  return links;
}

std::u16string InterfaceInstance(const std::u16string& symbolicLinkName) {
  Interfaces& all = TheInterfaces();
  std::lock_guard<std::mutex> g(all.lock);
  auto it = all.byLink.find(FoldCase(symbolicLinkName));
  return it == all.byLink.end() ? std::u16string() : it->second.instance;
}

// Drops the device's instance and all its interfaces from the table, then marks those that were
// enabled as not linked. Copies are collected first because the entries are erased under the lock
// while the registry is written after it. The keys themselves stay in the registry.
void ForgetDeviceInterfaces(PDEVICE_OBJECT device) {
  std::vector<Interface> enabled;
  {
    Interfaces& all = TheInterfaces();
    std::lock_guard<std::mutex> g(all.lock);
    all.instances.erase(device);
    for (auto it = all.byLink.begin(); it != all.byLink.end();) {
      if (it->second.device != device) {
        ++it;
        continue;
      }
      if (it->second.enabled) enabled.push_back(it->second);
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = all.byLink.erase(it);
    }
  }
  // The device is gone: so are its interfaces, for whoever looks.
  for (const Interface& i : enabled) WriteLinked(i, false);
}

}  // namespace zelq::nt

using namespace zelq::nt;

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDevice, const GUID* interfaceClass,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName) {
  // Cleared before anything can fail, so that on every error the caller holds an empty string
  // rather than an uninitialised buffer pointer.
  symbolicLinkName->Buffer = nullptr;
  symbolicLinkName->Length = symbolicLinkName->MaximumLength = 0;
  Interfaces& all = TheInterfaces();
  std::u16string instance;
  {
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.instances.find(physicalDevice);
    if (it == all.instances.end()) return STATUS_INVALID_DEVICE_REQUEST;
    instance = it->second;
  }
  std::u16string guid = GuidText(*interfaceClass);
  if (guid.empty()) return STATUS_INSUFFICIENT_RESOURCES;
  // The link name embeds the device instance with its backslashes turned
  // into '#', so that the whole name stays one path component.
  std::u16string mangled = instance;
  for (char16_t& c : mangled)
    if (c == u'\\') c = u'#';
  std::u16string reference = Text(referenceString);
  std::u16string link = u"\\??\\" + mangled + u"#" + guid + (reference.empty() ? u"" : u"\\" + reference);
  std::u16string interfaceKey = std::u16string(kDeviceClasses) + guid + u"\\##?#" + mangled + u"#" + guid;
  // This subkey exists even without a reference string; its name is then a single "#".
  std::u16string referenceKey = interfaceKey + u"\\#" + reference;
  HANDLE key;
  NTSTATUS status = OpenKey(interfaceKey, false, &key);
  if (!NT_SUCCESS(status)) return status;
  status = SetText(key, u"DeviceInstance", instance);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  status = OpenKey(referenceKey, false, &key);
  if (!NT_SUCCESS(status)) return status;
  std::u16string userLink = link;
  userLink[1] = u'\\';  // "\\?\..." as user mode names it
  status = SetText(key, u"SymbolicLink", userLink);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  {
    std::lock_guard<std::mutex> g(all.lock);
    // Registering the same interface again is allowed and answers the same
    // link, keeping its state: drivers register on every start.
    auto [it, added] = all.byLink.try_emplace(zelq::FoldCase(link));
    // Filling in an existing entry too would reset enabled to false while the registry still says
    // Linked is 1.
    if (added) it->second = Interface{physicalDevice, *interfaceClass, instance, link, referenceKey, false};
  }
  return CopyOut(link, symbolicLinkName);
}

// Switches the state in the table under the lock, then writes "Linked" from a copy. The first
// enabling call writes 1; a second one finds the state already set and returns before touching the
// registry.
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable) {
  Interfaces& all = TheInterfaces();
  Interface copy;
  {
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.byLink.find(zelq::FoldCase(Text(symbolicLinkName)));
    if (it == all.byLink.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
    // Enabling twice or disabling twice fails with these particular codes
    // (a success-class "exists" and a "not found"), which drivers tolerate.
    if (it->second.enabled == static_cast<bool>(enable))
      return enable ? STATUS_OBJECT_NAME_EXISTS : STATUS_OBJECT_NAME_NOT_FOUND;
    it->second.enabled = enable;
    // The entry may be erased by ForgetDeviceInterfaces once the lock is released, so the registry
    // write must not refer to it.
    copy = it->second;
  }
  return WriteLinked(copy, enable);
}

// Opens the key for the driver's own values, creating it on first use. It is not volatile, so the
// values survive a restart. The requested access is ignored in favour of full access; the caller
// closes the handle, which is null when the link is unknown.
NTSTATUS IoOpenDeviceInterfaceRegistryKey(PUNICODE_STRING symbolicLinkName, ACCESS_MASK, PHANDLE key) {
  *key = nullptr;
  Interfaces& all = TheInterfaces();
  std::u16string path;
  {
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.byLink.find(zelq::FoldCase(Text(symbolicLinkName)));
    if (it == all.byLink.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
    // The driver's own values live under "Device Parameters", apart from
    // the keys the system writes for the interface.
    path = it->second.referenceKey + u"\\Device Parameters";
  }
  return OpenKey(path, false, key);
}
