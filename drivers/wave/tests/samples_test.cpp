// Samples through the whole road: a client's pin, the port, the stream's
// engine, the fan-out, the bus driver's period areas, and back.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wave_fixture.h"

namespace ostrelin::testing {
namespace {

// Not zero, so a stream that overwrites the area instead of adding to it gives a different sum,
// and a word nobody touched can be recognised.
constexpr int32_t kPrefill = 0x01010101;

// Holds its own copy of the area, since the checks run only after all periods are over.
struct Period {
  uint64_t frame;
  zelqbus::PeriodShape shape;
  std::vector<int32_t> area;
};

class Samples : public WaveTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Boot();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    runner->SetPrefill(kPrefill);
    // The callback stores into the fixture's own list, in the order the periods run; the render
    // test relies on that order to count the client's frames.
    runner->SetOutputs([this](uint64_t frame, const zelqbus::PeriodShape& shape, const int32_t* area) {
      periods.push_back({frame, shape, std::vector<int32_t>(area, area + size_t{shape.blocks} * shape.Stride())});
    });
  }
  std::vector<Period> periods;
};

// Render sample of frame n, channel c: 32-bit, or a signed 16-bit value
// that is negative for every other frame.
int32_t Render32(uint32_t n, uint32_t c) { return static_cast<int32_t>((n + 1) << 8 | c); }
// Frame 0, channel 0 gives 1 and frame 1, channel 1 gives -6. The values stay small enough for 16
// bits over the 200 frames used: the last one is -798.
int16_t Render16(uint32_t n, uint32_t c) {
  return static_cast<int16_t>((n % 2 ? -1 : 1) * static_cast<int32_t>(n * 4 + c + 1));
}
// Input sample with the high bits set.
int32_t Input(uint64_t frame, uint32_t channel) {
  // Frame 1 on channel 9 gives 0x80000195: the top bit, the frame from bit 8 up, the channel from
  // bit 4 up and a fixed 5.
  return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(frame) << 8 | channel << 4 | 0x5);
}

TEST_P(Samples, RenderAddsTheClientsFramesIntoItsChannelsOnly) {
  const int bits = GetParam();
  zelq::pc::Pin* pin = Open(u"ZIZirovAOutput2", static_cast<USHORT>(bits));  // channels 2 and 3
  ASSERT_TRUE(pin);
  // Fewer than the 224 frames that run, and not a multiple of 32. The data ends 8 frames into a
  // period, and from there on the area must hold the prefill alone.
  constexpr uint32_t kFrames = 200;
  std::vector<uint8_t> data;
  for (uint32_t n = 0; n < kFrames; ++n) {
    for (uint32_t c = 0; c < 2; ++c) {
      if (bits == 32) {
        int32_t s = Render32(n, c);
        data.insert(data.end(), reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 4);
      } else {
        int16_t s = Render16(n, c);
        data.insert(data.end(), reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 2);
      }
    }
  }
  pin->Write(data.data(), data.size());
  // This period covers frames 0 to 31, so the client's first frame is expected at frame 32.
  runner->RunPeriod();  // streaming but not running: nothing of the client's
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  while (runner->Frame() < 8 * 32) runner->RunPeriod();
  ASSERT_TRUE(runner->CanariesHeld());
  uint32_t n = 0;
  for (const Period& p : periods) {
    bool running = p.frame >= 32;
    for (uint32_t b = 0; b < p.shape.blocks; ++b) {
      // Each block holds 16 frames, and the area keeps the samples of one channel together, so the
      // index comes from the shape rather than from a running count.
      for (uint32_t f = 0; f < 16; ++f) {
        for (uint32_t c = 0; c < p.shape.outputs; ++c) {
          int32_t got = p.area[p.shape.Output(b, c, f)];
          int32_t want = kPrefill;
          if (running && (c == 2 || c == 3) && n < kFrames) {
            // A 16-bit sample lands in the upper half of the word. It goes through uint16_t first
            // so that its sign does not spread: -6 becomes 0xFFFA0000. The sum is taken unsigned
            // and may wrap, giving 0x01010101 + 0xFFFA0000 = 0x00FB0101.
            uint32_t add = bits == 32 ? static_cast<uint32_t>(Render32(n, c - 2))
                                      : static_cast<uint32_t>(static_cast<uint16_t>(Render16(n, c - 2))) << 16;
            want = static_cast<int32_t>(static_cast<uint32_t>(kPrefill) + add);
          }
          ASSERT_EQ(got, want) << "frame " << p.frame + b * 16 + f << " channel " << c;
        }
        // Advances once per frame, after the channels, as both samples of a client frame share one
        // number.
        if (running) ++n;
      }
    }
  }
  // Also fails if no period was recorded, when the loops above would have compared nothing.
  EXPECT_EQ(n, 8u * 32 - 32);
}

