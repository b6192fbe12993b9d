/*
 * Feeds levels to level meters under a controlled clock and checks the level, the held peak, when
 * they redraw and which image rows they use. SetLevel does the work: it limits the level, updates
 * the peak according to the hold time and redraws only if something changed, a peak is being held
 * or drawing is forced. The order of SetLevel and AdvanceMs calls therefore decides the results.
 * The stereo meter only groups two bars and two clip lamps, which are siblings of it in the parent
 * panel.
 */
#include <gtest/gtest.h>

#include "LevelMeterMono.h"
#include "LevelMeterSkinny.h"
#include "LevelMeterSkinnyClip.h"
#include "LevelMeterStereo.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

class MetersTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    mono.Setup(nullptr, {10, 10});
    stereo.Setup(nullptr, {40, 10});
    root.SetHost(&host);
  }
  // One meter update: the level, peak and whether it redrew.
  std::string Update(LevelMeterBar& meter, int32_t level) {
    // Compares the host's update count before and after, so "drawn" refers to this one call and
    // not to earlier drawing.
    const int updates = host.updates;
    meter.SetLevel(level);
    return std::to_string(meter.Level()) + " peak " + std::to_string(meter.Peak()) +
           (host.updates > updates ? " drawn" : "");
  }

  wtest::WidgetHost host{100, 160};
  wtest::Panel root{nullptr, {0, 0}, {100, 160}};
  LevelMeterMono mono{&root};
  LevelMeterStereo stereo{&root};
};

// Ticks run 6 per 100 ms: 5 s is 300 ticks.
TEST_F(MetersTest, PeakHeldForTheHoldTimeThenFollowsTheLevelAndFallsAtSilence) {
  // Each delay is added to the earlier ones. The peak of 32768 is 1000 + 4900 = 5900 ms old, or
  // 354 ticks, when it finally drops, which is past the 300 ticks of the hold. The fall at silence
  // goes by updates and not by time, as the step with no delay shows.
  const struct {
    uint64_t afterMs;
    int32_t level;
    const char* shown;
  } steps[] = {
      {0, 20000, "20000 peak 20000 drawn"},
      {1000, 10000, "10000 peak 20000 drawn"},
      {1000, 10000, "10000 peak 20000 drawn"},  // a held peak keeps the meter updating
      {3000, 40000, "32768 peak 32768 drawn"},  // capped at full scale; a new peak, held anew
      {1000, 10000, "10000 peak 32768 drawn"},
      {4900, 10000, "10000 peak 10000 drawn"},  // held 5 s, then down to the level
      {100, 10000, "10000 peak 10000"},         // nothing changed: not drawn
      {100, 0, "0 peak 9500 drawn"},            // silence: 500 per update
      {0, 0, "0 peak 9000 drawn"},
      {100, 1000, "1000 peak 1000 drawn"},
  };
  for (const auto& s : steps) {
    AdvanceMs(s.afterMs);
    EXPECT_EQ(Update(mono, s.level), s.shown) << "at tick " << Ticks();
  }
}

// A peak of 1200 is held but too small to get a line, while 1281 is drawn. After the hold the peak
// drops to the level of 1000, then at silence by 500 per update down to 0.
TEST_F(MetersTest, SmallPeaksFallToNothingAndDrawNoLine) {
  mono.SetLevel(1200);
  mono.SetLevel(0);
  EXPECT_EQ(mono.Peak(), 1200);
  EXPECT_EQ(wtest::Drawn(mono), (Log{"image 10005 at 0,0", "part 10004 at 0,0 rows 121-121"})) << "no peak line";
  AdvanceMs(5100);
  mono.SetLevel(1000);
  mono.SetLevel(0);
  EXPECT_EQ(mono.Peak(), 500);
  mono.SetLevel(0);
  EXPECT_EQ(mono.Peak(), 0);
  EXPECT_EQ(Update(mono, 0), "0 peak 0") << "and stays there";

  mono.SetLevel(1281);
  // Row ranges leave out their end, so 117-121 lights four rows: 1281 * 121 / 32768 is 4.7, cut to
  // 4. The peak line covers the top two of them.
  EXPECT_EQ(wtest::Drawn(mono),
            (Log{"image 10005 at 0,0", "part 10004 at 0,0 rows 117-121", "part 10004 at 0,0 rows 117-119"}));
}

// The level does not change here, so only the end of the hold can cause the draw. Once the peak
// has come down, the same level draws nothing.
TEST_F(MetersTest, SteadyLevelReleasesAHeldPeak) {
  LevelMeterSkinny& left = stereo.Left();
  ASSERT_FALSE(left.Forced());
  left.SetLevel(20000);
  left.SetLevel(10000);
  AdvanceMs(5100);
  EXPECT_EQ(Update(left, 10000), "10000 peak 10000 drawn");
  EXPECT_EQ(Update(left, 10000), "10000 peak 10000");
}

