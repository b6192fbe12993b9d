// Opens and closes on several wave devices while periods run.
#include <atomic>
#include <thread>

#include "wave_fixture.h"

namespace ostrelin::testing {
namespace {

class WaveThreaded : public WaveTest {};

TEST_F(WaveThreaded, OpensAndClosesWhilePeriodsRun) {
  Boot();
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  std::atomic<bool> done{false};
  std::atomic<int> periods{0};
  std::thread clock([&] {
    while (!done) {
      runner->RunPeriod();
      ++periods;
      // Back to back, the clock would take the engine's lock again before a
      // waiting client got it, as no hardware period does.
      std::this_thread::yield();
    }
  });
  auto client = [&](const std::u16string& device, USHORT bits) {
    for (int round = 0; round < 25; ++round) {
      auto f = Pcm(2, bits, static_cast<USHORT>(bits / 4));
      std::unique_ptr<zelq::pc::Pin> pin;
      if (!NT_SUCCESS(zelq::pc::Pin::Open(fdo, device, 0, &f.DataFormat, &pin))) continue;
      std::vector<uint8_t> data(512, 0x11);
      pin->Write(data.data(), data.size());
      pin->SetState(KSSTATE_RUN);
      int until = periods + 3;
      // A few periods pass, or the clock stops; never a wall-clock wait.
      while (periods < until && !done) std::this_thread::yield();
      if (round % 3 == 0) pin->SetState(KSSTATE_PAUSE);
    }
  };
  std::thread a(client, u"ZIZirovAOutput1", 32);
  std::thread b(client, u"ZIZirovAOutput3", 16);
  std::thread c(client, u"ZIZirovAInput2", 32);
  std::thread d(client, u"ZIZirovAInput4", 16);
  a.join();
  b.join();
  c.join();
  d.join();
  done = true;
  clock.join();
  EXPECT_TRUE(runner->CanariesHeld());
  uint64_t mark = Mark();
  runner->RunPeriod();
  EXPECT_EQ(runner->LastCalled(), 0u) << "the transfer stopped with the last stream";
  EXPECT_EQ(BusLog(mark), std::vector<std::string>{});
  EXPECT_EQ(OutputSync().prepared, 0);
  EXPECT_EQ(InputSync().prepared, 0);
}

}  // namespace
}  // namespace ostrelin::testing
