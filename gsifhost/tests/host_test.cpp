// The host stand-in streams a WAV file out of the interface and records
// its inputs, through Brolvane on the simulated bus.
#include <gtest/gtest.h>

#include "brolvane/driver.h"
#include "gsifhost/host.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq_test.h"
#include "zelqwave/wav_file.h"
#include "kernel_machine.h"

namespace gsifhost {
namespace {

// The later checks count on this setup giving a 64-sample buffer and a 48000 stream.
constexpr char kMachine[] = R"(
[driver]
sample-rates = 44100 48000
sample-rate = 48000
buffer-sizes = 3
buffer-size = 3
[interface]
model = 7
)";

// Interleaved samples, each in the high bits of 32.
struct Wav {
  uint16_t channels = 0;
  std::vector<int32_t> samples;
  // A Wav whose channels were not set counts as empty instead of dividing by zero.
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Tags each sample with its source: channel + 1 in the top four bits, seven times the frame in the
// low 28. Channel 4 at frame 1 gives 0x50000007, so a swapped channel or a slipped frame shows up,
// and no sample of channels 0 to 14 is zero.
int32_t InputSample(uint64_t frame, uint32_t channel) {
  return static_cast<int32_t>((channel + 1) << 28 | static_cast<uint32_t>(frame * 7 & 0xFFFFFFF));
}

// Plays a WAV into two outputs and records two inputs into another.
class WavStreamer : public BufferClient {
 public:
  WavStreamer(const Wav& play, Wav* record) : play_(play), record_(record) {}
  // Runs once per buffer. Outputs carry on from where the last call stopped and turn to silence
  // after the file's end, while inputs are appended interleaved, or skipped when there are none.
  void OnBuffer(int32_t* const* outputs, const int32_t* const* inputs, uint32_t samples) override {
    for (uint32_t k = 0; k < samples; ++k, ++played_)
      for (uint16_t c = 0; c < 2; ++c)
        outputs[c][k] = played_ < play_.Frames() ? play_.samples[played_ * play_.channels + c] : 0;
    if (!inputs) return;
    for (uint32_t k = 0; k < samples; ++k)
      for (uint16_t c = 0; c < 2; ++c) record_->samples.push_back(inputs[c][k]);
  }

 private:
  // Held by reference, so the Wav must outlive the streamer.
  const Wav& play_;
  Wav* record_;
  // Counts frames, not samples, across all calls.
  size_t played_ = 0;
};

TEST(Host, StreamsAWavOutAndRecordsTheInputs) {
  zelq::testing::KernelMachine machine;
  ASSERT_TRUE(machine.BootMachine(kMachine));
  PDEVICE_OBJECT pdo = machine.pdo;
  std::string error;
  PDRIVER_OBJECT driver;
  // The driver is loaded, then attached to the device, and only then is the device started;
  // Host::Find below looks for the running interface.
  ASSERT_EQ(zelq::nt::LoadDriver(u"Brolvane64", BrolvaneDriverEntry, &driver), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE), STATUS_SUCCESS);

  Wav play;
  play.channels = 2;
  // Frame 5 on the right is 0x81000005. The top bit keeps every sample nonzero, and the frame
  // number in the low bits would be lost by any path narrower than 32 bits.
  for (uint32_t f = 0; f < 1000; ++f)
    for (uint32_t c = 0; c < 2; ++c) play.samples.push_back(static_cast<int32_t>(0x80000000u | c << 24 | f));
  auto file = zelq::testing::Root() / "play.wav";
  zelqwave::WavWriter writer;
  ASSERT_TRUE(writer.Create(file, {2, 32, 48000}, zelqwave::WavWriter::Replace::kNow, &error)) << error;
  ASSERT_TRUE(writer.Write(play.samples.data(), play.Frames())) << writer.Error();
  ASSERT_TRUE(writer.Finish(&error)) << error;
  // Reading the file back first means a mismatch after streaming can't come from the file itself.
  zelqwave::WavReader reader;
  ASSERT_TRUE(reader.Open(file, {}, &error)) << error;
  Wav loaded{2, std::vector<int32_t>(play.samples.size())};
  ASSERT_EQ(reader.Read(play.Frames(), loaded.samples.data()), play.Frames());
  ASSERT_EQ(loaded.samples, play.samples);

  Wav recorded;
  recorded.channels = 2;
  std::vector<int32_t> heard;  // output channels 0 and 1, interleaved
  {
    // The host and runner live in this block so that both are gone before the device is removed.
    auto host = Host::Find(0, &error);
    ASSERT_TRUE(host) << error;
    gsif::VersionRecord version{};
    EXPECT_EQ(host->Version(&version), 0u);
    EXPECT_EQ(version.major, 2u);
    gsif::HwCapsRecord caps{};
    ASSERT_EQ(host->Capabilities(&caps), 0u);
    ASSERT_EQ(host->BufferSize(), 64u);
    WavStreamer streamer(loaded, &recorded);
    ASSERT_EQ(host->Open({0, 1}, {4, 5}, gsif::kRate48000, &streamer), 0u);
    zelqbus::PeriodRunner runner(machine.engine);
    runner.SetInputs([](uint64_t frame, uint32_t channel) { return InputSample(frame, channel); });
    // Collects frame by frame, left then right, the same order as play.samples, so the two can be
    // compared directly.
    runner.SetOutputs([&](uint64_t, const zelqbus::PeriodShape& shape, const int32_t* area) {
      for (uint32_t b = 0; b < shape.blocks; ++b)
        for (uint32_t f = 0; f < zelqbus::kFramesPerBlock; ++f)
          for (uint32_t c = 0; c < 2; ++c) heard.push_back(area[shape.Output(b, c, f)]);
    });
    ASSERT_EQ(host->Start(), 0u);
    while (runner.Frame() < 1024) runner.RunPeriod();
    // One wrap per 64-sample buffer: at frame 1024 that is 16.
    EXPECT_EQ(host->Wraps(), runner.Frame() / 64);
  }
  ASSERT_GE(heard.size(), play.samples.size());
  // The 24 frames played after the file's 1000 are silence and are cut off before comparing.
  // Nothing is skipped at the front, so the file must start at the very first frame.
  heard.resize(play.samples.size());
  EXPECT_EQ(heard, play.samples) << "the file comes out unchanged";
  ASSERT_EQ(recorded.Frames(), 1024u);
  // Recorded channels 0 and 1 are inputs 4 and 5, as passed to Open.
  for (size_t f = 0; f < recorded.Frames(); ++f)
    for (uint32_t c = 0; c < 2; ++c) ASSERT_EQ(recorded.samples[f * 2 + c], InputSample(f, 4 + c)) << "frame " << f;

  EXPECT_EQ(zelq::nt::RemoveDevice(pdo), STATUS_SUCCESS);
  zelq::nt::UseVirtualClock(true);
  // Unloading waits on the virtual clock, so it runs in its own thread while this one moves the
  // time. The clock is advanced only once that thread is seen waiting.
  std::thread unload([driver] { zelq::nt::UnloadDriver(driver); });
  EXPECT_TRUE(zelq::testing::AwaitCondition([] { return zelq::nt::DelayingThreads() == 1; }));
  zelq::nt::AdvanceClock(10'000'000);
  unload.join();
  zelq::nt::UseVirtualClock(false);
  machine.ShutDownMachine();
  // Checked last, after driver and machine are down, so that whatever is still allocated counts as
  // a leak.
  EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace gsifhost
