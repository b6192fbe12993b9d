#include "registry_keys.h"

#include "win32/errors.h"
#include "zelq/machine.h"

namespace zelq::reg {
namespace {

std::shared_ptr<OpenKey> Predefined(Hive hive, KeyPath path) {
  auto key = std::make_shared<OpenKey>();
  key->hive = hive;
  key->path = std::move(path);
  // A standard user may read the machine's keys but not write them: without
  // elevation, the machine hive is read-only, and writes are refused with
  // ERROR_ACCESS_DENIED rather than redirected.
  key->granted = hive == Hive::Machine && !UserIsAdmin() ? KEY_READ : KEY_ALL_ACCESS;
  return key;
}

}  // namespace

bool UserIsAdmin() { return MachineSetting("user.admin", "1") == "1"; }

std::shared_ptr<OpenKey> LookupKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return Predefined(Hive::Machine, {});
  // HKEY_CLASSES_ROOT is a view of the machine's SOFTWARE\Classes (the
  // per-user merge is left out: no program here registers classes per user).
  if (key == HKEY_CLASSES_ROOT) return Predefined(Hive::Machine, {u"SOFTWARE", u"Classes"});
  if (key == HKEY_CURRENT_USER) return Predefined(Hive::User, {});
  DWORD lastError = GetLastError();  // registry calls leave it alone
  auto open = std::dynamic_pointer_cast<OpenKey>(LookupHandle(reinterpret_cast<HANDLE>(key)));
  SetLastError(lastError);
  return open;
}

std::optional<int64_t> FindPath(RegistryStore& store, Hive hive, const KeyPath& path) {
  int64_t id = hive == Hive::Machine ? RegistryStore::kMachineRoot : RegistryStore::kUserRoot;
  for (auto& name : path) {
    auto child = store.FindChild(id, name);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

uint32_t ResolveKey(RegistryStore& store, const OpenKey& key, int64_t* id) {
  // A handle stays valid after its key is deleted, but every call on it then
  // fails with ERROR_KEY_DELETED, not "not found": the key is gone, not
  // missing. Keys opened by id track that; predefined ones are found by path.
  if (key.id) {
    if (!store.KeyExists(key.id)) return ERROR_KEY_DELETED;
    *id = key.id;
    return ERROR_SUCCESS;
  }
  auto found = FindPath(store, key.hive, key.path);
  if (!found) return ERROR_FILE_NOT_FOUND;
  *id = *found;
  return ERROR_SUCCESS;
}

}  // namespace zelq::reg
