// Threads of one program sharing the registry: every write lands and every
// read sees a whole value.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "windows.h"

namespace {

TEST(RegistryThreads, WritersAndReadersShareTheStore) {
  constexpr int kThreads = 4, kCount = 50;
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element and no lock is needed. They
  // are read only after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      // Threads 0 and 2 share T0, 1 and 3 share T1. Value names contain t, so threads compete for
      // the key but not for a value.
      std::string path = "Software\\Threads\\T" + std::to_string(t % 2);  // two threads per key
      for (DWORD i = 0; i < kCount; ++i) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
          ++failures[t];
          continue;
        }
        std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
        DWORD back = 0, size = sizeof back;
        // Registry calls answer 0 for success, so the chain stops at the first failure and a round
        // counts at most one.
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) ||
            RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) ||
            back != i)
          ++failures[t];
        RegCloseKey(key);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  HKEY parent;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, &parent), ERROR_SUCCESS);
  char name[16];
  DWORD size = sizeof name;
  // Index 1 must be T1 and index 2 must not exist: threads creating the same key at once made no
  // duplicate.
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "T1");
  // The call has replaced the size with the length of the name, so the capacity must be set again.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
}

}  // namespace
