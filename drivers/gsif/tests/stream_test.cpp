// Samples through the interface: the host's output buffers land in the
// hardware's output slots, the inputs land in the host's input buffers, and
// the host hears of every wrap.
#include <set>

#include "gsif_fixture.h"

namespace brolvane::testing {
namespace {

// Channel 2 at frame 5 gives 0x83000005. The top bit is set in these inputs and clear in the
// output samples the tests expect, so one cannot pass for the other. The frame part repeats after
// 2^24 frames.
int32_t InputSample(uint64_t frame, uint32_t channel) {
  return static_cast<int32_t>(0x80000000u | (channel + 1) << 24 | static_cast<uint32_t>(frame & 0xFFFFFF));
}

class Stream : public GsifTest {
 protected:
  // Every output slot of every period the transfer ran: the host's sample
  // for a used channel, nothing for the others.
  void WatchOutputs(const std::vector<ULONG>& outs, ULONG size) {
    std::set<ULONG> used(outs.begin(), outs.end());
    runner->SetInputs(InputSample);
    // The set is copied into the callback, which runs after this function has returned.
    runner->SetOutputs([this, used, size](uint64_t first, const zelqbus::PeriodShape& shape, const int32_t* area) {
      for (uint32_t b = 0; b < shape.blocks; ++b)
        for (uint32_t c = 0; c < shape.outputs; ++c)
          for (uint32_t f = 0; f < zelqbus::kFramesPerBlock; ++f) {
            uint64_t t = first + b * zelqbus::kFramesPerBlock + f;
            // The output buffer is expected to hold the channel and the index at each place: with
            // a size of 64, channel 3 at frame 70 is 0x03000006.
            int32_t want = used.count(c) ? static_cast<int32_t>(c << 24 | (t % size)) : 0;
            if (area[shape.Output(b, c, f)] != want) ++wrongOutputs;
          }
    });
  }
  // The buffer is a ring, so it holds the last size frames in order only when the run ends on a
  // wrap. The table's period counts see to that: 8 periods of 3 blocks are 24 blocks, six buffers
  // of 4.
  void ExpectInputs(const std::vector<ULONG>& ins, ULONG size) {
    uint64_t end = runner->Frame();
    for (ULONG c : ins)
      for (ULONG k = 0; k < size; ++k)
        ASSERT_EQ(InputBuffer(c, size)[k], InputSample(end - size + k, c)) << "input " << c << " at " << k;
  }
  void RunPeriods(int n) {
    for (int i = 0; i < n; ++i) runner->RunPeriod();
  }
  int wrongOutputs = 0;
};

TEST_F(Stream, SamplesBothWaysAtEachBufferMultiple) {
  struct Row {
    uint32_t blocks;
    ULONG size;
    std::vector<ULONG> outs, ins;
    int periods;
  };
  const Row rows[] = {
      {2, 32, {0, 3}, {1}, 6},
      {3, 64, {0, 9}, {2, 9}, 8},  // the wrap falls inside a period
      {3, 64, {}, {0, 5}, 8},      // inputs only
      {4, 64, {1}, {}, 4},
  };
  Boot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.blocks);
    // The block count changes while the interface is closed, and the capabilities call after it
    // must come before Open, which accepts only the size the driver then uses.
    ASSERT_TRUE(Machine([&](zelqbus::SimMachine& m) { return m.SetBufferSize(row.blocks, 0, 0).ok(); }));
    ASSERT_EQ(Caps().bufferBytes, row.size * 4);
    ASSERT_EQ(Open(row.outs, row.ins, row.size), 0u);
    // A fresh runner for each row, with the wrap count cleared beside it, so that the wraps can be
    // compared with Frame() / size: 24 blocks at four to a buffer make 6.
    runner = std::make_unique<zelqbus::PeriodRunner>(engine);
    wrongOutputs = 0;
    calls.wraps = 0;
    WatchOutputs(row.outs, row.size);
    ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
    RunPeriods(row.periods);
    EXPECT_TRUE(runner->CanariesHeld());
    EXPECT_EQ(wrongOutputs, 0);
    EXPECT_EQ(calls.wraps, static_cast<int>(runner->Frame() / row.size));
    ExpectInputs(row.ins, row.size);
    EXPECT_EQ(host->Command(gsif::kStopAudio, 0, nullptr), 0u);
    EXPECT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  }
}

TEST_F(Stream, CloseWhileRunningStopsTheTransferFirst) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0, 1}, {0}, size), 0u);
  WatchOutputs({0, 1}, size);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  RunPeriods(3);
  EXPECT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  // Read after the close, so the three further periods must add nothing.
  int wraps = calls.wraps;
  // The watch would go on expecting the closed channels' samples.
  runner->SetOutputs(nullptr);
  RunPeriods(3);
  EXPECT_EQ(runner->LastCalled(), 0u) << "no client runs";
  EXPECT_EQ(calls.wraps, wraps);
  EXPECT_EQ(wrongOutputs, 0);
  // Open and start again.
  ASSERT_EQ(Open({2}, {}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  RunPeriods(4);
  EXPECT_GT(calls.wraps, wraps);
}

TEST_F(Stream, DestroyedWhileRunningLeavesTheBus) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0}, {1}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  RunPeriods(2);
  EXPECT_EQ(runner->LastCalled(), 1u);
  // The device stops (the driver's reference goes), then the host lets go.
  EXPECT_EQ(zelq::nt::StopDevice(pdo), STATUS_SUCCESS);
  // One reference is left, the host's, so the transfer keeps being called until the Release below.
  RunPeriods(1);
  EXPECT_EQ(runner->LastCalled(), 1u) << "the host's reference keeps it";
  host->Release();
  host = nullptr;
  RunPeriods(2);
  EXPECT_EQ(runner->LastCalled(), 0u);
}

TEST_F(Stream, UnplugAndReplugWhileStreaming) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  ASSERT_EQ(Open({0, 4}, {3}, size), 0u);
  ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
  RunPeriods(4);
  int before = calls.wraps;
  EXPECT_GT(before, 0);

  Machine([&](zelqbus::SimMachine& m) { return m.Unplug(interfaceId).ok(); });
  bus->InterfaceOffline(pdo);
  gsif::HwCapsRecord caps{};
  EXPECT_EQ(host->Command(gsif::kGetHwCaps, 0, &caps), 7u) << "offline is no interface";
  EXPECT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 3u);
  RunPeriods(2);
  EXPECT_EQ(calls.wraps, before);

  Machine([&](zelqbus::SimMachine& m) { return m.Plug(interfaceId).ok(); });
  EXPECT_TRUE(bus->InterfaceOnline(pdo)) << "the same channels: primed and started again";
  // The new runner has no callbacks yet, so the watch is set again. No start command is sent: the
  // wraps that follow come from the restart made when the interface came online.
  runner = std::make_unique<zelqbus::PeriodRunner>(engine);
  wrongOutputs = 0;
  WatchOutputs({0, 4}, size);
  RunPeriods(8);
  EXPECT_GT(calls.wraps, before);
  EXPECT_EQ(runner->LastCalled(), 1u);
}

}  // namespace
}  // namespace brolvane::testing
