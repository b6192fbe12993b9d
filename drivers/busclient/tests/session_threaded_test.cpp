#include <atomic>
#include <thread>
#include <vector>

#include "bus_fixture.h"

namespace busclient::testing {
namespace {

class SessionStress : public BusClientTest {};

// Commands keep running while the session is destroyed and the bus goes
// offline and back: each answers in full or not at all, and no session
// outlives the test.
TEST_F(SessionStress, DestroyAndOfflineRaceCommands) {
  ApiStatus first{};
  const ULONG outputs = GetOutputCount(&first);
  ASSERT_GT(outputs, 0u);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 150; ++i) {
        ApiStatus status{};
        ULONG n = GetOutputCount(&status);
        if ((n != 0 && n != outputs) || status.code != 0) ++wrong;
      }
    });
  }
  std::thread destroyer([&] {
    for (int i = 0; !stop.load(); ++i) {
      DestroySession();
      if (i % 3 == 0) {
        SetBusOffline(TRUE);
        SetBusOffline(FALSE);
      }
      std::this_thread::yield();
    }
  });
  for (std::thread& t : senders) t.join();
  stop = true;
  destroyer.join();
  EXPECT_EQ(wrong.load(), 0);
  DestroySession();
  EXPECT_EQ(zelq::nt::PoolBlocks(kBusClientPoolTag), 0u);
}

// Records look callbacks up while new ones push the oldest out: a record
// never passes with one callback's function and another's context, and a
// callback still among the last kMostCallbacks remembered always passes.
TEST(CallbackLookup, RecordsRaceRegistrationsThatEvict) {
  KernelModeApiSession* session = new Audio_KernelModeApiSession;
  ASSERT_TRUE(session);
  constexpr uint64_t kFunction = 0x10000, kContext = 0x70000;
  constexpr CallbackKind kKind = CallbackKind::Period;
  constexpr uint64_t kRounds = 200 * KernelModeApiSession::kMostCallbacks;
  std::atomic<uint64_t> remembered{0};  // how many Remember calls returned
  std::atomic<int> torn{0}, lost{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (remembered.load(std::memory_order_acquire) < kRounds) {
        const uint64_t done = remembered.load(std::memory_order_acquire);
        if (done == 0) continue;
        const uint64_t last = done - 1;
        // The slot being rewritten now goes from entry done - kMost to done.
        if (done >= KernelModeApiSession::kMostCallbacks) {
          const uint64_t gone = done - KernelModeApiSession::kMostCallbacks;
          if (session->Registered(kFunction + done, kContext + gone, kKind) ||
              session->Registered(kFunction + gone, kContext + done, kKind))
            ++torn;
        }
        if (!session->Registered(kFunction + last, kContext + last, kKind) &&
            remembered.load(std::memory_order_acquire) < last + KernelModeApiSession::kMostCallbacks)
          ++lost;
      }
    });
  }
  for (uint64_t k = 0; k < kRounds; ++k) {
    session->Remember({kFunction + k, kContext + k, 0}, kKind);
    remembered.store(k + 1, std::memory_order_release);
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(lost.load(), 0);
  EXPECT_FALSE(session->Registered(kFunction, kContext, kKind));
  EXPECT_TRUE(session->Registered(kFunction + kRounds - 1, kContext + kRounds - 1, kKind));
  session->Release();
}

}  // namespace
}  // namespace busclient::testing
