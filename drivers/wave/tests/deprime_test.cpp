// Prime, the transfer and the delayed deprime on the kernel's test clock,
// told by what reached the bus driver.
#include "wave_fixture.h"

namespace ostrelin::testing {
namespace {

using Log = std::vector<std::string>;

// The clock counts in units of 100 ns, so 20 * kSecond is 200,000,000 units and a step of 1 is the
// smallest there is.
constexpr int64_t kSecond = 10'000'000;

// Takes the log by value so a caller can pass the entries due before the start. Logs are compared
// whole, so the order counts: channels 0 to 9 first, then the start.
Log Outputs(Log before, const char* start = "StartAudio") {
  for (int c = 0; c < 10; ++c) before.push_back("EnableOutputChannel " + std::to_string(c));
  before.push_back(start);
  return before;
}

class Deprime : public WaveTest {
 protected:
  // The virtual clock goes on before Boot, so that time moves for the driver only through Wait.
  // The mark is taken between Boot and Start, which makes the first Next() return what starting
  // the driver sent.
  void SetUp() override {
    zelq::nt::UseVirtualClock(true);
    Boot();
    mark = Mark();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
  }
  // What reached the bus since the last call.
  Log Next() {
    // Read before the mark moves; the other way round the entries would be skipped.
    Log log = BusLog(mark);
    mark = Mark();
    return log;
  }
  void Wait(int64_t hundredNs) {
    // Advancing the clock only makes the wake-up due. Waiting for the system threads to go idle
    // lets its work reach the log before the caller reads it.
    zelq::nt::AdvanceClock(hundredNs);
    zelq::nt::WaitForSystemThreadsIdle();
  }
  uint64_t mark = 0;
};

TEST_F(Deprime, AStartedDriverPrimesAndDeprimesTwentySecondsLater) {
  EXPECT_EQ(Next(), (Log{"RegisterClient", "SetPeriodCallback", "PrimeClient"}));
  Wait(20 * kSecond - 1);
  EXPECT_EQ(Next(), Log{});
  Wait(1);
  EXPECT_EQ(Next(), Log{"DeprimeClient"});
  Wait(400 * kSecond);
  EXPECT_EQ(Next(), Log{}) << "idle wake-ups do nothing";
}

TEST_F(Deprime, AStreamWithinTheDelayNeedsNoNewPrime) {
  Next();
  zelq::pc::Pin* a = Open(u"ZIZirovAOutput1", 32);
  ASSERT_TRUE(a);
  EXPECT_EQ(Next(), Outputs({}));
  Close(a);  // never ran
  EXPECT_EQ(Next(), (Log{"StopAudio", "DisableOutputChannels"}));
  // Half of the delay has passed when the second stream opens, so its entries hold no PrimeClient.
  Wait(10 * kSecond);
  zelq::pc::Pin* b = Open(u"ZIZirovAOutput2", 32);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_EQ(Next(), Outputs({}));
  Wait(30 * kSecond);
  EXPECT_EQ(Next(), Log{}) << "held while a stream lives";
  Close(b);
  EXPECT_EQ(Next(), (Log{"StopAudio", "DisableOutputChannels"}));
  // The delay counts anew from this close, not from that of the first stream.
  Wait(20 * kSecond - 1);
  EXPECT_EQ(Next(), Log{});
  Wait(1);
  EXPECT_EQ(Next(), Log{"DeprimeClient"});
  EXPECT_EQ(bus->TransferLog(), (Log{"idle 0", "idle 1", "idle 0", "idle 1"}));
}

TEST_F(Deprime, TwoDevicesShareOneTransfer) {
  Next();
  zelq::pc::Pin* out = Open(u"ZIZirovAOutput1", 32);
  zelq::pc::Pin* in = Open(u"ZIZirovAInput3", 16);
  ASSERT_TRUE(out && in);
  EXPECT_EQ(Next(), Outputs({})) << "every output enabled once";
  Close(out);
  // The capture stream still holds the transfer, so closing the render stream sends nothing.
  EXPECT_EQ(Next(), Log{});
  Close(in);
  EXPECT_EQ(Next(), (Log{"StopAudio", "DisableOutputChannels"}));
}

TEST_F(Deprime, OfflineDuringPlaybackThenOnlineRestoresEverything) {
  Next();
  zelq::pc::Pin* pin = Open(u"ZIZirovAOutput1", 32);
  ASSERT_TRUE(pin);
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  Next();
  zelq::nt::ClearDebugLines();
  bus->InterfaceOffline(pdo);
  EXPECT_EQ(Next(), (Log{"DisableOutputChannels", "UnregisterClient"}));
  runner->RunPeriod();
  EXPECT_EQ(runner->LastCalled(), 0u);
  EXPECT_TRUE(bus->InterfaceOnline(pdo));
  // The pin stayed open and running throughout; coming online alone registers, primes and restarts
  // the transfer.
  EXPECT_EQ(Next(), Outputs({"RegisterClient", "SetPeriodCallback", "PrimeClient"}));
  runner->RunPeriod();
  EXPECT_EQ(runner->LastCalled(), 1u);
  size_t cleared = 0;
  for (const std::string& line : zelq::nt::DebugLines()) cleared += line.starts_with("Clearing stream buffer");
  EXPECT_EQ(cleared, 2u) << "on both sides";
}

TEST_F(Deprime, SleepDeprimesAtOnce) {
  Next();
  zelq::pc::SetPowerState(fdo, PowerDeviceD3);
  EXPECT_EQ(Next(), Log{"DeprimeClient"});
  // Runs past the 20 seconds, so a delayed deprime left over from before the sleep would show up
  // as a second entry.
  Wait(30 * kSecond);
  EXPECT_EQ(Next(), Log{});
  zelq::pc::SetPowerState(fdo, PowerDeviceD0);
  zelq::pc::Pin* pin = Open(u"ZIZirovAOutput1", 32);
  ASSERT_TRUE(pin);
  EXPECT_EQ(Next(), Outputs({"PrimeClient"})) << "the next stream primes";
}

TEST_F(Deprime, AFailedStepLeavesTheDriverUnregisteredUntilOnline) {
  // Offline, then a refused period callback while coming back.
  bus->InterfaceOffline(pdo);
  engine->With([](zelqbus::SimMachine& m) {
    zelqbus::Fault f;
    f.code = 7;
    f.file = "zqclient.c";
    // The fault strikes once, which lets the second InterfaceOnline below succeed.
    f.times = 1;
    m.Faults().Set(12, f);
  });
  Next();
  EXPECT_FALSE(bus->InterfaceOnline(pdo));
  // The refused callback does not cut the sequence short: PrimeClient still follows, and the
  // failure shows in the return value.
  EXPECT_EQ(Next(), (Log{"RegisterClient", "SetPeriodCallback -> 7", "PrimeClient"}));
  NTSTATUS status;
  EXPECT_EQ(Open(u"ZIZirovAOutput1", 32, &status), nullptr);
  EXPECT_EQ(status, STATUS_NOT_IMPLEMENTED) << "no format while not registered";
  bus->InterfaceOffline(pdo);
  EXPECT_TRUE(bus->InterfaceOnline(pdo)) << "the old error does not stick";
  EXPECT_TRUE(Open(u"ZIZirovAOutput1", 32));
}

}  // namespace
}  // namespace ostrelin::testing