TEST_P(Samples, CaptureHandsTheClientItsChannelsFrames) {
  const int bits = GetParam();
  runner->SetInputs(Input);
  zelq::pc::Pin* pin = Open(u"ZIZirovAInput5", static_cast<USHORT>(bits));  // inputs 8 and 9
  ASSERT_TRUE(pin);
  runner->RunPeriod();
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // Taken after the pin is set running: the period before it must not reach the client, so the
  // client's frame 0 is this one.
  uint64_t first = runner->Frame();
  for (int i = 0; i < 6; ++i) runner->RunPeriod();
  ASSERT_TRUE(runner->CanariesHeld());
  size_t sample = static_cast<size_t>(bits / 8);
  // The 64 spare bytes let Read return more than the six periods, so surplus data would show in
  // the count.
  std::vector<uint8_t> got(6 * 32 * 2 * sample + 64);
  size_t bytes = pin->Read(got.data(), got.size());
  ASSERT_EQ(bytes, 6 * 32 * 2 * sample) << "every period, once";
  for (uint32_t k = 0; k < bytes / sample / 2; ++k) {
    for (uint32_t c = 0; c < 2; ++c) {
      uint32_t h = static_cast<uint32_t>(Input(first + k, 8 + c));
      if (bits == 32) {
        int32_t s;
        std::memcpy(&s, &got[(k * 2 + c) * 4], 4);
        ASSERT_EQ(static_cast<uint32_t>(s), h) << k;
      } else {
        uint16_t s;
        std::memcpy(&s, &got[(k * 2 + c) * 2], 2);
        // A 16-bit client gets the upper half of the input word; the lower half is dropped.
        ASSERT_EQ(s, h >> 16) << k << " channel " << c;
      }
    }
  }
}

// The interface hears the periods: an input carries the test signal its
// meter hears, and what a client plays reaches the master meters of the bus
// at those outputs while the mixer includes the computer output.
class Heard : public WaveTest {
 protected:
  void SetUp() override {
    Boot();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
  }
  // Runs f on the first device inside With and returns its result by value, so callers keep copies
  // rather than references into the machine.
  template <typename F>
  auto Device(F f) {
    return engine->With([&](zelqbus::SimMachine& m) { return f(m, *m.Devices().At(0)); });
  }
  // Brings the sample clock to the end of the last period.
  void ClockToRunner() {
    Device([&](zelqbus::SimMachine& m, zelqbus::SimDevice&) {
      uint64_t at = runner->Origin() + runner->Frame();
      // Only ever moves forward. The test also keeps the unsigned difference from wrapping when
      // the clock is already past the runner.
      if (m.Clock().Samples() < at) m.AdvanceSamples(at - m.Clock().Samples());
      return 0;
    });
  }
};

