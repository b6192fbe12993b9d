// Open registry keys: the objects behind HKEY values and their rights.
#pragma once
#include <memory>

#include "registry_path.h"
#include "registry_store.h"
#include "registry_subkeys.h"
#include "win32/registry.h"
#include "zelq/handles.h"

namespace zelq::reg {

// One open key, kept in the process's handle table. The predefined keys are
// made afresh on every use and found by their path; an opened key remembers
// its row, so a key deleted and made again under the same name is a
// different key to it.
struct OpenKey : KernelObject {
  Hive hive = Hive::Machine;
  KeyPath path;    // below the hive, with any WOW6432Node in it
  int64_t id = 0;  // 0: find by path (predefined keys)
  REGSAM granted = 0;
  SubkeyCursor subkeys;
};

// Whether the machine's user is an administrator.
bool UserIsAdmin();

// The rights a write needs; refused below HKLM for anyone but an administrator.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// The object of a handle (a fresh one for a predefined key), or null.
std::shared_ptr<OpenKey> LookupKey(HKEY key);

// The row of an open key inside a transaction; ERROR_KEY_DELETED when it is
// gone (ERROR_FILE_NOT_FOUND for a predefined key's missing path).
uint32_t ResolveKey(RegistryStore& store, const OpenKey& key, int64_t* id);

// The row of a path below a hive, or nullopt when some part is missing.
std::optional<int64_t> FindPath(RegistryStore& store, Hive hive, const KeyPath& path);

}  // namespace zelq::reg
