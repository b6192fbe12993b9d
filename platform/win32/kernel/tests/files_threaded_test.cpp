// Share modes between threads of one process.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "windows.h"

// Eight threads open one file with share mode 0, and exactly one open may succeed while the others
// must see a sharing violation. Handles are closed only after the latch has counted all eight
// attempts, so a late thread cannot find the file free again.
TEST(ShareModesThreaded, ExactlyOneOfManyExclusiveOpensWins) {
  constexpr int kThreads = 8;
  std::atomic<int> winners{0};
  std::latch tried(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      HANDLE h = CreateFileA("C:\\Windows\\contended.prefs", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0,
                             nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        winners++;
      } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      }
      tried.arrive_and_wait();  // the winner holds the file until everyone has tried
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
}
