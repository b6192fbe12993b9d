#include <cstdio>
#include <cstring>
#include <new>

#include "registry_keys.h"
#include "registry_ops.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/synch.h"

namespace zelq::reg {
namespace {

// Runs one call against the store; a failing store is an I/O error of the
// registry, not a crash of the program.
template <class F>
LSTATUS Guarded(F&& body) {
  try {
    return body();
  } catch (const StoreError& e) {
    fprintf(stderr, "zelq registry: %s\n", e.what());
    return ERROR_REGISTRY_IO_FAILED;
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;  // a damaged database may claim a value of any size
  }
}

// Runs body(store, row) on an open key inside one transaction, committed
// when body succeeds.
template <class F>
LSTATUS WithKey(const OpenKey& key, bool write, F&& body) {
  return Guarded([&]() -> LSTATUS {
    StoreLock lock;
    RegistryStore& store = lock.store();
    RegistryStore::Transaction t(store, write);
    int64_t id = 0;
    if (LSTATUS rc = ResolveKey(store, key, &id)) return rc;
    if (LSTATUS rc = body(store, id)) return rc;
    t.Commit();
    return ERROR_SUCCESS;
  });
}

REGSAM MapGeneric(REGSAM access) {
  REGSAM out =
      access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & (GENERIC_READ | GENERIC_EXECUTE)) out |= KEY_READ;
  if (access & GENERIC_WRITE) out |= KEY_WRITE;
  if (access & GENERIC_ALL) out |= KEY_ALL_ACCESS;
  return out;
}

bool WriteRefused(Hive hive, REGSAM rights) {
  return hive == Hive::Machine && (rights & kWriteRights) && !UserIsAdmin();
}

// Where subKey of an open key lies: the key to walk from (the open key
// itself, or the hive's root when the 32-bit view redirects inside the open
// key's own path) and the names to walk.
struct Target {
  KeyPath full;
  bool fromParent = true;
  KeyPath rest;
};

Target Locate(const OpenKey& parent, const KeyPath& sub, REGSAM access) {
  Target t;
  t.full = parent.path;
  t.full.insert(t.full.end(), sub.begin(), sub.end());
  if (access & KEY_WOW64_32KEY) t.full = RedirectTo32BitView(parent.hive, t.full);
  for (size_t i = 0; i < parent.path.size(); ++i)
    if (Fold(parent.path[i]) != Fold(t.full[i])) t.fromParent = false;
  t.rest.assign(t.full.begin() + static_cast<std::ptrdiff_t>(t.fromParent ? parent.path.size() : 0), t.full.end());
  return t;
}

// The row Locate's walk starts from.
LSTATUS StartOf(RegistryStore& store, const OpenKey& parent, const Target& t, int64_t* id) {
  if (t.fromParent) return ResolveKey(store, parent, id);
  *id = parent.hive == Hive::Machine ? RegistryStore::kMachineRoot : RegistryStore::kUserRoot;
  return ERROR_SUCCESS;
}

LSTATUS OpenOrCreate(HKEY key, const char16_t* subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition) {
  if (!result || (create && !subKey)) return ERROR_INVALID_PARAMETER;
  auto parent = LookupKey(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  KeyPath sub;
  if (LSTATUS rc = ParseKeyPath(subKey, &sub)) return rc;
  REGSAM rights = MapGeneric(access);
  Target target = Locate(*parent, sub, access);
  return Guarded([&]() -> LSTATUS {
    StoreLock lock;
    RegistryStore& store = lock.store();
    RegistryStore::Transaction t(store, create);
    int64_t id = 0;
    if (LSTATUS rc = StartOf(store, *parent, target, &id)) return rc;
    bool created = false;
    for (auto& name : target.rest) {
      if (auto child = store.FindChild(id, name)) {
        id = *child;
        continue;
      }
      if (!create) return ERROR_FILE_NOT_FOUND;
      if (!(parent->granted & KEY_CREATE_SUB_KEY) || WriteRefused(parent->hive, KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
      id = store.AddChild(id, name);
      created = true;
    }
    if (WriteRefused(parent->hive, rights)) return ERROR_ACCESS_DENIED;
    t.Commit();
    auto opened = std::make_shared<OpenKey>();
    opened->hive = parent->hive;
    opened->path = target.full;
    opened->id = id;
    opened->granted = rights;
    *result = reinterpret_cast<HKEY>(InsertHandle(std::move(opened)));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS DeleteKey(HKEY key, const char16_t* subKey, REGSAM view) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  auto parent = LookupKey(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  KeyPath sub;
  if (LSTATUS rc = ParseKeyPath(subKey, &sub)) return rc;
  Target target = Locate(*parent, sub, view);
  if (target.full.empty() || (sub.empty() && !parent->id)) return ERROR_ACCESS_DENIED;  // a predefined key
  return Guarded([&]() -> LSTATUS {
    StoreLock lock;
    RegistryStore& store = lock.store();
    RegistryStore::Transaction t(store, true);
    int64_t id = 0;
    if (LSTATUS rc = StartOf(store, *parent, target, &id)) return rc;
    for (auto& name : target.rest) {
      auto child = store.FindChild(id, name);
      if (!child) return ERROR_FILE_NOT_FOUND;
      id = *child;
    }
    // A key with subkeys is refused as "access denied", a surprising code the
    // callers nonetheless test for: RegDeleteKey never deletes a tree.
    if (WriteRefused(parent->hive, DELETE) || store.HasChildren(id)) return ERROR_ACCESS_DENIED;
    store.DeleteKey(id);
    t.Commit();
    return ERROR_SUCCESS;
  });
}

}  // namespace

LSTATUS ReadValue(HKEY key, const char16_t* name, StoredValue* out) {
  auto open = LookupKey(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->granted & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string valueName = name ? name : u"";
  return WithKey(*open, false, [&](RegistryStore& store, int64_t id) -> LSTATUS {
    auto value = store.GetValue(id, valueName);
    if (!value) return ERROR_FILE_NOT_FOUND;
    *out = std::move(*value);
    return ERROR_SUCCESS;
  });
}

LSTATUS CopyOut(const std::vector<uint8_t>& bytes, uint32_t type, LPDWORD typeOut, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (typeOut) *typeOut = type;
  if (!size) return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  // Too small: ERROR_MORE_DATA with the size needed, and nothing copied, so a
  // caller can ask once with no buffer and again with the right one.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed) memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS CopyOutLegacy(const std::vector<uint8_t>& bytes, void* data, PLONG size) {
  DWORD capacity = size && *size > 0 ? static_cast<DWORD>(*size) : 0;
  LSTATUS rc = CopyOut(bytes, 0, nullptr, static_cast<LPBYTE>(data), size ? &capacity : nullptr);
  if (size) *size = static_cast<LONG>(capacity);
  return rc;
}

LSTATUS ReadDefaultValue(HKEY key, const char16_t* subKey, StoredValue* out) {
  HKEY sub = key;
  if (subKey && *subKey) {
    if (LSTATUS rc = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &sub)) return rc;
  }
  LSTATUS rc = ReadValue(sub, nullptr, out);
  if (sub != key) RegCloseKey(sub);
  // The legacy calls read a key's unnamed value and answer an empty string
  // for a key that has none: only a missing key is an error to them.
  if (rc == ERROR_FILE_NOT_FOUND) {
    *out = StoredValue{REG_SZ, {0, 0}};
    rc = ERROR_SUCCESS;
  }
  return rc;
}

}  // namespace zelq::reg

using namespace zelq::reg;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, const LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  return OpenOrCreate(key, subKey, access, true, result, disposition);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
  // Closing a predefined key is allowed and does nothing.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  // The registry calls answer their error instead of setting the last one,
  // and leave it as it was: CloseHandle must not change it underneath.
  DWORD lastError = GetLastError();
  bool closed = LookupKey(key) && CloseHandle(reinterpret_cast<HANDLE>(key));
  SetLastError(lastError);
  return closed ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  if (LSTATUS rc = ReadValue(key, name, &value)) return rc;
  return CopyOut(value.data, value.type, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // A size without data is a bad pointer to the platform (it would read from
  // null), hence the memory-access code rather than an invalid parameter.
  if (!data && size) return ERROR_NOACCESS;
  auto open = LookupKey(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->granted & KEY_SET_VALUE) || WriteRefused(open->hive, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string valueName = name ? name : u"";
  return WithKey(*open, true, [&](RegistryStore& store, int64_t id) -> LSTATUS {
    store.SetValue(id, valueName, type, data, size);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass, LPDWORD classSize,
                      _FILETIME*) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  auto open = LookupKey(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->granted & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::mutex> held(open->subkeys.lock);
  SubkeyName found;
  uint32_t known = 0;
  LSTATUS rc = open->subkeys.Known(index, &known, &found)
                   ? static_cast<LSTATUS>(known)
                   : WithKey(*open, false, [&](RegistryStore& store, int64_t id) -> LSTATUS {
                       return static_cast<LSTATUS>(open->subkeys.Read(store, id, index, &found));
                     });
  if (rc) return rc;
  // The size in and out differ: in, the room including the terminator; out,
  // the name's length without it.
  if (found.length + 1 > *nameSize) return ERROR_MORE_DATA;
  memcpy(name, found.text, (found.length + 1) * sizeof(char16_t));
  *nameSize = static_cast<DWORD>(found.length);
  if (keyClass && classSize && *classSize) *keyClass = 0;
  if (classSize) *classSize = 0;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, 0); }

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD) { return DeleteKey(key, subKey, access); }

LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  HKEY target = key;
  if (subKey && *subKey) {
    if (LSTATUS rc = RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &target, nullptr)) return rc;
  }
  DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(data) + 1) * sizeof(char16_t));
  LSTATUS rc = RegSetValueExW(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
  if (target != key) RegCloseKey(target);
  return rc;
}

LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  if (LSTATUS rc = ReadDefaultValue(key, subKey, &value)) return rc;
  return CopyOutLegacy(value.data, data, size);
}
