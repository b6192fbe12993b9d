// Threads of one program sharing the registry: every write lands, every
// read sees a whole value, and threads listing one handle while keys come
// and go get the names of their indexes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "windows.h"

namespace {

// Both tests start plain threads that call the registry and leave the verdict to the main thread.
// A worker asserts nothing itself: it adds to the vector slot of its own index, so the counters
// need no lock, and the main thread reads them only after joining. The first test has writers
// create and fill shared keys, then checks which keys remain; the second runs listers against a
// thread that keeps changing the same parent.
TEST(RegistryThreads, WritersAndReadersShareTheStore) {
  constexpr int kThreads = 4, kCount = 50;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      // Threads 0 and 2 meet in T0, threads 1 and 3 in T1, so creating the key is contended too.
      std::string path = "Software\\Threads\\T" + std::to_string(t % 2);  // two threads per key
      for (DWORD i = 0; i < kCount; ++i) {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
          ++failures[t];
          continue;
        }
        // The thread number keeps names distinct within a shared key: thread 2 at i = 7 writes
        // v2-7, which thread 0 never touches, so reading back anything but 7 is an error.
        std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
        DWORD back = 0, size = sizeof back;
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) ||
            RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) || back != i)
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
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "T1");
  // The call left the name's length (2) in size, so the full capacity is restored before the next
  // one.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
}

TEST(RegistryThreads, ThreadsListingOneHandleWhileKeysComeAndGo) {
  constexpr int kStable = 200;
  HKEY parent;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Listed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
      ERROR_SUCCESS);
  // Zero padding makes name order match number order (s007 before s010), which lets index i stand
  // for stable key i.
  auto nameOf = [](const char* prefix, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%03d", prefix, i);
    return std::string(name);
  };
  for (int i = 0; i < kStable; ++i) {
    HKEY child;
    ASSERT_EQ(RegCreateKeyExA(parent, nameOf("s", i).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
  }
  // Keys listed after the stable ones come and go; the stable ones keep
  // their indexes throughout.
  std::atomic<int> listersDone{0};
  std::thread changer([&] {
    for (int i = 0; listersDone < 2; ++i) {
      std::string name = nameOf("x", i % 50);
      HKEY child;
      if (RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr) == ERROR_SUCCESS)
        RegCloseKey(child);
      // As 50 is no multiple of 3, the deleted names shift between rounds: x000 goes at i = 0,
      // survives i = 50 and 100, and goes again at 150.
      if (i % 3 == 0) RegDeleteKeyA(parent, name.c_str());
    }
  });
  std::vector<int> wrong(2, 0);
  std::vector<std::thread> listers;
  for (int t = 0; t < 2; ++t)
    listers.emplace_back([&, t] {
      for (int pass = 0; pass < 20; ++pass)
        for (int i = 0; i < kStable; ++i) {
          int index = t == 0 ? i : kStable - 1 - i;  // one up, one down
          char name[16];
          DWORD size = sizeof name;
          if (RegEnumKeyExA(parent, static_cast<DWORD>(index), name, &size, nullptr, nullptr, nullptr, nullptr) ||
              name != nameOf("s", index))
            ++wrong[t];
        }
      ++listersDone;
    });
  for (auto& th : listers) th.join();
  changer.join();
  EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
  RegCloseKey(parent);
}

}  // namespace
