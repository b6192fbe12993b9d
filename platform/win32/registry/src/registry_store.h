// The registry's storage: one SQLite database per machine, shared by every
// process of it. Keys are rows with their parent and their folded name;
// values belong to a key by its id. Ids are never reused, so a handle to a
// deleted key can tell. Every change of a key raises the generation of its
// parent's children and of the whole tree (see registry_board.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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

class ChangeBoard;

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
  // Tells this opening of a machine's database from any other of the process.
  uint64_t epoch() const { return epoch_; }
  // Null when the board could not be mapped.
  const std::shared_ptr<ChangeBoard>& board() const { return board_; }

  // Every call below runs inside one; a writing transaction holds the
  // database's write lock from its start, so it never has to upgrade. A
  // commit that changed keys is announced on the board before and after.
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

  // Consecutive children in folded order: their names, each followed by a
  // NUL, and the folded names of the first and last.
  struct Children {
    std::u16string text;
    std::vector<uint32_t> starts;  // of each name in text
    std::string firstFolded, lastFolded;
    size_t size() const { return starts.size(); }
    const char16_t* Name(size_t i) const { return text.data() + starts[i]; }
    size_t Length(size_t i) const { return (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i] - 1; }
  };
  // Up to `count` children in folded order after skipping `skip`: from the
  // first, or from the first after the folded name `after`. ChildrenBefore
  // skips and counts backwards from the last before `before`, and answers
  // in folded order too.
  Children ChildrenFrom(int64_t parent, uint32_t skip, uint32_t count);
  Children ChildrenAfter(int64_t parent, const std::string& after, uint32_t skip, uint32_t count);
  Children ChildrenBefore(int64_t parent, const std::string& before, uint32_t skip, uint32_t count);
  // Generations of the whole tree and of a key's children in the
  // transaction's view; the tree's is put on the board when behind.
  uint64_t TreeGeneration();
  uint64_t ChildGeneration(int64_t parent);

  std::optional<StoredValue> GetValue(int64_t key, const std::u16string& name);
  void SetValue(int64_t key, const std::u16string& name, uint32_t type, const uint8_t* data, size_t size);

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  void CreateSchema();
  [[noreturn]] void Fail(const char* what);
  uint64_t Generation(int64_t parent);
  void ChildrenChanged(int64_t parent);
  Children ReadChildren(sqlite3_stmt* statement, bool backwards);

  std::filesystem::path file_;
  uint64_t epoch_;
  std::shared_ptr<ChangeBoard> board_;
  bool treeChanged_ = false;  // in the open writing transaction
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

// The registry of the current machine, locked for one call of this process.
// Reopens the database when the machine root has changed.
class StoreLock {
 public:
  // The epoch of the store the last lock used: what a reading kept without
  // a lock was read from another store when it differs.
  static uint64_t CurrentEpoch();

  StoreLock();
  RegistryStore& store() { return *store_; }

 private:
  std::unique_lock<std::mutex> lock_;
  RegistryStore* store_;
};

}  // namespace zelq::reg
