// The registry as the programs use it: exact values, names without case,
// the two views, the old default-value calls, deletion and rights.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "windows.h"
#include "zelq/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}
// The terminator is the NUL that c_str() guarantees after the text. "abcdef" gives 12 bytes
// without it and 14 with it.
Bytes Utf16(const std::u16string& s, bool terminator) {
  return BytesOf(s.c_str(), (s.size() + (terminator ? 1 : 0)) * 2);
}

// A key handle closed at the end of the test.
struct Key {
  HKEY h = nullptr;
  // The close code is ignored, so a test may end with a handle whose key it has deleted. The null
  // check covers opens that failed.
  ~Key() {
    if (h) RegCloseKey(h);
  }
  // Lets a Key stand where the API wants an HKEY*. A handle already held is overwritten without
  // being closed, so each open that should succeed needs a Key of its own.
  HKEY* operator&() { return &h; }
  operator HKEY() const { return h; }
};

// The 32-bit or 64-bit view is passed as part of access; the default names neither.
LSTATUS Create(HKEY root, const char* path, HKEY* out, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out, disposition);
}

// The whole value through the W form: type and bytes, or the error.
struct Read {
  LSTATUS rc;
  DWORD type = 0;
  Bytes data;
};
// Asks twice, as programs do: first without a buffer to learn the size, then with a buffer of
// exactly that size. If the first call fails, data stays empty and rc holds its error.
template <class Char, class Query>
Read QueryWith(Query query, HKEY key, const Char* name) {
  Read r;
  DWORD size = 0;
  r.rc = query(key, name, nullptr, &r.type, nullptr, &size);
  if (r.rc) return r;
  r.data.resize(size);
  // For an empty value the vector's pointer may be null, which makes this a second size query;
  // that answers success and size 0 as well.
  r.rc = query(key, name, nullptr, &r.type, r.data.data(), &size);
  // Cut to the size the second call reports, so a disagreement between the two calls shows in the
  // comparison.
  r.data.resize(size);
  return r;
}
Read QueryW(HKEY key, const char16_t* name) { return QueryWith(RegQueryValueExW, key, name); }
Read QueryA(HKEY key, const char* name) { return QueryWith(RegQueryValueExA, key, name); }

std::vector<std::string> SubkeysA(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    LSTATUS rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    // Any other error would come back at every index, so the loop has to stop here after reporting
    // it.
    if (rc) break;
    // On return the size counts the characters without the terminator.
    EXPECT_EQ(size, strlen(name));
    names.push_back(name);
  }
  return names;
}

TEST(Registry, ValuesKeepTheirTypeAndExactBytes) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Zelq\\Values", &key), ERROR_SUCCESS);
  DWORD dword = 0x01020304;
  const uint8_t binary[] = {0, 1, 0, 0xFF, 7};
  // The default value has to stay the tenth case, because cases[9] is used by position below. The
  // multi text is built with an explicit length of 8 so that its inner NULs are kept; with the
  // terminator it is 18 bytes. The odd-sized text of 3 bytes must come back as 3, neither padded
  // nor cut to whole characters.
  struct Case {
    const char16_t* name;
    DWORD type;
    Bytes data;
  } cases[] = {
      {u"sz", REG_SZ, Utf16(u"C:\\Windows\\ZELQ\\", true)},
      {u"sz without terminator", REG_SZ, Utf16(u"Apartment", false)},
      {u"odd-sized sz", REG_SZ, {'A', 0, 'B'}},
      {u"expand", REG_EXPAND_SZ, Utf16(u"%SystemRoot%\\x", true)},
      {u"multi", REG_MULTI_SZ, Utf16(std::u16string(u"one\0two\0", 8), true)},
      {u"binary", REG_BINARY, BytesOf(binary, sizeof binary)},
      {u"dword", REG_DWORD, BytesOf(&dword, 4)},
      {u"empty binary", REG_BINARY, {}},
      {u"none", REG_NONE, {9, 9}},
      {nullptr, REG_SZ, Utf16(u"the default", true)},
  };
  // All values are written before the first is read, so a write that disturbed another value of
  // the same key would be noticed.
  for (auto& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);
  for (auto& c : cases) {
    Read r = QueryW(key, c.name);
    SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "default");
    EXPECT_EQ(r.rc, ERROR_SUCCESS);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.data);
  }
  EXPECT_EQ(QueryW(key, u"").data, cases[9].data);  // empty name: the default value too

  // Writing again replaces type and bytes.
  ASSERT_EQ(RegSetValueExW(key, u"dword", 0, REG_BINARY, binary, 2), ERROR_SUCCESS);
  // Read by another spelling than it was written with. Two bytes have replaced four, so nothing of
  // the old DWORD may remain behind them.
  Read r = QueryW(key, u"DWORD");
  EXPECT_EQ(r.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(r.data, BytesOf(binary, 2));
}

