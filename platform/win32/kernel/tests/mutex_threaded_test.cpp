// Creating one name from many threads at once: exactly one makes it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "windows.h"

namespace {

// Each round uses a fresh name, so no state carries over from the round before. The eight threads
// spin until all have started, then create the mutex together. Handles stay open until after the
// join, so the name cannot vanish and be created a second time.
TEST(MutexThreads, ExactlyOneCreatorOfAName) {
  for (int round = 0; round < 20; ++round) {
    std::string name = "race-" + std::to_string(round);
    std::atomic<int> ready{0}, made{0};
    std::vector<HANDLE> handles(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < handles.size(); ++i)
      threads.emplace_back([&, i] {
        ready++;
        while (ready.load() < static_cast<int>(handles.size())) std::this_thread::yield();
        handles[i] = CreateMutexA(nullptr, FALSE, name.c_str());
        if (handles[i] && GetLastError() == ERROR_SUCCESS) made++;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 1) << name;
    for (HANDLE h : handles) {
      EXPECT_NE(h, nullptr);
      CloseHandle(h);
    }
  }
}

}  // namespace
