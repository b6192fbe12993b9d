/*
 * Keeps the registry strings that tie the wave driver to an interface. Writing and reading start
 * from the same instance string: one is stored under the driver's service key, the other becomes
 * part of the device class path the friendly name is read from. Each call opens its key and closes
 * it again, so nothing is held between calls. A failure is not reported: a write is given up and a
 * read gives an empty string.
 */
#include "driver_registry.h"

#include <algorithm>
#include <cstdio>

#include "wdm.h"
#include "zelq/text.h"

namespace zelqbus {

namespace {

constexpr char16_t kServicePath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64";
constexpr char16_t kClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr char16_t kRender[] = u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}";
constexpr char16_t kCapture[] = u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}";

NTSTATUS OpenKey(const std::u16string& path, bool create, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path.c_str());
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  if (!create) return ZwOpenKey(key, KEY_ALL_ACCESS, &oa);
  ULONG how;
  // Creating also opens a key that is already there, so recording again is no error. Volatile keys
  // do not outlast the running system.
  return ZwCreateKey(key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_VOLATILE, &how);
}

std::u16string TextValue(const std::u16string& path, const char16_t* valueName) {
  HANDLE key;
  if (!NT_SUCCESS(OpenKey(path, false, &key))) return {};
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, valueName);
  alignas(8) UCHAR buffer[600];
  ULONG length;
  // The buffer holds a 12-byte header and then the data, so a value over 588 bytes fails here and
  // reads as empty.
  NTSTATUS status = ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &length);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return {};
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  // DataLength counts bytes and takes in any stored terminator, which the loop below strips.
  std::u16string text(reinterpret_cast<const char16_t*>(info->Data), info->DataLength / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

}  // namespace

std::u16string InstanceOf(uint64_t interfaceId) {
  char text[40];
  // Id 0x1A gives ZELQBUS\FWA\000000000000001A, 28 characters whatever the id.
  std::snprintf(text, sizeof text, "ZELQBUS\\FWA\\%016llX", static_cast<unsigned long long>(interfaceId));
  return zelq::Utf16FromUtf8(text);
}

void RecordWaveInstance(uint64_t interfaceId) {
  HANDLE key;
  if (!NT_SUCCESS(OpenKey(std::u16string(kServicePath) + u"\\Enum", true, &key))) return;
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, u"0");
  std::u16string instance = InstanceOf(interfaceId);
  // The size is in bytes with the terminating null: 28 characters make 58.
  ZwSetValueKey(key, &value, 0, REG_SZ, instance.data(), static_cast<ULONG>((instance.size() + 1) * 2));
  ZwClose(key);
}

std::u16string WaveFriendlyName(uint64_t interfaceId, const std::u16string& subdevice, bool capture) {
  std::u16string mangled = InstanceOf(interfaceId);
  // A key name cannot hold a backslash, so the instance goes into the path as
  // ZELQBUS#FWA#000000000000001A.
  std::replace(mangled.begin(), mangled.end(), u'\\', u'#');
  const char16_t* category = capture ? kCapture : kRender;
  std::u16string path = std::u16string(kClasses) + category + u"\\##?#" + mangled + u"#" + category + u"\\#" +
                        subdevice + u"\\Device Parameters";
  return TextValue(path, u"FriendlyName");
}

}  // namespace zelqbus
