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

}  // namespace
}  // namespace busclient::testing
