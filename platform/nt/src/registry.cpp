// The kernel's registry calls over the machine's registry.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <vector>

#include "win32/errors.h"
#include "win32/registry.h"
#include "zelq/machine.h"
#include "zelq/text.h"
// after the Windows headers, whose names it reuses
#include "kernel_handles.h"
#include "nt/registry.h"
#include "zelq/nt_host.h"

namespace {

using zelq::nt::HandleKind;
using zelq::nt::KernelHandle;

constexpr std::u16string_view kMachinePrefix = u"\\Registry\\Machine\\";

NTSTATUS FromError(LSTATUS error) {
  switch (error) {
    case ERROR_SUCCESS:
      return STATUS_SUCCESS;
    case ERROR_FILE_NOT_FOUND:
      return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
      return STATUS_ACCESS_DENIED;
    case ERROR_KEY_DELETED:
      return STATUS_KEY_DELETED;
    case ERROR_MORE_DATA:
      return STATUS_BUFFER_OVERFLOW;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

std::u16string TextOf(const UNICODE_STRING* name) {
  if (!name || !name->Buffer) return {};
  return std::u16string(name->Buffer, name->Length / sizeof(WCHAR));
}

// Where a name lands: the parent key to open it under, the rest of the path
// below it, and the full kernel path.
struct Target {
  HKEY parent;
  std::u16string sub;
  std::u16string path;
};

NTSTATUS Resolve(POBJECT_ATTRIBUTES attributes, Target* target) {
  if (!attributes || !attributes->ObjectName) return STATUS_OBJECT_NAME_INVALID;
  std::u16string name = TextOf(attributes->ObjectName);
  if (attributes->RootDirectory) {
    KernelHandle root;
    if (!zelq::nt::FindHandle(attributes->RootDirectory, HandleKind::Key, &root)) return STATUS_INVALID_HANDLE;
    // A name relative to a root handle must not start with a backslash; the
    // kernel refuses it rather than treat it as absolute.
    if (!name.empty() && name[0] == u'\\') return STATUS_OBJECT_NAME_INVALID;
    *target = {static_cast<HKEY>(root.object), name, name.empty() ? root.path : root.path + u"\\" + name};
    return STATUS_SUCCESS;
  }
  if (name.size() < kMachinePrefix.size() ||
      !zelq::EqualsNoCase(std::u16string_view(name).substr(0, kMachinePrefix.size()), kMachinePrefix))
    return STATUS_OBJECT_NAME_NOT_FOUND;
  *target = {HKEY_LOCAL_MACHINE, name.substr(kMachinePrefix.size()), name};
  return STATUS_SUCCESS;
}

std::filesystem::path VolatileList() { return zelq::MachineRoot() / "kernel" / "volatile-keys"; }

std::mutex volatileLock;

void RememberVolatile(const std::u16string& path) {
  std::lock_guard<std::mutex> g(volatileLock);
  std::filesystem::create_directories(VolatileList().parent_path());
  std::ofstream out(VolatileList(), std::ios::app);
  out << zelq::Utf8FromUtf16(path) << '\n';
}

HANDLE KeyHandle(HKEY key, std::u16string path) { return zelq::nt::AddHandle({HandleKind::Key, key, std::move(path)}); }

HKEY KeyOf(HANDLE handle, std::u16string* path = nullptr) {
  KernelHandle entry;
  if (!zelq::nt::FindHandle(handle, HandleKind::Key, &entry)) return nullptr;
  if (path) *path = entry.path;
  return static_cast<HKEY>(entry.object);
}

}  // namespace

void CloseKeyHandle(void* key) { RegCloseKey(static_cast<HKEY>(key)); }

NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG, PUNICODE_STRING,
                     ULONG options, PULONG disposition) {
  *key = nullptr;
  Target target;
  if (NTSTATUS status = Resolve(attributes, &target); !NT_SUCCESS(status)) return status;
  HKEY opened;
  DWORD how = 0;
  LSTATUS error = RegCreateKeyExW(target.parent, target.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &opened, &how);
  if (error != ERROR_SUCCESS) return FromError(error);
  // Volatile keys live in memory and are gone at the next boot. The machine
  // registry here is on disk, so the stand-in notes them and BootMachine
  // deletes them; opening an existing key never makes it volatile.
  if (how == REG_CREATED_NEW_KEY && (options & REG_OPTION_VOLATILE)) RememberVolatile(target.path);
  if (disposition) *disposition = how;
  *key = KeyHandle(opened, target.path);
  return STATUS_SUCCESS;
}

NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes) {
  *key = nullptr;
  Target target;
  if (NTSTATUS status = Resolve(attributes, &target); !NT_SUCCESS(status)) return status;
  HKEY opened;
  LSTATUS error = RegOpenKeyExW(target.parent, target.sub.c_str(), 0, access, &opened);
  if (error != ERROR_SUCCESS) return FromError(error);
  *key = KeyHandle(opened, target.path);
  return STATUS_SUCCESS;
}

