// The master section over a mixer model on the fake mixer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CFString.h"
#include "ChannelStrip.h"
#include "CnslError.h"
#include "MasterFader.h"
#include "strip_fixture.h"
#include "zelq/automation.h"
#include "zelq/machine.h"
#include "zelq/surface.h"

namespace {

using striptest::kCommit;
using striptest::Log;
using striptest::Then;
namespace ui = zelq::automation;

// Where the section is laid out; the expected menu position and the skin comparison are worked out
// from it.
constexpr PackedPoint kAt{200, 79};

class MasterSectionTest : public striptest::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    MakeModel(2);
    section = std::make_unique<MasterFader>(&root, model.get());
    section->Layout(nullptr, kAt);
    root.SetHost(&host);
  }
  void TearDown() override {
    // The section was built on pointers to the root and the model, so it goes before the base
    // fixture is torn down.
    section.reset();
    ConsoleTest::TearDown();
  }
  // Buses with these flag bytes (destination, 0x10 muted); bus 1 current.
  void Buses(std::initializer_list<uint8_t> flags, int32_t current = 1) {
    MixerSnapshot s{};
    int32_t b = 0;
    for (uint8_t f : flags) {
      s.buses[b].destinationMute = f;
      // Each bus gets its own level, so a test can tell which bus the fader shows: bus 1 gets
      // 0x1000 * 2 = 0x2000.
      s.buses[b].level = 0x1000u * static_cast<uint32_t>(b + 1);
      ++b;
    }
    // The order matters: the model has to hold the new state and the current bus before the
    // section reads them in UpdateForBus. Buses beyond the given flags stay zero.
    ReadState(s);
    model->SelectBus(current);
    section->UpdateForBus();
  }
  static std::string Text(const CFString* s) { return s ? s->Text() : "(none)"; }

  std::unique_ptr<MasterFader> section;
};

TEST_F(MasterSectionTest, BusAssignMenuListsDestinationsWithTheirBus) {
  // Bus index 0 feeds destination 2 and index 1, the current one, feeds destination 1. Shown names
  // count from one, so index 1 appears as "Bus 2".
  Buses({2, 1, 0, 0});
  EXPECT_EQ(Text(section->BusAssign().Caption()), "Out 1");
  EXPECT_EQ(Text(section->BusAssign().FlyOverText(1)), "Out 1");
  EXPECT_EQ(Text(section->Fader().FlyOverText(1)), "Bus 2");
  EXPECT_EQ(Text(section->Meter().Right().FlyOverText(1)), "Bus 2");
  EXPECT_EQ(Text(section->BusAssign().FlyOverText(2)), "Bus Assign: assign outputs to this bus");

  std::vector<ui::Modal> menus;
  RECT placed{};
  INT_PTR answer = 0;
  ui::Session session([&](const ui::Modal& m) {
    menus.push_back(m);
    // The rectangle is taken while the menu is up, inside the callback.
    GetWindowRect(m.window, &placed);
    // The answer is captured by reference, so the later clicks can change the reply without a new
    // session.
    return ui::Reply::Answer(answer);
  });
  const PackedPoint popup = section->BusAssign().Position() + PackedPoint{5, 5};
  mouse.Click(popup);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].kind, ui::ModalKind::kPopupMenu);
  EXPECT_EQ(menus[0].owner, host.window);
  ASSERT_EQ(menus[0].items.size(), 3u);
  // Item 0 is no destination, and each further item names the bus that holds it now: destination 1
  // belongs to index 1 ("Bus 2"), destination 2 to index 0 ("Bus 1").
  const char* texts[] = {"Disabled", "Out 1 - Bus 2", "Out 2 - Bus 1"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(menus[0].items[i].text, texts[i]);
    EXPECT_EQ((menus[0].items[i].flags & MF_CHECKED) != 0, i == 1) << i;
  }
  // Relative to the host's origin the menu opens at 200 + 21 = 221 across and 79 + 187 = 266 down.
  EXPECT_EQ(placed.left, host.origin.x + kAt.x + 21);
  EXPECT_EQ(placed.top, host.origin.y + kAt.y + 187);
  EXPECT_TRUE(Changes().empty()) << "a dismissed menu changes nothing";

  answer = 3;  // destination 2 moves from bus 1 to bus 2
  mouse.Click(popup);
  // A destination belongs to one bus at a time, so bus 0 is set to 0 before bus 1 receives
  // destination 2.
  EXPECT_EQ(Changes(), Then({"SetBusDestination 0 0", "SetBusDestination 1 2"}, kCommit));
  answer = 2;  // the current one again
  mouse.Click(popup);
  EXPECT_TRUE(Changes().empty());
}

