// The registry's storage: one SQLite database per machine, shared by every
// process of it. Keys are rows with their parent and their folded name;
// values belong to a key by its id. Ids are never reused, so a handle to a
// deleted key can tell.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelq::reg {

// The storage failed (the database cannot be opened, stays busy, is full).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

class RegistryStore {
 public:
  static constexpr int64_t kMachineRoot = 1;
  static constexpr int64_t kUserRoot = 2;

  explicit RegistryStore(const std::filesystem::path& file);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Every call below runs inside one; a writing transaction holds the
  // database's write lock from its start, so it never has to upgrade.
  class Transaction {
   public:
    Transaction(RegistryStore& store, bool write);
    ~Transaction();  // rolls back unless committed
    void Commit();

   private:
    RegistryStore& store_;
    bool open_ = true;
  };

  std::optional<int64_t> FindChild(int64_t parent, const std::u16string& name);
  int64_t AddChild(int64_t parent, const std::u16string& name);
  bool KeyExists(int64_t id);
  bool HasChildren(int64_t id);
  // Removes a key and its values (not its subkeys: the caller refuses those).
  void DeleteKey(int64_t id);
  // Name of child number index in folded order.
  std::optional<std::u16string> ChildAt(int64_t parent, uint32_t index);

  std::optional<StoredValue> GetValue(int64_t key, const std::u16string& name);
  void SetValue(int64_t key, const std::u16string& name, uint32_t type, const uint8_t* data, size_t size);

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  void CreateSchema();
  [[noreturn]] void Fail(const char* what);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

// The registry of the current machine, locked for one call of this process.
// Reopens the database when the machine root has changed.
class StoreLock {
 public:
  StoreLock();
  RegistryStore& store() { return *store_; }

 private:
  std::unique_lock<std::mutex> lock_;
  RegistryStore* store_;
};

}  // namespace zelq::reg