TEST_F(Heard, ACaptureGetsTheSignalTheInputsMeterHears) {
  Device([](zelqbus::SimMachine&, zelqbus::SimDevice& d) {
    return d.Signals().Set(8, {zelqbus::SignalKind::kSine, 0x4000, 997}).ok();
  });
  zelq::pc::Pin* pin = Open(u"ZIZirovAInput5", 32);  // inputs 8 and 9
  ASSERT_TRUE(pin);
  runner->RunPeriod();
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // Counted on the sample clock, which is the runner's origin plus its frame, because the signal
  // is rendered by that clock.
  const uint64_t first = runner->Origin() + runner->Frame();
  for (int i = 0; i < 6; ++i) runner->RunPeriod();
  // Has to come before the signal is rendered below, as the block compared ends at the clock's
  // current sample.
  ClockToRunner();
  std::vector<int32_t> got(6 * 32 * 2);
  ASSERT_EQ(pin->Read(reinterpret_cast<uint8_t*>(got.data()), got.size() * 4), got.size() * 4);

  // The block the meters hear ends where the periods did.
  const uint32_t length = 6 * 32;
  std::vector<float> heard = Device([&](zelqbus::SimMachine& m, zelqbus::SimDevice& d) {
    d.Signals().Render(m.Clock().Samples(), length, m.Clock().Rate());
    return d.Signals().Samples(8);
  });
  // Makes sure the 192 rendered samples cover exactly the six periods the client read, so that
  // index k means the same moment in both.
  ASSERT_EQ(first + length, runner->Origin() + runner->Frame());
  int32_t peak = 0;
  for (uint32_t k = 0; k < length; ++k) {
    // The meter's samples are floats with full scale at 1.0; times 2^31 they are on the scale of
    // the 32-bit capture samples.
    const double want = heard[k] * 2147483648.0;
    ASSERT_NEAR(got[2 * k], want, 1.0) << "frame " << k;
    ASSERT_EQ(got[2 * k + 1], 0) << "input 9 is silent";
    peak = std::max(peak, std::abs(got[2 * k]));
  }
  // The whole division keeps the upper 16 bits: a crest of 0x40000000 gives 0x4000. The tolerance
  // allows for samples that fall beside the crest.
  EXPECT_NEAR(peak / 65536, 0x4000, 4) << "half of full scale, in 16-bit steps";
}

TEST_F(Heard, WhatAClientPlaysMovesTheBusMetersAtThoseOutputs) {
  zelq::pc::Pin* pin = Open(u"ZIZirovAOutput1", 32);  // outputs 1-2, destination 1, bus 1
  ASSERT_TRUE(pin);
  std::vector<int32_t> data;
  // Half of full scale on the left and a negative quarter on the right, so the two sides can be
  // told apart and the meter has to show a magnitude.
  for (uint32_t n = 0; n < 200; ++n) data.insert(data.end(), {0x40000000, -0x20000000});
  pin->Write(reinterpret_cast<uint8_t*>(data.data()), data.size() * 4);
  runner->RunPeriod();
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  while (runner->Frame() < 8 * 32) runner->RunPeriod();
  ClockToRunner();
  // Sets the switch, applies it and reads the meters at the current clock, all within one call on
  // the machine, so both readings below are of the same played samples.
  auto master = [&](bool include) {
    return Device([&](zelqbus::SimMachine& m, zelqbus::SimDevice& d) {
      d.Mixer().SetIncludeComputerOutput(include);
      d.Mixer().Apply();
      zelqbus::MeterWords w{};
      EXPECT_TRUE(d.ReadMeters(0, 1, m.Clock().Samples(), m.Clock().Rate(), &w).ok());
      return std::make_pair(w[zelqbus::kMeterLeft], w[zelqbus::kMeterRight]);
    });
  };
  // With the computer output left out the meters stay at zero, so the levels read next come from
  // what the client played.
  EXPECT_EQ(master(false), std::make_pair(0u, 0u));
  auto [left, right] = master(true);
  // The meter words are on a 16-bit scale: 0x40000000 reads as 0x4000, and -0x20000000 as 0x2000.
  EXPECT_NEAR(left, 0x4000, 2);
  EXPECT_NEAR(right, 0x2000, 2);
}

// Runs each TEST_P of Samples once per sample width; GetParam returns the 32 or the 16.
INSTANTIATE_TEST_SUITE_P(Bits, Samples, ::testing::Values(32, 16));

}  // namespace
}  // namespace ostrelin::testing
