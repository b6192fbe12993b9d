// The driver's options and its devices' interface keys.
#include "AudioBoss.h"

namespace ostrelin {

namespace {

constexpr WCHAR kServiceKey[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64";
constexpr WCHAR kDeviceClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr WCHAR kAudioClsid[] = u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}";

// Opens an existing key; with create set, it opens the key or makes a volatile one, which is gone
// after the next boot. ZwCreateKey makes just the last component of a path, so a caller building a
// branch goes down one level per call. On success the caller owns the handle and closes it.
NTSTATUS OpenKey(PCWSTR path, HANDLE* key, bool create) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  if (!create) return ZwOpenKey(key, KEY_ALL_ACCESS, &oa);
  ULONG disposition;
  return ZwCreateKey(key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_VOLATILE, &disposition);
}

NTSTATUS SetText(HANDLE key, PCWSTR valueName, PCWSTR text) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  // Holds a character count first, then the size in bytes with the terminator, which REG_SZ data
  // is expected to carry: "AB" gives 2, then (2 + 1) * 2 = 6.
  ULONG bytes = 0;
  while (text[bytes]) ++bytes;
  bytes = (bytes + 1) * sizeof(WCHAR);
  return ZwSetValueKey(key, &name, 0, REG_SZ, const_cast<PWSTR>(text), bytes);
}

// The device instance id of the driver's first device, from "\Enum".
NTSTATUS ReadInstance(FixedWString* instance) {
  FixedWString path;
  path.Assign(Globals().registryPath).Append(u"\\Enum");
  HANDLE key;
  NTSTATUS status = OpenKey(path.Text(), &key, false);
  if (!NT_SUCCESS(status)) return status;
  auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(ExAllocatePool(PagedPool, 256));
  if (!info) {
    ZwClose(key);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"0");
  ULONG length = 0;
  // A value that does not fit the 256 bytes, header included, yields STATUS_BUFFER_OVERFLOW.
  // NT_SUCCESS rejects that, so a partial instance id is not used.
  status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, 256, &length);
  if (NT_SUCCESS(status) && info->Type != REG_SZ) status = STATUS_OBJECT_TYPE_MISMATCH;
  if (NT_SUCCESS(status)) {
    WCHAR text[FixedWString::kCapacity + 1];
    // Registry strings need not end in a null, so the text is cut to the capacity and terminated
    // here.
    ULONG chars = info->DataLength / sizeof(WCHAR);
    if (chars > FixedWString::kCapacity) chars = FixedWString::kCapacity;
    std::memcpy(text, info->Data, chars * sizeof(WCHAR));
    text[chars] = 0;
    instance->Assign(text);
  }
  ExFreePool(info);
  ZwClose(key);
  return status;
}

// K = DeviceClasses\{category}\##?#<instance with # for \>#{category}
void ClassKey(const GUID& category, const FixedWString& instance, FixedWString* key) {
  FixedWString guid;
  guid.AssignGuid(category);
  FixedWString mangled;
  // A backslash would split the name into several keys: ROOT\MEDIA\0000 has to become
  // ROOT#MEDIA#0000 to stay one component.
  mangled.Assign(instance.Text()).Replace(u'\\', u'#');
  key->Assign(kDeviceClasses).Append(guid).Append(u"\\##?#").Append(mangled).Append(u"#").Append(guid);
}

// Builds the branch from the top, K, then K\#reference, then its Device Parameters, since one
// OpenKey call adds one level. The first failure ends the work and leaves the keys already made in
// place.
NTSTATUS WriteCategory(const GUID& category, const FixedWString& instance, FixedWString& reference,
                       FixedWString& friendly) {
  FixedWString k;
  ClassKey(category, instance, &k);
  HANDLE key;
  NTSTATUS status = OpenKey(k.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  status = SetText(key, u"DeviceInstance", instance.Text());
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  FixedWString sub;
  sub.Assign(k.Text()).Append(u"\\#").Append(reference);
  status = OpenKey(sub.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  ZwClose(key);
  sub.Append(u"\\Device Parameters");
  status = OpenKey(sub.Text(), &key, true);
  if (!NT_SUCCESS(status)) return status;
  status = SetText(key, u"CLSID", kAudioClsid);
  if (NT_SUCCESS(status)) status = SetText(key, u"FriendlyName", friendly.Text());
  ZwClose(key);
  return status;
}

}  // namespace

// From major version 6 on, the answer is true and the registry is not touched. On older systems
// the option is a DWORD in the service key, and failure to open that key reads as off.
bool ReadOption(PCWSTR valueName) {
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  RtlGetVersion(&version);
  if (version.dwMajorVersion >= 6) return true;
  UNICODE_STRING path, name;
  RtlInitUnicodeString(&path, kServiceKey);
  RtlInitUnicodeString(&name, valueName);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE key;
  ULONG disposition;
  if (!NT_SUCCESS(ZwCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition)))
    return false;
  alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  ULONG length;
  ULONG value = 0;
  // A missing value, or one whose data is not four bytes long, is replaced by a DWORD of 0 and
  // reads as off.
  if (NT_SUCCESS(ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer, sizeof buffer, &length)) &&
      info->DataLength == sizeof(ULONG)) {
    std::memcpy(&value, info->Data, sizeof value);
  } else {
    ZwSetValueKey(key, &name, 0, REG_DWORD, &value, sizeof value);
  }
  ZwClose(key);
  return value != 0;
}

// Registers the device under its direction's category and then under the general audio one. The
// second is tried only if the first succeeded, and nothing is rolled back.
NTSTATUS WriteInterfaceKeys(bool capture, FixedWString& reference, FixedWString& friendly) {
  FixedWString instance;
  NTSTATUS status = ReadInstance(&instance);
  if (!NT_SUCCESS(status)) {
    OSTRELIN_FAILED();
    return status;
  }
  status = WriteCategory(capture ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER, instance, reference, friendly);
  if (NT_SUCCESS(status)) status = WriteCategory(KSCATEGORY_AUDIO, instance, reference, friendly);
  if (!NT_SUCCESS(status)) OSTRELIN_FAILED();
  return status;
}

// Works on the category of the other direction: for a capture device it looks under render. It is
// best effort, and every failure just ends it without a report.
void RemoveOppositeRegistration(bool capture, FixedWString& reference) {
  FixedWString instance;
  if (!NT_SUCCESS(ReadInstance(&instance))) return;
  FixedWString k;
  ClassKey(capture ? KSCATEGORY_RENDER : KSCATEGORY_CAPTURE, instance, &k);
  FixedWString sub;
  sub.Assign(k.Text()).Append(u"\\#").Append(reference);
  FixedWString control;
  control.Assign(sub.Text()).Append(u"\\Control");
  HANDLE key;
  if (!NT_SUCCESS(OpenKey(control.Text(), &key, false))) return;
  // ZwDeleteKey refuses a key that still has subkeys, so Control goes before its parent; if this
  // fails, the parent is left alone.
  NTSTATUS status = ZwDeleteKey(key);
  ZwClose(key);
  if (!NT_SUCCESS(status) || !NT_SUCCESS(OpenKey(sub.Text(), &key, false))) return;
  ZwDeleteKey(key);
  ZwClose(key);
}

}  // namespace ostrelin
