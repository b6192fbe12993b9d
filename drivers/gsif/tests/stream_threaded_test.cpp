// Closing, reopening and destroying the interface while the bus runs
// periods on a thread of its own.
#include <atomic>
#include <memory>
#include <thread>

#include "gsif_fixture.h"

namespace brolvane::testing {
namespace {

class Streaming : public GsifTest {
 protected:
  void StartPeriods() {
    periods = std::thread([this] {
      while (!stop) runner->RunPeriod();
    });
  }
  void StopPeriods() {
    stop = true;
    periods.join();
  }
  std::atomic<bool> stop{false};
  std::thread periods;
};

TEST_F(Streaming, CloseAndReopenWhilePeriodsRun) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  StartPeriods();
  for (int round = 0; round < 20; ++round) {
    std::vector<ULONG> outs{static_cast<ULONG>(round % 10)}, ins{static_cast<ULONG>((round + 3) % 10)};
    ASSERT_EQ(Open(outs, ins, size), 0u);
    ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
    int wraps = calls.wraps;
    ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return calls.wraps > wraps; }));
    if (round % 2) {
      ASSERT_EQ(host->Command(gsif::kStopAudio, 0, nullptr), 0u);
    }
    ASSERT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  }
  StopPeriods();
  EXPECT_TRUE(runner->CanariesHeld());
}

// A host frees what its old context names once SetCallbacks returns: no
// period may still be on its way there. The old callback lingers once, long
// enough for a SetCallbacks that did not wait for it to return meanwhile.
TEST_F(Streaming, ReplacedCallbackIsNotCalledOnceSetCallbacksReturns) {
  static std::atomic<int> late{0};
  struct Context {
    std::atomic<int> wraps{0};
    std::atomic<bool> linger{true}, lingering{false}, replaced{false};
    static void Callback(ULONG64, ULONG64 context) {
      auto* c = reinterpret_cast<Context*>(context);
      ++c->wraps;
      if (c->linger.exchange(false)) {
        c->lingering = true;
        for (int i = 0; i < 20000 && !c->replaced; ++i) std::this_thread::yield();
      }
      if (c->replaced) ++late;
    }
  };
  auto use = [this](Context* c) {
    host->SetCallbacks(0, reinterpret_cast<uintptr_t>(&Context::Callback), reinterpret_cast<uintptr_t>(c));
  };
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0, 1}, {2}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  auto current = std::make_unique<Context>();
  use(current.get());
  StartPeriods();
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return current->lingering.load(); }));
    auto next = std::make_unique<Context>();
    use(next.get());
    current->replaced = true;
    current = std::move(next);  // the old one freed: the address sanitizer sees a late call too
  }
  StopPeriods();
  host->SetCallbacks(0, reinterpret_cast<uintptr_t>(&HostCalls::Callback), reinterpret_cast<uintptr_t>(&calls));
  EXPECT_EQ(late, 0);
}

TEST_F(Streaming, DestroyedWhilePeriodsRun) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0, 1}, {2}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  StartPeriods();
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return calls.wraps > 2; }));
  host->Release();
  host = nullptr;
  EXPECT_EQ(zelq::nt::StopDevice(pdo), STATUS_SUCCESS);
  int wraps = calls.wraps;
  StopPeriods();
  runner->RunPeriod();
  EXPECT_EQ(runner->LastCalled(), 0u);
  EXPECT_EQ(calls.wraps, wraps);
}

}  // namespace
}  // namespace brolvane::testing