// The interface unplugged while the section asks for a destination's name:
// the names the section held or fetched so far keep no stray reference (the
// leak checker sees what the counts would miss).
TEST_F(MasterSectionTest, AnInterfaceGoneMidUpdateLeavesNoReferenceBehind) {
  Buses({2, 1, 0, 0});
  // A plain pointer without a reference of its own, so the counts compared below are the section's
  // alone.
  CFString* shown = section->BusAssign().Caption();
  ASSERT_EQ(Text(shown), "Out 1");
  const int32_t holders = shown->RefCount();  // the caption and the fly-over line
  // From here each request for a destination name fails with code 7, which reaches the test as a
  // CnslException.
  fake->Fail(static_cast<uint32_t>(ApiOpcode::GetMixDestinationName), 7);
  EXPECT_THROW(section->UpdateForBus(), CnslException);
  // The failed update keeps the old caption object instead of leaving the button empty or half
  // changed.
  EXPECT_EQ(section->BusAssign().Caption(), shown);
  EXPECT_EQ(shown->RefCount(), holders);

  // The menu fails on its first named destination, with "Disabled" fetched.
  ui::Session session([](const ui::Modal&) { return ui::Reply::Answer(0); });
  EXPECT_THROW(mouse.Click(section->BusAssign().Position() + PackedPoint{5, 5}), CnslException);
  EXPECT_EQ(shown->RefCount(), holders);
}

TEST_F(MasterSectionTest, MuteLitWhileTheBusIsMuted) {
  // Bus 1 has the flag byte 0x10 | 2 = 0x12: destination 2 and muted. The other three are not
  // muted.
  Buses({1, 0x10 | 2, 3, 4});
  EXPECT_EQ(section->Mute().State(), kBtnOn);
  const PackedPoint mute = section->Mute().Position() + PackedPoint{3, 3};
  mouse.Click(mute);
  EXPECT_EQ(Changes(), Then({"SetBusMute 1 0"}, kCommit));
  EXPECT_EQ(section->Mute().State(), kBtnOff);
  mouse.Click(mute, kModSpace);
  // With the space modifier the new state of the current bus goes to all four buses. Bus 1 was
  // just unmuted, so the click mutes it and the others with it.
  EXPECT_EQ(Changes(), Then({"SetBusMute 0 1", "SetBusMute 1 1", "SetBusMute 2 1", "SetBusMute 3 1"}, kCommit));
  EXPECT_EQ(section->Mute().State(), kBtnOn);
  Buses({1, 2, 3, 4});
  EXPECT_EQ(section->Mute().State(), kBtnOff);
  // The level Buses gave index 1, 0x1000 * 2, so the fader follows the same bus as the mute
  // button.
  EXPECT_EQ(section->Fader().Value(), 0x2000);
}

TEST_F(MasterSectionTest, StepButtonsStopAtTheEndsOfTheScale) {
  Buses({1, 2, 3, 4});
  // At an end of the scale a click still sends the level, held at the limit: 0x8000 stays 32768, 0
  // stays 0, and 1 goes down to 0 instead of wrapping below it. The last row sends the limit to
  // all four buses.
  const struct {
    uint32_t from;
    bool up;
    int32_t modifiers;
    Log sent;
  } rows[] = {
      {0x8000, true, 0, Then({"SetBusLevel 1 32768"}, kCommit)},
      {0, false, 0, Then({"SetBusLevel 1 0"}, kCommit)},
      {1, false, 0, Then({"SetBusLevel 1 0"}, kCommit)},
      {0x8000, true, kModSpace,
       Then({"SetBusLevel 0 32768", "SetBusLevel 1 32768", "SetBusLevel 2 32768", "SetBusLevel 3 32768"}, kCommit)},
  };
  for (const auto& r : rows) {
    section->SetMasterFader(r.from);
    // Setting the fader may send a level of its own; clearing the log leaves only what the click
    // sends.
    fake->ClearLog();
    // The cast gives both branches one base reference type, so the result refers to the real
    // button and not to a copy.
    const TwoStateBtn& button = r.up ? static_cast<TwoStateBtn&>(section->StepUp()) : section->StepDown();
    mouse.Click(button.Position() + PackedPoint{1, 1}, r.modifiers);
    EXPECT_EQ(Changes(), r.sent) << r.from;
    EXPECT_EQ(section->Fader().Value(), r.up ? 0x8000 : 0);
  }
}

TEST_F(MasterSectionTest, SoloLampFollowsTheCurrentBusOnly) {
  MixerSnapshot s{};
  // The solo is on input 17 of bus 3 alone, so the lamp has to look at the current bus and not at
  // the whole mixer.
  s.buses[3].inputs[17].bits = MixerSnapshot::kSolo;
  ReadState(s);
  model->SelectBus(3);
  section->UpdateForBus();
  EXPECT_TRUE(section->SoloLamp().IsActive());
  model->SelectBus(0);
  section->UpdateForBus();
  EXPECT_FALSE(section->SoloLamp().IsActive());

  // Above 96 kHz only two buses run: bus 4's solo no longer counts.
  model->SelectBus(3);
  fake->SetSampleRate(192000);
  // The model learns of the new rate here; until then it would still count the old number of
  // buses.
  model->RefreshDeviceInfo();
  ASSERT_EQ(model->BusCount(), 2);
  section->UpdateForBus();
  EXPECT_FALSE(section->SoloLamp().IsActive());
  // The selected index 3 lies beyond the two running buses, and the caption falls back to
  // "Disabled".
  EXPECT_EQ(Text(section->BusAssign().Caption()), "Disabled");
}