NTSTATUS ZwDeleteKey(HANDLE handle) {
  HKEY key = KeyOf(handle);
  if (!key) return STATUS_INVALID_HANDLE;
  LSTATUS error = RegDeleteKeyW(key, u"");
  // A key with subkeys cannot be deleted; the user-mode call says "access
  // denied" for it, the kernel's says STATUS_CANNOT_DELETE.
  return error == ERROR_ACCESS_DENIED ? STATUS_CANNOT_DELETE : FromError(error);
}

NTSTATUS ZwQueryValueKey(HANDLE handle, PUNICODE_STRING name, KEY_VALUE_INFORMATION_CLASS what, PVOID buffer,
                         ULONG length, PULONG resultLength) {
  *resultLength = 0;
  HKEY key = KeyOf(handle);
  if (!key) return STATUS_INVALID_HANDLE;
  if (what != KeyValuePartialInformation) return STATUS_INVALID_PARAMETER;
  std::u16string valueName = TextOf(name);
  DWORD type = 0, size = 0;
  LSTATUS error = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
  if (error != ERROR_SUCCESS) return FromError(error);
  constexpr ULONG kHead = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  // Too small for even the header: STATUS_BUFFER_TOO_SMALL and nothing
  // written. Room for the header but not the data: STATUS_BUFFER_OVERFLOW with
  // the header filled in, so a caller learns the type and size and asks again.
  *resultLength = kHead + size;
  if (length < kHead) return STATUS_BUFFER_TOO_SMALL;
  auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  info->TitleIndex = 0;
  info->Type = type;
  info->DataLength = size;
  if (length < kHead + size) return STATUS_BUFFER_OVERFLOW;
  std::vector<BYTE> data(size);
  DWORD got = size;
  error = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &got);
  if (error != ERROR_SUCCESS) return FromError(error);
  std::memcpy(info->Data, data.data(), got);
  info->DataLength = got;
  *resultLength = kHead + got;
  return STATUS_SUCCESS;
}

NTSTATUS ZwSetValueKey(HANDLE handle, PUNICODE_STRING name, ULONG, ULONG type, PVOID data, ULONG size) {
  HKEY key = KeyOf(handle);
  if (!key) return STATUS_INVALID_HANDLE;
  std::u16string valueName = TextOf(name);
  return FromError(RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

namespace zelq::nt {

void BootMachine() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> g(volatileLock);
    std::ifstream in(VolatileList());
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) paths.push_back(line);
    std::error_code ignored;
    std::filesystem::remove(VolatileList(), ignored);
  }
  // Deepest first, so that every key is empty of subkeys when it goes.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& path : paths) {
    std::u16string wide = zelq::Utf16FromUtf8(path);
    if (wide.size() <= kMachinePrefix.size()) continue;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, wide.substr(kMachinePrefix.size()).c_str());
  }
}

}  // namespace zelq::nt
