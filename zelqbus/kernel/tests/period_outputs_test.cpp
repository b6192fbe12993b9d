// The outputs the periods hand on carry the interface's mix beside what the
// clients played (the prefill stands in for them): unchanged where no mix
// reaches, scaled by the bus master where the mix takes it in, saturating
// at full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "zelqbus/period_runner.h"

namespace zelqbus {
namespace {

class PeriodOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    engine = BusEngine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(engine) << error;
    runner = std::make_unique<PeriodRunner>(engine);
    runner->SetOutputs([this](uint64_t, const PeriodShape& shape, const int32_t* area) {
      // The first interface's outputs lie first on the bus.
      for (uint32_t c = 0; c < kOutputs; ++c)
        for (uint32_t b = 0; b < shape.blocks; ++b)
          for (uint32_t f = 0; f < kFramesPerBlock; ++f) heard[c].push_back(area[shape.Output(b, c, f)]);
    });
  }

  template <typename F>
  void Device(F f) {
    engine->With([&](SimMachine& m) {
      f(*m.Devices().At(0));
      return 0;
    });
  }

  // Runs periods and answers input 1's test signal over them, full scale 1.0.
  std::vector<float> Run(int periods) {
    for (auto& h : heard) h.clear();
    const uint64_t start = runner->Origin() + runner->Frame();
    for (int p = 0; p < periods; ++p) runner->RunPeriod();
    std::vector<float> x(runner->Frame() - (start - runner->Origin()));
    engine->With([&](SimMachine& m) {
      if (!m.Devices().At(0)->Signals().RenderSpan(0, start, static_cast<uint32_t>(x.size()), m.Clock().Rate(),
                                                   x.data()))
        std::fill(x.begin(), x.end(), 0.0f);
      return 0;
    });
    return x;
  }

  // The largest gap between output c and prefill * computer + gain * x.
  double Off(uint32_t c, const std::vector<float>& x, double prefill, double computer, double gain) {
    EXPECT_EQ(heard[c].size(), x.size());
    double off = 0.0;
    for (size_t k = 0; k < std::min(x.size(), heard[c].size()); ++k)
      off = std::max(off, std::fabs(heard[c][k] - (prefill * computer + gain * x[k] * 2147483648.0)));
    return off;
  }

  static constexpr uint32_t kOutputs = 18;
  std::shared_ptr<BusEngine> engine;
  std::unique_ptr<PeriodRunner> runner;
  std::vector<int32_t> heard[kOutputs];
};

TEST_F(PeriodOutputs, WhatTheClientsPlayedPassesSampleExactWhileNoMixReachesIt) {
  runner->SetPrefill(-0x12345679);
  std::vector<float> x = Run(3);
  ASSERT_FALSE(x.empty());
  for (uint32_t c = 0; c < kOutputs; ++c)
    for (int32_t v : heard[c]) ASSERT_EQ(v, -0x12345679) << "output " << c + 1;
}

TEST_F(PeriodOutputs, TheBusesMixJoinsWhatWasPlayedAtItsDestination) {
  const int32_t prefill = 0x01000001;
  runner->SetPrefill(prefill);
  Device([](SimDevice& d) {
    ASSERT_TRUE(d.Signals().Set(0, {SignalKind::kSine, 0x4000, 1000}).ok());
    ASSERT_TRUE(d.Mixer().SetFader(0, 0, 0x4000).ok());
    ASSERT_TRUE(d.Mixer().SetPan(0, 0, 0).ok());
    ASSERT_TRUE(d.Mixer().SetBusDestination(3, 0).ok());
    d.Mixer().Apply();
  });
  std::vector<float> x = Run(4);
  EXPECT_LE(Off(0, x, prefill, 1.0, 0.25), 1.0) << "bus 1, left: a quarter";
  EXPECT_LE(Off(1, x, prefill, 1.0, 0.0), 0.0) << "bus 1, right: panned away";
  EXPECT_LE(Off(2, x, prefill, 1.0, 1.0), 1.0) << "bus 2 at unity";
  EXPECT_LE(Off(6, x, prefill, 1.0, 0.0), 0.0) << "bus 4 reaches no output";

  // Taken into the mix, what was played goes through the bus master too.
  Device([](SimDevice& d) {
    ASSERT_TRUE(d.Mixer().SetIncludeComputerOutput(1).ok());
    ASSERT_TRUE(d.Mixer().SetBusLevel(0, 0x4000).ok());
    d.Mixer().Apply();
  });
  x = Run(4);
  EXPECT_LE(Off(0, x, prefill, 0.25, 0.25 * 0.25), 1.0);
  EXPECT_LE(Off(1, x, prefill, 0.25, 0.0), 1.0);
  EXPECT_LE(Off(6, x, prefill, 1.0, 0.0), 0.0) << "no bus to take it in: it passes";
}

TEST_F(PeriodOutputs, AMixPastFullScaleSaturatesInsteadOfWrapping) {
  runner->SetPrefill(INT32_MAX - 100);
  Device([](SimDevice& d) {
    ASSERT_TRUE(d.Signals().Set(0, {SignalKind::kSine, 0x8000, 1000}).ok());
    d.Mixer().Apply();
  });
  std::vector<float> x = Run(4);
  size_t top = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double want = (INT32_MAX - 100) + x[k] * 2147483648.0;
    ASSERT_NEAR(heard[0][k], std::min<double>(want, INT32_MAX), 1.0) << "frame " << k;
    if (want >= INT32_MAX) ++top;
  }
  EXPECT_GT(top, 0u) << "the sine's upper half clips";
}

}  // namespace
}  // namespace zelqbus