// Ticks are sixtieths of a second in steps of 6 per tenth.
TEST_F(MasterSectionTest, SoloLampBlinksOnTheClock) {
  // The second start lies 1500 ms before 2^32. The first six steps add up to 100 + 900 + 100 + 100
  // + 200 + 100 = 1500 ms, so the lamp lights again exactly as the count passes 32 bits.
  for (uint64_t start : {uint64_t{1'000'000}, (uint64_t{1} << 32) - 1'500}) {  // also across 2^32 ms
    SCOPED_TRACE(start);
    zelq::SetTickCountOverride(start);
    SoloIndicator& lamp = section->SoloLamp();
    section->SetSoloActive(false);
    lamp.Idle();
    lamp.Idle();
    ASSERT_FALSE(lamp.IsLit());
    section->SetSoloActive(true);
    // Counted from the start, the lamp lights at 100 ms and is still lit at 1100 ms, exactly 60
    // ticks later; it goes dark at 1200. At 1400 only 12 dark ticks have passed, at 1500 there are
    // 18, more than 15, so it lights again. At 2500 it is 60 ticks on and lit, at 2600 dark.
    const struct {
      uint64_t advanceMs;
      bool lit;
    } steps[] = {
        {100, true},  {900, true},  {100, true},  // lit for 60 ticks: not past the stamp yet
        {100, false}, {200, false}, {100, true},  // dark for 15 ticks, rounded to the clock's steps
        {1000, true}, {100, false},
    };
    for (const auto& step : steps) {
      AdvanceMs(step.advanceMs);
      // The lamp changes only when it is idled, so each step moves the clock first and then idles
      // the tree.
      root.IdleTree();
      EXPECT_EQ(lamp.IsLit(), step.lit) << "at +" << step.advanceMs;
    }
    // No solo: dark within one interval, and it stays dark.
    section->SetSoloActive(false);
    // 400 ms are 24 ticks, longer than the dark phase of 15, so a lamp that still blinked would
    // have lit by now.
    AdvanceMs(400);
    root.IdleTree();
    EXPECT_FALSE(lamp.IsLit());
    AdvanceMs(2000);
    root.IdleTree();
    EXPECT_FALSE(lamp.IsLit());
  }
}

TEST_F(MasterSectionTest, ClipLampsRedrawOnlyOnChange) {
  section->SetMasterClip(1, 0);
  EXPECT_EQ(section->Meter().LeftClip().LampState(), 1);
  // Taken after the first change, so the checks below count only later redraws.
  const int updates = host.updates;
  section->SetMasterClip(1, 0);
  EXPECT_EQ(host.updates, updates);
  section->SetMasterClip(2, 1);
  // Both lamps change here, left from 1 to 2 and right from 0 to 1, and each asks for one update.
  EXPECT_EQ(host.updates, updates + 2);
  section->SetMasterMeters(0x4000, 0x9000);
  EXPECT_EQ(section->Meter().Left().Level(), 0x4000);
  // The meter holds its level at full scale: 0x9000 is cut to 0x8000, while 0x4000 passes
  // unchanged.
  EXPECT_EQ(section->Meter().Right().Level(), 0x8000);
}

TEST_F(MasterSectionTest, ScreenshotOfAStripAndTheMaster) {
  Buses({2, 1, 0, 0});
  ChannelStrip strip(&root, nullptr, model.get());
  strip.Top().Setup(nullptr, {10, 5});
  strip.Bottom().Setup(nullptr, {10, 79});
  strip.Bottom().SetBackground(10030);
  root.SetHost(&host);
  strip.Top().SetInput(0);
  strip.Bottom().SetInput(0);
  strip.SetPan(-12);
  // The pixels checked below come from this drawing, so the strip's inputs and pan are set before
  // it.
  root.Redraw();
  const std::filesystem::path png = zelq::MachineRoot() / "console_panels.png";
  ASSERT_TRUE(zelq::WritePng(host.Surface(), png.string()));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  // Where no widget covers them, the panels show their skin images.
  EXPECT_EQ(host.DiffersFromImage(kAt, {115, 100}, 10011, {}), 0);
  EXPECT_EQ(host.DiffersFromImage({10, 79}, {41, 12}, 10030, {}), 0);
  EXPECT_EQ(host.DiffersFromImage({10, 5}, {41, 2}, 10035, {}), 0);
  // The pan value is written in green.
  int green = 0;
  // Scans the pan value's box, rows 183 to 192 and columns 13 to 47. A pixel counts when its
  // middle byte is above 0x80 and the part above bit 16 is below 0x60, so white (0xFFFFFF) is left
  // out.
  for (int y = 79 + 104; y < 79 + 114; ++y)
    for (int x = 13; x < 48; ++x) green += (host.Pixel(x, y) >> 8 & 0xFF) > 0x80 && (host.Pixel(x, y) >> 16) < 0x60;
  EXPECT_GT(green, 5);
}

}  // namespace