TEST(Registry, AnsiFormConvertsTextThroughTheCodePage) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Zelq\\Ansi", &key), ERROR_SUCCESS);
  const char text[] = "Caf\xe9 \x80";  // é and € in Windows-1252
  ASSERT_EQ(RegSetValueExA(key, "with", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // One byte less leaves out the terminator. The stored value then has 6 characters, 12 bytes in
  // UTF-16, against 14 for the one above.
  ASSERT_EQ(RegSetValueExA(key, "without", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text - 1),
            ERROR_SUCCESS);
  // All four bytes lie above 0x7F, so a conversion applied to a value that is not text would
  // change them.
  DWORD dword = 0xA1B2C3D4;
  ASSERT_EQ(RegSetValueExA(key, "dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4), ERROR_SUCCESS);

  // The W form shows what was stored; the A form further down shows that the way back yields the
  // original bytes, with a terminator only where one was written.
  EXPECT_EQ(QueryW(key, u"with").data, Utf16(u"Caf\u00e9 \u20ac", true));
  EXPECT_EQ(QueryW(key, u"without").data, Utf16(u"Caf\u00e9 \u20ac", false));
  EXPECT_EQ(QueryW(key, u"dword").data, BytesOf(&dword, 4));
  EXPECT_EQ(QueryA(key, "with").data, BytesOf(text, sizeof text));
  EXPECT_EQ(QueryA(key, "without").data, BytesOf(text, sizeof text - 1));
  EXPECT_EQ(QueryA(key, "dword").data, BytesOf(&dword, 4));

  // Text the code page lacks reads back as '?'.
  Bytes greek = Utf16(u"\u03a9!", true);
  ASSERT_EQ(RegSetValueExW(key, u"greek", 0, REG_SZ, greek.data(), static_cast<DWORD>(greek.size())), ERROR_SUCCESS);
  // Omega becomes one question mark, so 6 bytes of UTF-16 come back as 3: two characters and the
  // terminator.
  EXPECT_EQ(QueryA(key, "greek").data, BytesOf("?!", 3));
}

TEST(Registry, SizeQueryAndTooSmallBuffers) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Zelq\\Sizes", &key), ERROR_SUCCESS);
  Bytes value = Utf16(u"abcdef", true);  // 14 bytes
  ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_SZ, value.data(), 14), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // Without a buffer the call succeeds and reports type and size only.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);  // in the code page's bytes

  uint8_t buffer[32];
  // The filler makes any byte written beyond the value visible in the last check on the buffer.
  memset(buffer, 0xEE, sizeof buffer);
  // One byte short of the 14 needed. The call must fail and still report the full size, so that a
  // caller can retry with a larger buffer.
  size = 13;
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  // The A form measures in its own bytes: 7 are needed, so 6 is one short.
  size = 6;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  size = 14;  // exactly enough
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + 14), value);
  EXPECT_EQ(buffer[14], 0xEE);  // nothing written past the value

  // A buffer without a size pointer is refused, since nothing tells how much it holds.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A null name means the default value, which this key does not have. RegQueryValue differs here
  // and answers an empty text, as OldDefaultValueCalls shows.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, NamesIgnoreCaseAndKeepIt) {
  Key created, again, opened;
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\ZeLq\\MixedCase\\", &created, KEY_ALL_ACCESS, &disposition),
            ERROR_SUCCESS);  // a trailing backslash is allowed
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The disposition is what tells that the other spelling found the existing key instead of making
  // a second one.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "SOFTWARE\\ZELQ\\mixedcase", &again, KEY_ALL_ACCESS, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\zelq\\MIXEDCASE", 0, KEY_READ, &opened), ERROR_SUCCESS);

  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(created, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(again, "ENABLED", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(QueryA(opened, "enabled").data, BytesOf(&one, 4));

  Key parent;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\zelq", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // The spelling of the first creation stays, and the second Create added no sibling. The exact
  // list also needs a registry without the keys of other tests, some of which create theirs below
  // Software\Zelq.
  EXPECT_EQ(SubkeysA(parent), std::vector<std::string>{"MixedCase"});
}

TEST(Registry, BadPathsAndHandles) {
  HKEY key = nullptr;
  // A leading backslash, like the doubled one in the next check, leaves an empty name in the path.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\\\Zelq", &key), ERROR_BAD_PATHNAME);
  // A key name may have at most 255 characters. One more is a wrong parameter, not a bad path.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, ("Software\\" + std::string(256, 'x')).c_str(), &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7777));
  EXPECT_EQ(RegOpenKeyExA(bogus, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds and has no effect on later use.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  // A plain HKEY instead of a Key, because the test closes it itself and then uses the stale
  // handle.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Closed", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // No key is opened between the two closes, so the handle's value cannot have been given out
  // again.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST(Registry, ThirtyTwoBitViewIsSeparate) {
  // Where a write lands and where it can be read from, by view.
  struct Case {
    HKEY root;
    const char* path;
    REGSAM writeView;
    // Each path is opened with the view beside it, where 0 names no view and acts like the 64-bit
    // one. A key written to SOFTWARE\ZELQ in the 32-bit view lies at SOFTWARE\WOW6432Node\ZELQ, so
    // that path finds it without a view flag, while the path it was written by does not.
    std::vector<std::pair<const char*, REGSAM>> seenAt, notSeenAt;
  } cases[] = {
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\ZELQ\\Audio\\ConsolePath",
       KEY_WOW64_32KEY,
       {{"SOFTWARE\\ZELQ\\Audio\\ConsolePath", KEY_WOW64_32KEY},
        {"SOFTWARE\\WOW6432Node\\ZELQ\\Audio\\ConsolePath", 0}},
       {{"SOFTWARE\\ZELQ\\Audio\\ConsolePath", 0}, {"SOFTWARE\\ZELQ\\Audio\\ConsolePath", KEY_WOW64_64KEY}}},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\ZELQ\\Native",
       KEY_WOW64_64KEY,
       {{"SOFTWARE\\ZELQ\\Native", 0}},
       {{"SOFTWARE\\ZELQ\\Native", KEY_WOW64_32KEY}}},
      {HKEY_CLASSES_ROOT,
       "CLSID\\{7c1e9a24-5d38-4b6f-a0e2-91f4c3d86b57}",
       KEY_WOW64_32KEY,
       {{"CLSID\\{7C1E9A24-5D38-4B6F-A0E2-91F4C3D86B57}", KEY_WOW64_32KEY}},
       {{"CLSID\\{7c1e9a24-5d38-4b6f-a0e2-91f4c3d86b57}", 0}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    Key key;
    ASSERT_EQ(Create(c.root, c.path, &key, KEY_WRITE | c.writeView), ERROR_SUCCESS);
    // The checks below look only for the key; this write shows that the handle made in the view
    // can be used.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1), ERROR_SUCCESS);
    for (auto& [path, view] : c.seenAt) {
      Key seen;
      EXPECT_EQ(RegOpenKeyExA(c.root, path, 0, KEY_READ | view, &seen), ERROR_SUCCESS) << path << " view " << view;
    }
    for (auto& [path, view] : c.notSeenAt) {
      Key unseen;
      EXPECT_EQ(RegOpenKeyExA(c.root, path, 0, KEY_READ | view, &unseen), ERROR_FILE_NOT_FOUND)
          << path << " view " << view;
    }
  }
  // The 32-bit classes lie below the machine's Classes\WOW6432Node.
  Key classes;
  // Found because the third case created its CLSID path through HKEY_CLASSES_ROOT in the 32-bit
  // view.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\WOW6432Node\\CLSID", 0, KEY_READ, &classes),
            ERROR_SUCCESS);
  // A key opened in the 32-bit view keeps its children there.
  Key zelq32, audio;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ", 0, KEY_READ | KEY_WOW64_32KEY, &zelq32), ERROR_SUCCESS);
  // No view is named here. Audio was created only in the 32-bit view, so finding it shows that the
  // path is followed from the parent handle's own place.
  EXPECT_EQ(RegOpenKeyExA(zelq32, "Audio", 0, KEY_READ, &audio), ERROR_SUCCESS);
}

TEST(Registry, ClassesRootIsTheMachinesClasses) {
  Key server;
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", &server),
            ERROR_SUCCESS);
  // The text has 13 characters, so with its terminator it takes 14 * 2 = 28 bytes.
  ASSERT_EQ(RegSetValueExW(server, nullptr, 0, REG_SZ, Utf16(u"/plugins/a.so", true).data(), 28), ERROR_SUCCESS);
  Key seen;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Classes\\CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32", 0,
                          KEY_READ, &seen),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryW(seen, nullptr).data, Utf16(u"/plugins/a.so", true));
}

