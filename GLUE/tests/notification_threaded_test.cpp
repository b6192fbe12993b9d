// The worker folds notifications into the registration while the UI thread's
// timer takes them: no bit may be lost in between.
#include <atomic>
#include <chrono>
#include <thread>

#include "glue_fixture.h"
#include "zelq_test.h"

namespace {

TEST_F(GlueTest, NoBitIsLostBetweenTheWorkerAndTheTimer) {
  ClientRegistration registration(3);
  constexpr int kRounds = 300;
  std::atomic<int> acknowledged{-1};

  // Each round the worker sends every bit once, then waits until the UI
  // thread has seen them all.
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (int bit = 0; bit < 32; ++bit) registration.OnNotification(1u << ((bit + round) % 32), 0, 0);
      while (acknowledged.load(std::memory_order_acquire) < round) std::this_thread::yield();
    }
  });

  bool allSeen = true;
  for (int round = 0; round < kRounds && allSeen; ++round) {
    uint32_t seen = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zelq::testing::kHangGuardMs);
    while (seen != 0xFFFFFFFFu) {
      if (registration.TakePending())
        seen |= registration.TakeFlags();
      else
        std::this_thread::yield();  // on a busy machine the worker needs the core
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "round " << round << " lost bits " << std::hex << ~seen;
        allSeen = false;
        break;
      }
    }
    acknowledged.store(allSeen ? round : kRounds, std::memory_order_release);
  }
  worker.join();
  EXPECT_FALSE(registration.TakePending() && registration.TakeFlags() != 0) << "nothing left behind";
}

}  // namespace
