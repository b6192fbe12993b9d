/*
 * Keeps the registry's keys and values in one SQLite database and tells other processes when the
 * key tree changes. A StoreLock hands out the process's single store, opening it again when the
 * machine's database is another one. Work on the store runs inside a Transaction: each added or
 * deleted key bumps counters in the database, and Commit passes the new count to the change board
 * around the SQL commit. Failures of SQLite surface as StoreError, and a transaction left without
 * Commit rolls back.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>

#include "registry_board.h"
#include "registry_path.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace zelq::reg {
namespace {

static_assert(std::endian::native == std::endian::little, "values are stored as UTF-16LE bytes");

// Long enough for a burst of writers of several processes to drain.
constexpr int kBusyTimeoutMs = 30000;

// Binds in order, steps once, and resets the statement when done.
class Statement {
 public:
  // Borrows a statement from the store's cache and does not own it. Two of these over the same SQL
  // must not be alive at once, since they would share one cursor and one set of bindings.
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // user of the cached statement depends on this.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Statement& Bind(int64_t v) {
    sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  Statement& Bind(const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before the step.
    sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(const uint8_t* data, size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    sqlite3_bind_blob(s_, ++n_, size ? data : reinterpret_cast<const uint8_t*>(""), static_cast<int>(size),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW or SQLITE_DONE; anything else is a failure of the store.
  int Step() { return sqlite3_step(s_); }
  sqlite3_stmt* get() { return s_; }

 private:
  sqlite3_stmt* s_;
  int n_ = 0;
};

std::u16string ColumnText(sqlite3_stmt* s, int column) {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  // The byte count is asked for after the text, so it is the length of the UTF-8 form. A NULL
  // column reads as empty text.
  return Utf16FromUtf8(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : "");
}

// Numbers the stores opened by this process from 1 up, which leaves 0 free to mean that no store
// is open.
std::atomic<uint64_t> g_epochs{0};

}  // namespace

RegistryStore::RegistryStore(const std::filesystem::path& file) : file_(file), epoch_(++g_epochs) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; the message lives in it and
    // must be copied before the close.
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + file.string() + ": " + why);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Switching a new database to WAL can answer "locked" at once, without
  // waiting, while another process does the same: the first opening is
  // done by one process at a time.
  std::filesystem::path lockFile = file;
  lockFile += ".init-lock";
  int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The lock is a help, not a condition: if its file cannot be opened, the setup goes on without
  // it. Closing the descriptor releases it, on the failing path too.
  if (lock >= 0) flock(lock, LOCK_EX);
  std::filesystem::path boardFile = file;
  boardFile += "-changes";
  // May be null, so each use of the board checks for it first.
  board_ = ChangeBoard::Open(boardFile);
  try {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    CreateSchema();
  } catch (...) {
    if (lock >= 0) close(lock);
    // A constructor that throws gets no destructor call, so everything is released here.
    // Statements go first, because sqlite3_close refuses a connection that still has some.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  if (lock >= 0) close(lock);
}

RegistryStore::~RegistryStore() {
  for (auto& [sql, s] : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void RegistryStore::Fail(const char* what) { throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_)); }

void RegistryStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

sqlite3_stmt* RegistryStore::Prepare(const char* sql) {
  // Each SQL text is compiled once per connection and kept until the store closes.
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) Fail(sql);
  statements_[sql] = s;
  return s;
}

void RegistryStore::CreateSchema() {
  // The write lock is taken before the first look at the schema. The whole setup runs at every
  // opening, so each step must do no harm to a database that already has its tables and keys.
  Transaction t(*this, true);
  // AUTOINCREMENT keeps the id of a deleted key from being given out again; an open handle
  // remembers only the id and would otherwise come to mean a newer key. UNIQUE(parent, folded)
  // allows one spelling of a name per parent.
  Exec(
      "CREATE TABLE IF NOT EXISTS keys("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " parent INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " folded TEXT NOT NULL,"
      " UNIQUE(parent, folded));"
      // Listing a key's children reads this index alone.
      "CREATE INDEX IF NOT EXISTS keys_listed ON keys(parent, folded, name);"
      "CREATE TABLE IF NOT EXISTS vals("
      " key INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " folded TEXT NOT NULL,"
      " type INTEGER NOT NULL,"
      " data BLOB NOT NULL,"
      " PRIMARY KEY(key, folded)) WITHOUT ROWID;"
      // Row 0 counts the changes of every key.
      "CREATE TABLE IF NOT EXISTS key_changes("
      " parent INTEGER PRIMARY KEY,"
      " generation INTEGER NOT NULL);"
      "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
      " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
      " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');");
  // The keys every Windows machine has, in both views.
  const std::vector<std::pair<int64_t, KeyPath>> standard = {
      {kMachineRoot, {u"SOFTWARE", u"Classes", u"WOW6432Node"}},
      {kMachineRoot, {u"SOFTWARE", u"WOW6432Node"}},
      {kMachineRoot, {u"SYSTEM"}},
      {kUserRoot, {u"Software", u"Classes"}},
  };
  // Walks each path and adds only what is missing. In a new database the first path adds three
  // keys; the second then finds SOFTWARE and adds just its WOW6432Node.
  for (auto& [root, path] : standard) {
    int64_t id = root;
    for (auto& name : path) {
      auto child = FindChild(id, name);
      id = child ? *child : AddChild(id, name);
    }
  }
  // Under the write lock, as the board asks.
  if (board_) board_->Adopt(Generation(0));
  t.Commit();
}

RegistryStore::Transaction::Transaction(RegistryStore& store, bool write) : store_(store) {
  store_.treeChanged_ = false;
  // A writer takes the write lock at once. Starting with a plain BEGIN and writing after a read
  // could fail because another process had written in between.
  store_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

RegistryStore::Transaction::~Transaction() {
  // Runs when Commit was not reached or threw. It calls SQLite directly, since Exec would throw
  // from a destructor.
  if (open_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  store_.treeChanged_ = false;
}

void RegistryStore::Transaction::Commit() {
  uint64_t generation = 0;
  if (store_.treeChanged_ && store_.board_) {
    // Reads this transaction's own count, not yet visible to others. The write lock is held, so no
    // other writer can arrive at the same number for a different change.
    generation = store_.Generation(0);
    store_.board_->Announce(generation);
  }
  // If this throws, open_ stays true and the destructor rolls back. The announcement remains on
  // the board, so earlier readings count as stale until a later commit reaches that generation.
  store_.Exec("COMMIT");
  open_ = false;
  if (generation) store_.board_->Committed(generation);
}

std::optional<int64_t> RegistryStore::FindChild(int64_t parent, const std::u16string& name) {
  Statement s(Prepare("SELECT id FROM keys WHERE parent = ? AND folded = ?"));
  int rc = s.Bind(parent).Bind(Fold(name)).Step();
  if (rc == SQLITE_ROW) return sqlite3_column_int64(s.get(), 0);
  if (rc != SQLITE_DONE) Fail("find key");
  return std::nullopt;
}

int64_t RegistryStore::AddChild(int64_t parent, const std::u16string& name) {
  {
    Statement s(Prepare("INSERT INTO keys(parent, name, folded) VALUES (?, ?, ?)"));
    if (s.Bind(parent).Bind(Utf8FromUtf16(name)).Bind(Fold(name)).Step() != SQLITE_DONE) Fail("add key");
  }
  // Must be read before ChildrenChanged, whose own insert into key_changes can replace the
  // connection's last row id.
  int64_t id = sqlite3_last_insert_rowid(db_);
  ChildrenChanged(parent);
  return id;
}

bool RegistryStore::KeyExists(int64_t id) {
  Statement s(Prepare("SELECT 1 FROM keys WHERE id = ?"));
  int rc = s.Bind(id).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("key exists");
  return rc == SQLITE_ROW;
}

bool RegistryStore::HasChildren(int64_t id) {
  Statement s(Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1"));
  int rc = s.Bind(id).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("has children");
  return rc == SQLITE_ROW;
}

// Removes one key with its values and its counter, but not the keys below it: those rows would
// keep a parent that is gone, so a caller needs to have ruled them out, as HasChildren can. The
// parent is looked up first because its id is lost with the row.
void RegistryStore::DeleteKey(int64_t id) {
  int64_t parent = 0;
  {
    Statement s(Prepare("SELECT parent FROM keys WHERE id = ?"));
    int rc = s.Bind(id).Step();
    if (rc == SQLITE_ROW)
      parent = sqlite3_column_int64(s.get(), 0);
    else if (rc != SQLITE_DONE)
      Fail("delete key");
  }
  {
    Statement s(Prepare("DELETE FROM vals WHERE key = ?"));
    if (s.Bind(id).Step() != SQLITE_DONE) Fail("delete values");
  }
  {
    Statement s(Prepare("DELETE FROM key_changes WHERE parent = ?"));
    if (s.Bind(id).Step() != SQLITE_DONE) Fail("delete key");
  }
  {
    Statement s(Prepare("DELETE FROM keys WHERE id = ?"));
    if (s.Bind(id).Step() != SQLITE_DONE) Fail("delete key");
  }
  ChildrenChanged(parent);
}

void RegistryStore::ChildrenChanged(int64_t parent) {
  // The first change of a row inserts it at 1 and later ones add 1. Adding a key below key 5 thus
  // raises row 5 and row 0 by one each.
  auto count = [&](int64_t row) {
    Statement s(
        Prepare("INSERT INTO key_changes(parent, generation) VALUES (?, 1)"
                " ON CONFLICT(parent) DO UPDATE SET generation = generation + 1"));
    if (s.Bind(row).Step() != SQLITE_DONE) Fail("count a change");
  };
  // Parent 0 is skipped because row 0 is the count of the whole tree and would go up twice.
  if (parent) count(parent);  // the key's children
  count(0);                   // the whole tree
  treeChanged_ = true;
}

uint64_t RegistryStore::Generation(int64_t parent) {
  Statement s(Prepare("SELECT generation FROM key_changes WHERE parent = ?"));
  int rc = s.Bind(parent).Step();
  if (rc == SQLITE_ROW) return static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0));
  if (rc != SQLITE_DONE) Fail("read a generation");
  // No row means that no change has been counted yet, so real counts start at 1.
  return 0;
}

uint64_t RegistryStore::TreeGeneration() {
  uint64_t generation = Generation(0);
  // A writer that died between committing and saying so leaves the board
  // behind the database: any reader brings it up.
  if (board_) board_->Committed(generation);
  return generation;
}

// Parent 0 answers 0 instead of reading row 0, which holds the whole tree's count and not that of
// one key's children.
uint64_t RegistryStore::ChildGeneration(int64_t parent) { return parent ? Generation(parent) : 0; }

// Packs the names one after another, each with its terminator, and notes where each begins: AB and
// C give starts 0 and 3 and five units of text. The folded names of both ends are kept in
// ascending order, so they can serve as bounds for ChildrenBefore and ChildrenAfter.
RegistryStore::Children RegistryStore::ReadChildren(sqlite3_stmt* statement, bool backwards) {
  Children out;
  std::vector<std::u16string> reversed;
  int rc;
  std::string folded;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto* name = sqlite3_column_text(statement, 0);
    auto length = static_cast<size_t>(sqlite3_column_bytes(statement, 0));
    auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    folded.assign(key ? key : "", key ? static_cast<size_t>(sqlite3_column_bytes(statement, 1)) : 0);
    if (out.starts.empty() && reversed.empty()) out.firstFolded = folded;
    if (backwards) {
      // Rows come in descending order here, so they are held back and packed from last to first
      // once all are read.
      reversed.push_back(ColumnText(statement, 0));
      continue;
    }
    out.starts.push_back(static_cast<uint32_t>(out.text.size()));
    // Names are mostly ASCII: widen those without a conversion.
    if (name && std::all_of(name, name + length, [](unsigned char c) { return c < 0x80; })) {
      size_t at = out.text.size();
      out.text.resize(at + length);
      std::copy_n(name, length, out.text.data() + at);
    } else {
      out.text += ColumnText(statement, 0);
    }
    out.text.push_back(0);
  }
  if (rc != SQLITE_DONE) Fail("enumerate keys");
  // folded still holds the last row read; with no rows both ends stay empty.
  out.lastFolded = folded;
  if (backwards) {
    std::swap(out.firstFolded, out.lastFolded);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      out.starts.push_back(static_cast<uint32_t>(out.text.size()));
      out.text += *it;
      out.text.push_back(0);
    }
  }
  return out;
}

// Finds its place by counting rows from the first child, so a large skip makes SQLite step over
// that many index entries. The two calls below start at a known name instead.
RegistryStore::Children RegistryStore::ChildrenFrom(int64_t parent, uint32_t skip, uint32_t count) {
  Statement s(Prepare("SELECT name, folded FROM keys WHERE parent = ? ORDER BY folded LIMIT ? OFFSET ?"));
  s.Bind(parent).Bind(int64_t{count}).Bind(int64_t{skip});
  return ReadChildren(s.get(), false);
}

RegistryStore::Children RegistryStore::ChildrenAfter(int64_t parent, const std::string& after, uint32_t skip,
                                                     uint32_t count) {
  Statement s(
      Prepare("SELECT name, folded FROM keys WHERE parent = ? AND folded > ? ORDER BY folded LIMIT ? OFFSET ?"));
  // skip counts from the first name past after: with children A, B, C and D, after B and skip 1
  // the listing starts at D.
  s.Bind(parent).Bind(after).Bind(int64_t{count}).Bind(int64_t{skip});
  return ReadChildren(s.get(), false);
}

RegistryStore::Children RegistryStore::ChildrenBefore(int64_t parent, const std::string& before, uint32_t skip,
                                                      uint32_t count) {
  Statement s(
      Prepare("SELECT name, folded FROM keys WHERE parent = ? AND folded < ? ORDER BY folded DESC LIMIT ? OFFSET ?"));
  // Descending order makes the limit take the nearest names: before D with count 2 reads C, then
  // B, and ReadChildren returns them as B, C.
  s.Bind(parent).Bind(before).Bind(int64_t{count}).Bind(int64_t{skip});
  return ReadChildren(s.get(), true);
}

std::optional<StoredValue> RegistryStore::GetValue(int64_t key, const std::u16string& name) {
  Statement s(Prepare("SELECT type, data FROM vals WHERE key = ? AND folded = ?"));
  int rc = s.Bind(key).Bind(Fold(name)).Step();
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail("read value");
  StoredValue v;
  v.type = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 0));
  auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s.get(), 1));
  // SQLite gives a null pointer for a blob of no bytes; the count is 0 then and the range is
  // empty.
  v.data.assign(blob, blob + sqlite3_column_bytes(s.get(), 1));
  return v;
}

void RegistryStore::SetValue(int64_t key, const std::u16string& name, uint32_t type, const uint8_t* data, size_t size) {
  // An existing value keeps the case of its name, as Windows keeps it.
  Statement s(
      Prepare("INSERT INTO vals(key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
              " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"));
  if (s.Bind(key).Bind(Utf8FromUtf16(name)).Bind(Fold(name)).Bind(type).BindBlob(data, size).Step() != SQLITE_DONE)
    Fail("write value");
}

namespace {
// Guards g_store and g_inode. The epoch is atomic because CurrentEpoch reads it without taking
// this lock.
std::mutex g_lock;
RegistryStore* g_store = nullptr;  // of the machine last used; reachable until exit
ino_t g_inode = 0;
std::atomic<uint64_t> g_currentEpoch{0};

// The database file's inode, 0 when there is none: a machine made afresh at
// the same path is another machine.
ino_t InodeOf(const std::filesystem::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

StoreLock::StoreLock() : lock_(g_lock) {
  auto file = MachineRoot() / "registry.db";
  // A missing file has inode 0 and so differs from the one remembered: a deleted database is made
  // again at the next lock, even at the same path.
  if (!g_store || g_store->file() != file || InodeOf(file) != g_inode) {
    delete g_store;
    // Pointer and epoch are cleared before the new store is built, because its constructor may
    // throw. The next StoreLock then finds no store and tries again, instead of using the deleted
    // one.
    g_store = nullptr;
    g_currentEpoch = 0;
    g_store = new RegistryStore(file);
    // Taken after the opening, since that is what creates the file of a new machine.
    g_inode = InodeOf(file);
    g_currentEpoch = g_store->epoch();
  }
  store_ = g_store;
}

uint64_t StoreLock::CurrentEpoch() { return g_currentEpoch.load(); }

}  // namespace zelq::reg