TEST(Registry, EnumerationIsAlphabeticalAndEnds) {
  Key parent;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Zelq\\Dorvel Control Surface", &parent), ERROR_SUCCESS);
  // Created out of order, so the sorted answer cannot come from the order of creation.
  for (const char* name : {"beta", "_under", "Alpha", "gamma", "ALPHA2"}) {
    Key child;
    ASSERT_EQ(Create(parent, name, &child), ERROR_SUCCESS);
  }
  // Names compare by their upper case. The underscore (0x5F) comes after Z (0x5A) and so goes
  // last; compared in lower case it would come before a (0x61) and go first.
  EXPECT_EQ(SubkeysA(parent), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma", "_under"}));

  char16_t name[8];
  // For names the size counts characters, not bytes: 8 go in with room for the terminator, and 4
  // come back without it.
  DWORD size = 8;
  EXPECT_EQ(RegEnumKeyExW(parent, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"beta");
  EXPECT_EQ(size, 4u);
  size = 6;  // "ALPHA2" needs 7 with its terminator
  EXPECT_EQ(RegEnumKeyExW(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  char ansi[8];
  size = 6;
  EXPECT_EQ(RegEnumKeyExA(parent, 1, ansi, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 8;
  // Five subkeys have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(parent, 5, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Enumerating needs the right to.
  Key valuesOnly;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zelq\\Dorvel Control Surface", 0, KEY_QUERY_VALUE, &valuesOnly),
            ERROR_SUCCESS);
  size = 8;
  // Index 0 exists, so only the missing right to enumerate can be the reason for the refusal.
  EXPECT_EQ(RegEnumKeyExW(valuesOnly, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
}

// The subkeys of one key as the registry lists them: ASCII names in the
// order of their upper case.
class Listing {
 public:
  // Keyed by the upper case, so a name that differs only in case would replace the old one, just
  // as the registry holds one key for both.
  void Add(const std::string& name) { names_[Upper(name)] = name; }
  void Remove(const std::string& name) { names_.erase(Upper(name)); }
  size_t size() const { return names_.size(); }
  // Steps through the map from its start, which is quick enough for some hundreds of names. The
  // index must be below size().
  const std::string& At(size_t i) const { return std::next(names_.begin(), static_cast<std::ptrdiff_t>(i))->second; }
  // The listing must not be empty, or size() - 1 would wrap around. The caller deletes only while
  // more than one name is left.
  const std::string& Any(std::mt19937& random) const {
    return At(std::uniform_int_distribution<size_t>(0, names_.size() - 1)(random));
  }

 private:
  static std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can have.
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::map<std::string, std::string> names_;
};

// Each call answers the subkey that has the index at the time of the call,
// whatever was added or removed since the handle's last call, in whatever
// order the indexes come.
TEST(Registry, IndexesFollowKeysAddedAndRemovedBetweenCalls) {
  // parent and second are two handles to the same key, each with a position of its own in the
  // listing. A change made through one must show in the other.
  Key parent, elsewhere, second;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Listed", &parent), ERROR_SUCCESS);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Elsewhere", &elsewhere), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Listed", 0, KEY_READ, &second), ERROR_SUCCESS);
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 random(2024);
  Listing listing;
  int made = 0;
  // A null model is for keys that are not in the tested listing. A failed ASSERT in here leaves
  // only the lambda, not the test.
  auto add = [&](HKEY under, Listing* model) {
    // Gives "KEY 0", "key 7919", "key 15838", "KEY 23757" and so on. 7919 shares no factor with
    // 100000, so no number repeats within 100000 names, and new keys land all over the order
    // instead of at its end.
    std::string name = (made % 3 ? "key " : "KEY ") + std::to_string((made * 7919) % 100000);
    ++made;
    Key child;
    ASSERT_EQ(Create(under, name.c_str(), &child), ERROR_SUCCESS);
    if (model) model->Add(name);
  };
  // Enough for several runs of SubkeyCursor: an undisturbed walk upwards reads 16 names, then 64,
  // then asks for 256, so it crosses run borders at the indexes 16 and 80.
  for (int i = 0; i < 300; ++i) add(parent, &listing);

  // A walk over one handle's indexes: up, down or anywhere.
  struct Walk {
    HKEY handle;
    // Signed, so that a walk downwards can reach -1, which marks it as finished.
    int64_t index = 0;
    int step = 1;  // 0: anywhere
  };
  // Keeps the handle and picks a new walk: up from the first, up from anywhere, down from the
  // last, or a random index at each call. A start anywhere may lie up to one index past the first
  // free one, to ask beyond the end as well.
  auto start = [&](Walk& w) {
    switch (random() % 4) {
      case 0:
        w = {w.handle, 0, 1};
        break;
      case 1:
        w = {w.handle, static_cast<int64_t>(random() % (listing.size() + 2)), 1};
        break;
      case 2:
        w = {w.handle, static_cast<int64_t>(listing.size()) - 1, -1};
        break;
      default:
        w = {w.handle, 0, 0};
        break;
    }
  };
  Walk walks[2] = {{parent}, {second}};
  for (int call = 0; call < 4000; ++call) {
    // Three of twenty draws change the registry before the call: add, delete, or add elsewhere,
    // about 200 of each in 4000 calls. The rest let the walks run on undisturbed.
    int action = static_cast<int>(random() % 20);
    if (action == 0) {
      add(parent, &listing);
    } else if (action == 1 && listing.size() > 1) {
      std::string name = listing.Any(random);
      ASSERT_EQ(RegDeleteKeyA(parent, name.c_str()), ERROR_SUCCESS);
      listing.Remove(name);
    } else if (action == 2) {
      // This raises the generation of the whole tree but not that of the listed key's children, so
      // the cursor must check again and may keep the names it holds.
      add(elsewhere, nullptr);  // a change of another key
    }
    // The walks take turns at random, so several changes can fall between two calls on one handle.
    Walk& w = walks[random() % 2];
    if (w.step == 0) w.index = static_cast<int64_t>(random() % (listing.size() + 2));
    if (w.index < 0) start(w);
    char name[256];
    DWORD size = sizeof name;
    LSTATUS rc = RegEnumKeyExA(w.handle, static_cast<DWORD>(w.index), name, &size, nullptr, nullptr, nullptr, nullptr);
    // The model decides by its size at this moment: a deletion may have put the index of a running
    // walk past the end. The index is not adjusted for names added or removed before it, since a
    // call answers by position alone.
    if (static_cast<size_t>(w.index) < listing.size()) {
      ASSERT_EQ(rc, ERROR_SUCCESS) << "call " << call << " index " << w.index;
      ASSERT_EQ(std::string(name), listing.At(static_cast<size_t>(w.index))) << "call " << call;
      w.index += w.step;
    } else {
      ASSERT_EQ(rc, ERROR_NO_MORE_ITEMS) << "call " << call << " index " << w.index;
      start(w);
    }
  }
}

TEST(Registry, ListingADeletedKeySaysSo) {
  Key parent;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Going", &parent), ERROR_SUCCESS);
  for (const char* name : {"a", "b"}) {
    Key child;
    ASSERT_EQ(Create(parent, name, &child), ERROR_SUCCESS);
  }
  char name[8];
  DWORD size = sizeof name;
  // Fills the handle's cursor with both names, so that an answer taken from kept names after the
  // deletion would be noticed.
  ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The subkeys go first, because a key that still has any cannot be deleted.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Going\\a"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Going\\b"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Going"), ERROR_SUCCESS);
  size = sizeof name;
  // Neither "no more items" nor a name read earlier will do: the handle's key itself is gone, and
  // both indexes must say so.
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST(Registry, DeleteOnlyKeysWithoutSubkeys) {
  Key leaf;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\ZELQ Audio\\Sub", &leaf), ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(leaf, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);

  // The refusal must leave the whole branch in place, which the open of Sub confirms.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio"), ERROR_ACCESS_DENIED);
  Key still;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\ZELQ Audio\\Sub", 0, KEY_READ, &still), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "software\\asio\\zelq audio\\SUB"), ERROR_SUCCESS);
  // Handles to a deleted key say so, even after a key of that name is made again.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(leaf, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_KEY_DELETED);
  Key remade;
  // The new key gets an id of its own, since ids are never reused. The old handle keeps the old id
  // and therefore does not come to mean the new key.
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\ZELQ Audio\\Sub", &remade), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExA(remade, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // values went too
  EXPECT_EQ(RegDeleteKeyW(remade, u""), ERROR_SUCCESS);  // empty: the key itself

  // Possible now that Sub is gone. The same call again finds nothing to delete.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio"), ERROR_FILE_NOT_FOUND);
  // An empty path means the key of the handle, and a predefined root is not to be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);

  // RegDeleteKeyEx deletes in the view it is given, and only there.
  Key k32, k64;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Both", &k32, KEY_ALL_ACCESS | KEY_WOW64_32KEY), ERROR_SUCCESS);
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Both", &k64), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Both", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
  Key left;
  // The key of the same name in the 64-bit view must have survived; the check after it looks for
  // the deleted one.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Both", 0, KEY_READ, &left), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Both", 0, KEY_READ | KEY_WOW64_32KEY, &left),
            ERROR_FILE_NOT_FOUND);
}

TEST(Registry, RightsOfAHandle) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Rights", &key), ERROR_SUCCESS);
  Key reader, writer;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &reader), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
  DWORD one = 1, size = 4;
  // KEY_READ does not include the right to set values. Rights belong to the handle, not to the
  // key: the next line writes the same value through another handle.
  EXPECT_EQ(RegSetValueExA(reader, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(writer, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  // The value exists by now, so the refusal comes from the missing right to query and not from a
  // missing value.
  EXPECT_EQ(RegQueryValueExA(writer, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(reader, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  Key child;
  EXPECT_EQ(Create(reader, "new", &child), ERROR_ACCESS_DENIED);  // creating needs KEY_CREATE_SUB_KEY
  // Unlike the call above, this one only opens an existing key, so read access is enough.
  // GENERIC_READ must include the right to query values.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\Rights", &child, GENERIC_READ), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(child, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

TEST(Registry, OnlyAnAdministratorWritesTheMachine) {
  Key existing;
  // Created while writing is still allowed, so that the refusals below concern a key that exists.
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel\\FireWire Surface Prefs", &existing), ERROR_SUCCESS);
  DWORD one = 1, size = 0;
  ASSERT_EQ(RegSetValueExA(existing, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  // From here on the calls are made by a user who is no administrator; the setting takes effect
  // without a restart.
  zelq::SetMachineSetting("user.admin", "0");

  Key key;
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\New", &key), ERROR_ACCESS_DENIED);
  // Create asks for full access by default, so it is refused even though the key exists and
  // nothing would be made.
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel\\FireWire Surface Prefs", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{x}", &key, KEY_WRITE | KEY_WOW64_32KEY), ERROR_ACCESS_DENIED);
  // Refused at the open already, because the access asked for includes writing.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Audio\\ConsolePath", REG_SZ, "C:\\", 0),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel\\FireWire Surface Prefs"), ERROR_ACCESS_DENIED);

  // Reading stays open, and the user's own hive stays writable.
  Key reader;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel\\FireWire Surface Prefs", 0, KEY_READ, &reader),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(reader, "Enabled", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // This handle was opened with KEY_READ, so it could not write for an administrator either.
  EXPECT_EQ(RegSetValueExA(reader, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\ZELQ", &key), ERROR_SUCCESS);
}

TEST(Registry, OldDefaultValueCalls) {
  // RegSetValue stores the text with its terminator, whatever size it is given.
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{c}", REG_SZ, u"Quimbrel", 3), ERROR_SUCCESS);
  Key key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{c}", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(QueryW(key, nullptr).data, Utf16(u"Quimbrel", true));
  // The old call stores text only; any type but REG_SZ is a wrong parameter.
  EXPECT_EQ(RegSetValueA(key, nullptr, REG_DWORD, "x", 1), ERROR_INVALID_PARAMETER);

  char text[260];
  LONG size = sizeof text;
  ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{c}", text, &size), ERROR_SUCCESS);
  // Eight characters and the terminator, in bytes of the code page.
  EXPECT_EQ(size, 9);
  EXPECT_STREQ(text, "Quimbrel");
  // Too small for the 9 bytes, and as with the newer calls the size needed comes back with the
  // error.
  size = 4;
  EXPECT_EQ(RegQueryValueA(key, nullptr, text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 9);
  char16_t wide[16];
  size = sizeof wide;
  ASSERT_EQ(RegQueryValueW(key, u"", wide, &size), ERROR_SUCCESS);
  // The W form counts bytes here too, 9 characters of 2 bytes, unlike the name sizes of
  // RegEnumKeyExW.
  EXPECT_EQ(size, 18);
  EXPECT_EQ(std::u16string(wide), u"Quimbrel");

  // A value stored without its terminator reads back without one.
  Bytes bare = Utf16(u"C:\\Windows\\ZELQ\\", false);
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, bare.data(), static_cast<DWORD>(bare.size())), ERROR_SUCCESS);
  // The filler shows where the call stops writing: the comparison takes 17 characters, the 16 of
  // the text and one x that must still be there in place of a terminator.
  memset(text, 'x', sizeof text);
  size = sizeof text;
  ASSERT_EQ(RegQueryValueA(key, nullptr, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(std::string(text, 17), "C:\\Windows\\ZELQ\\x");

  // An existing key without a default value has the empty text; a missing key fails.
  Key empty;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Empty", &empty), ERROR_SUCCESS);
  size = sizeof text;
  ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Empty", text, &size), ERROR_SUCCESS);
  // The empty text is its terminator alone.
  EXPECT_EQ(size, 1);
  EXPECT_STREQ(text, "");
  size = sizeof text;
  EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Missing", text, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, EachMachineHasItsOwnRegistry) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Here", &key), ERROR_SUCCESS);
  auto first = zelq::MachineRoot();
  auto other = first / "other-machine";
  // The root is looked up again at the next registry call, which then opens the other machine's
  // database.
  setenv("ZELQ_ROOT", other.c_str(), 1);
  Key there;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &there), ERROR_FILE_NOT_FOUND);
  // Back at the first root the key must still be there, so switching away has lost nothing.
  setenv("ZELQ_ROOT", first.c_str(), 1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &there), ERROR_SUCCESS);

  // A machine made afresh at the same place starts empty.
  std::filesystem::remove(first / "registry.db");
  // The log and its shared-memory index go with the database, so that no old page can find its way
  // into the new one.
  std::filesystem::remove(first / "registry.db-wal");
  std::filesystem::remove(first / "registry.db-shm");
  Key fresh;
  // On a POSIX system a removed file lives on for whoever has it open, so a store that kept its
  // old connection would still find the key. The missing file has to be noticed.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &fresh), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\New", &fresh), ERROR_SUCCESS);
  // The new key must have gone into a new file at this path, not into the removed one.
  EXPECT_TRUE(std::filesystem::exists(first / "registry.db"));
}

}  // namespace