// A new hold time clears both peaks, starts a pause of 15 ticks during which peaks are not taken,
// and forces drawing from then on.
TEST_F(MetersTest, HoldTimeRestartsBothMeters) {
  stereo.Left().SetLevel(30000);
  stereo.Right().SetLevel(20000);
  const int64_t now = Ticks();
  stereo.SetHoldTime(120);
  for (LevelMeterSkinny* m : {&stereo.Left(), &stereo.Right()}) {
    EXPECT_EQ(m->Peak(), 0);
    EXPECT_EQ(m->HoldTime(), 120);
    EXPECT_EQ(m->PeakHeldUntil(), now + 120);
    EXPECT_EQ(m->PausedUntil(), now + 15);
    EXPECT_TRUE(m->Forced());
  }
  // Peaks wait for the pause; every update draws from now on.
  EXPECT_EQ(Update(stereo.Left(), 30000), "30000 peak 0 drawn");
  // 300 ms are 18 ticks, just past the pause, so this level becomes the new peak.
  AdvanceMs(300);
  EXPECT_EQ(Update(stereo.Left(), 25000), "25000 peak 25000 drawn");
  EXPECT_EQ(Update(stereo.Left(), 25000), "25000 peak 25000 drawn");
  // 2000 ms are exactly 120 ticks and the peak is still held; it drops at the next step, 6 ticks
  // later.
  AdvanceMs(2000);
  EXPECT_EQ(Update(stereo.Left(), 5000), "5000 peak 25000 drawn") << "held 120 ticks";
  AdvanceMs(100);
  EXPECT_EQ(Update(stereo.Left(), 5000), "5000 peak 5000 drawn");
}

TEST_F(MetersTest, EmptyAndFullMetersShowTheirImages) {
  const struct { LevelMeterBar* meter; } meters[] = {{&mono}, {&stereo.Left()}};
  for (const auto& m : meters) {
    const auto& images = m.meter->GetImages();
    m.meter->SetLevel(0);
    // An empty meter set to 0 again has nothing to draw, so the redraw is asked for explicitly
    // before the pixels are compared.
    m.meter->Redraw();
    EXPECT_EQ(host.DiffersFromImage(m.meter->Position(), images.size, images.unlit, {}), 0) << images.unlit;
    m.meter->SetLevel(0x8000);
    EXPECT_EQ(host.DiffersFromImage(m.meter->Position(), images.size, images.lit, {}), 0) << images.lit;
  }
  EXPECT_EQ(LevelMeterBar::TopRow(0x8000, 121), 0);
  // Half of full scale lights 60.5 rows, cut to 60, so the top lit row is 121 - 60 = 61. An empty
  // meter returns its full height, one past the last row.
  EXPECT_EQ(LevelMeterBar::TopRow(0x4000, 121), 61);
  EXPECT_EQ(LevelMeterBar::TopRow(0, 107), 107);
}

TEST_F(MetersTest, StereoMeterPlacesItsPartsBesideIt) {
  // Children of the panel, after the stereo meter itself, lamps first.
  const auto& siblings = root.Children();
  // The six are the mono meter, constructed first, then the stereo meter and its four parts.
  // Changing the order of construction would shift these indexes.
  ASSERT_EQ(siblings.size(), 6u);
  EXPECT_EQ(siblings[1], &stereo);
  EXPECT_EQ(siblings[2], &stereo.LeftClip());
  EXPECT_EQ(siblings[5], &stereo.Right());
  EXPECT_EQ(stereo.Size(), (PackedSize{0, 0}));
  const struct {
    Control* part;
    PackedPoint at;
    PackedSize size;
  } parts[] = {
      {&stereo.LeftClip(), {40, 10}, {4, 11}},
      {&stereo.RightClip(), {50, 10}, {4, 11}},
      {&stereo.Left(), {40, 24}, {4, 107}},
      {&stereo.Right(), {50, 24}, {4, 107}},
  };
  for (const auto& p : parts) {
    EXPECT_EQ(p.part->Position(), p.at);
    EXPECT_EQ(p.part->Size(), p.size);
  }
  EXPECT_TRUE(wtest::Drawn(stereo).empty());

  // State 3 draws the same image as state 0.
  LevelMeterSkinnyClip& lamp = stereo.LeftClip();
  for (const auto& [state, image] : std::vector<std::pair<int32_t, const char*>>{{0, "image 10028 at 0,0"},
                                                                                 {1, "image 10027 at 0,0"},
                                                                                 {2, "image 10064 at 0,0"},
                                                                                 {3, "image 10028 at 0,0"}}) {
    lamp.SetLampState(state);
    EXPECT_EQ(wtest::Drawn(lamp), Log{image}) << state;
  }
}

}  // namespace
