// A damaged registry database (cut short, overwritten, another program's)
// answers every call with an error code, never a crash; a good one in its
// place is used again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows.h"
#include "zelq/machine.h"
#include "zelq_test.h"

namespace {

std::filesystem::path Database() { return zelq::MachineRoot() / "registry.db"; }

// A registry with keys and values over many pages, as one file.
std::string GoodDatabase() {
  // Left unset on purpose of brevity nowhere: the create call below fills it, and the rest of the
  // function works through this handle.
  HKEY kept;
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &kept, nullptr),
      ERROR_SUCCESS);
  // The value alone is larger than 16 pages of 4096 bytes, so it spreads over many pages and
  // damage in the middle of the file has something to hit.
  std::vector<BYTE> large(100000, 0x5A);
  EXPECT_EQ(RegSetValueExA(kept, "large", 0, REG_BINARY, large.data(), static_cast<DWORD>(large.size())),
            ERROR_SUCCESS);
  // UseTheRegistry lists these children and ends on index 300, well below its limit of 1000 calls.
  // It also reads the default value of "child 7".
  for (int i = 0; i < 300; ++i) {
    HKEY child;
    std::string name = "child " + std::to_string(i);
    EXPECT_EQ(RegCreateKeyExA(kept, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(child, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("text"), 5), ERROR_SUCCESS);
    RegCloseKey(child);
  }
  RegCloseKey(kept);
  // What the write-ahead log holds too.
  auto copy = zelq::testing::Root() / "good.db";
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // VACUUM INTO reads through a connection, so it sees committed pages that are still in the log,
  // and writes them as one file with no log beside it. Reading registry.db itself could miss them.
  EXPECT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + copy.string() + "'").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  return zelq::testing::FileContent(copy);
}

// The machine's registry becomes these bytes (a new file, as a copy leaves it).
void Install(const std::string& bytes) {
  // The empty suffix removes the database itself. A log left behind could be applied by SQLite to
  // the new bytes, so the side files go too. Removing a file that does not exist is no error.
  for (const char* suffix : {"", "-wal", "-shm", "-changes"}) {
    std::filesystem::path file = Database();
    file += suffix;
    std::filesystem::remove(file);
  }
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the next registry call opens it.
  std::ofstream(Database(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Overwrite(std::string bytes, size_t at, size_t count, char with) {
  // The length never changes: a range that runs past the end is clipped, and one that starts there
  // changes nothing.
  if (at < bytes.size())
    bytes.replace(at, std::min(count, bytes.size() - at), std::min(count, bytes.size() - at), with);
  return bytes;
}

// A database of another program: a table of the registry's name, other columns.
std::string ForeignDatabase() {
  auto file = zelq::testing::Root() / "foreign.db";
  // The result is a valid SQLite file, so it is the registry's own statements that cannot work
  // with it, not the opening of the file.
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db, "CREATE TABLE keys(x); INSERT INTO keys VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return zelq::testing::FileContent(file);
}

// What a program does with its settings, each call's code in order.
std::vector<LSTATUS> UseTheRegistry() {
  std::vector<LSTATUS> codes;
  HKEY kept = nullptr;
  codes.push_back(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_ALL_ACCESS, &kept));
  // When the key cannot be opened, the remaining calls go to the predefined root, so each of them
  // still has to reach the database.
  HKEY key = kept ? kept : HKEY_CURRENT_USER;
  DWORD size = 0;
  codes.push_back(RegQueryValueExA(key, "large", nullptr, nullptr, nullptr, &size));
  std::vector<BYTE> data(200000);
  size = static_cast<DWORD>(data.size());
  codes.push_back(RegQueryValueExA(key, "large", nullptr, nullptr, data.data(), &size));
  // Only the code that ends the listing is recorded. The limit keeps a damaged index from making
  // the loop endless.
  for (DWORD i = 0; i < 1000; ++i) {
    char name[256];
    DWORD length = sizeof name;
    LSTATUS rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc) {
      codes.push_back(rc);
      break;
    }
  }
  HKEY made = nullptr;
  codes.push_back(RegCreateKeyExA(key, "Made\\Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr));
  DWORD one = 1;
  codes.push_back(RegSetValueExA(made ? made : key, "one", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  if (made) RegCloseKey(made);
  codes.push_back(RegDeleteKeyA(key, "Made\\Here"));
  char text[16];
  LONG textSize = sizeof text;
  codes.push_back(RegQueryValueA(key, "child 7", text, &textSize));
  // Closing adds a code only when the open succeeded: nine codes then for a listing that ends,
  // eight otherwise. An unreadable database thus has no successful close among its codes.
  if (kept) codes.push_back(RegCloseKey(kept));
  return codes;
}

TEST(RegistryDamage, ADamagedDatabaseAnswersErrorCodes) {
  const std::string good = GoodDatabase();
  // The cuts and offsets below need a file of more than 16 pages to land in real content.
  ASSERT_GT(good.size(), 16u * 4096);
  const size_t page = 4096;
  std::string everyPage = good;
  // Starting at the second page spares the file header and the start of the schema, so the
  // database still opens and the damage is met later.
  for (size_t at = page; at < everyPage.size(); at += page) everyPage = Overwrite(everyPage, at, 64, '\xFF');
  // SQLite's header takes the first 100 bytes: a cut at 60 breaks it, while overwriting from 100
  // keeps it and destroys the schema after it. The zeroed page is rounded down to a page start:
  // for 400000 bytes, 200000 / 4096 gives 48, so it begins at 196608.
  struct Case {
    const char* what;
    std::string bytes;
    bool unreadable;  // every call fails
  } cases[] = {
      {"garbage", std::string(8 * page, '\xA5'), true},
      {"cut inside the header", good.substr(0, 60), true},
      {"schema overwritten", Overwrite(good, 100, page - 100, '\x33'), true},
      {"another program's", ForeignDatabase(), true},
      {"first page only", good.substr(0, page), false},
      {"cut in half", good.substr(0, good.size() / 2), false},
      {"cut inside the last page", good.substr(0, good.size() - 100), false},
      {"every page's head overwritten", everyPage, false},
      {"a page in the middle zeroed", Overwrite(good, good.size() / 2 / page * page, page, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed anew for each case, because UseTheRegistry also writes to the database.
    Install(c.bytes);
    for (LSTATUS rc : UseTheRegistry()) {
      if (c.unreadable) {
        EXPECT_EQ(rc, ERROR_REGISTRY_IO_FAILED);
      } else {
        // Damage shows only when a call reads the damaged page, so a success is as acceptable here
        // as a failure. Any code outside this list fails the test.
        EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_NO_MORE_ITEMS ||
                    rc == ERROR_KEY_DELETED || rc == ERROR_REGISTRY_IO_FAILED)
            << rc;
      }
    }
  }
  // A good registry in the damaged one's place is read again.
  Install(good);
  std::vector<LSTATUS> codes = UseTheRegistry();
  // The fourth code is the end of the listing after its 300 children, and the ninth is the close
  // of the opened key.
  EXPECT_EQ(codes, (std::vector<LSTATUS>{ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_NO_MORE_ITEMS,
                                         ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS}));
}

}  // namespace
