// The console window with its channel strips and master section over the
// stand-in bus driver's engine: how many strips a width shows and where,
// the heartbeat carrying what another client does on the device into the
// strips' widgets, and the user's clicks on the window reaching the device.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ConsoleSkin.h"
#include "StripStrings.h"
#include "Ticks.h"
#include "console_window_fixture.h"
#include "zelqbus/mixer_settings.h"

namespace {

using ctest::Log;

// One model 2 interface with that many mixer inputs.
std::string Interface(uint32_t inputs) {
  // The inputs form a single Analog group, so Interface(8) yields "mix-inputs = Analog 8". The
  // input count is the one part that varies; the id, name and three destinations stay fixed.
  return "[interface]\n"
         "model = 2\n"
         "id = 0x0001F5A002000001\n"
         "name = Desk\n"
         "mix-inputs = Analog " +
         std::to_string(inputs) +
         "\n"
         "destinations = Main 1-2, Phones, Line 3-4\n";
}

// One row of the layout table: what the machine and the window are given, then what must come out.
// The expected widths follow 127 + 41 * n for n strip columns, 12 of the 127 left of the first
// strip and 115 from the master's left edge to the window's right edge.
struct LayoutCase {
  uint32_t inputs;
  int16_t askedWidth;  // 0: the width the window opens at
  int clientWidth;
  int32_t visible;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.inputs << " inputs asked " << c.askedWidth << " wide"; }

// The interface text comes from the test parameter, so the engine is started with the case's input
// count before the dialog opens.
class StripLayoutTest : public ctest::WindowTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  std::string Interfaces() const override { return Interface(GetParam().inputs); }
};

// Checks one window width from the model's count of visible inputs down to the pixel positions of
// the strips, the master section and the scroll bar.
TEST_P(StripLayoutTest, TheWidthShowsWholeStripsLeftToRightBesideTheMaster) {
  const LayoutCase c = GetParam();
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
        if (c.askedWidth) d.SetConsoleBounds({0, 0}, {c.askedWidth, 479});
        DorvelConsole& console = *d.Console();
        FWMediator& model = console.Model();
        const int w = ClientWidth(d);
        // The two widths and counts are asserted because the later checks compute positions from
        // them. An ASSERT in this lambda leaves the lambda alone, so the check after Run is still
        // reached.
        ASSERT_EQ(w, c.clientWidth);
        ASSERT_EQ(model.VisibleInputCount(), c.visible);
        // The console owns 20 strips whatever the interface has: with 4 inputs, strips 4 to 19
        // exist but are hidden.
        ASSERT_EQ(console.StripCount(), 20u);
        for (int32_t j = 0; j < 20; ++j) {
          SCOPED_TRACE("strip " + std::to_string(j));
          ChannelStrip& strip = console.Strip(static_cast<size_t>(j));
          const bool shown = j < c.visible;
          EXPECT_EQ(strip.Top().IsVisible(), shown);
          EXPECT_EQ(strip.Bottom().IsVisible(), shown);
          // Columns are 41 apart starting at 12, so strip 3 stands at 12 + 123 = 135. Hidden
          // strips are held to the same grid, which means that showing one needs no move.
          EXPECT_EQ(strip.Top().Position(), (PackedPoint{static_cast<int16_t>(12 + 41 * j), 79}));
          EXPECT_EQ(strip.Bottom().Position(), (PackedPoint{static_cast<int16_t>(12 + 41 * j), 169}));
          EXPECT_EQ(strip.Top().Size(), ChannelStripTop::kSize);
          EXPECT_EQ(strip.Bottom().Size(), ChannelStripBottom::kSize);
          EXPECT_EQ(strip.Top().Client(), static_cast<DorvelConsoleClient*>(&console));
          // A hidden strip has no input to compare, so the remaining checks concern shown strips.
          if (!shown) continue;
          EXPECT_EQ(strip.Top().Input(), j);
          EXPECT_EQ(strip.Bottom().Input(), j);
          // The model has to know this strip as the client of channel j. The check after the loop
          // covers the other end: the first channel past the visible ones has no client.
          EXPECT_EQ(model.RegisteredChannelClient(j), &strip);
          // The rightmost strip closes the row, unless it is the only one.
          const bool last = j >= 1 && j == c.visible - 1;
          // With ten strips shown, strip 9 has the closing background. With one shown, j is 0 and
          // the ordinary background is expected.
          EXPECT_EQ(strip.Bottom().Background(), last ? console_skin::kStripBottomLast : console_skin::kStripBottom);
        }
        EXPECT_EQ(model.RegisteredChannelClient(c.visible), nullptr);
        // The master and the talkback panel are placed from the right edge. At a width of 537 they
        // stand at 422 and 372, and the display takes the 372 left of the talkback panel.
        EXPECT_EQ(console.Master().Position(), (PackedPoint{static_cast<int16_t>(w - 115), 79}));
        EXPECT_EQ(console.Master().Size(), MasterFader::kSize);
        EXPECT_EQ(console.Talkback().Position(), (PackedPoint{static_cast<int16_t>(w - 165), 0}));
        EXPECT_EQ(console.Lcd().Size(), (PackedSize{static_cast<int16_t>(w - 165), 79}));
        // The master section ends at the window's right edge, right of the last strip.
        EXPECT_LE(12 + 41 * c.visible, w - 115 + 12);
        // Equal counts need no scrolling, so 20 inputs in 20 strips hide the bar and both arrows.
        // The size, range and track below are still checked while the bar is hidden.
        const bool scrolling = c.visible < static_cast<int32_t>(c.inputs);
        EXPECT_EQ(console.Scroller().IsVisible(), scrolling);
        EXPECT_EQ(console.Scroller().LeftArrow().IsVisible(), scrolling);
        EXPECT_EQ(console.Scroller().RightArrow().IsVisible(), scrolling);
        EXPECT_EQ(console.Scroller().Size().width, 41 * c.visible - 31);
        // The maximum is the highest first input: 20 inputs with 10 shown scroll from 0 to 10,
        // which brings input 19 into the last strip. The matching track is 410 long.
        EXPECT_EQ(console.Scroller().Maximum(), static_cast<int32_t>(c.inputs) - c.visible);
        EXPECT_EQ(console.Scroller().TrackLength(), 41 * c.visible);
      })});
  EXPECT_TRUE(boxes.empty());
}

// The widths step by whole columns. Asking for 700 gives 127 + 41 * 13 = 660, as a fourteenth
// column would need 701. Four inputs would need 291, but the window stops shrinking at 440. Asking
// for 2000 ends at 947, the width of 20 columns.
INSTANTIATE_TEST_SUITE_P(Widths, StripLayoutTest,
                         ::testing::Values(LayoutCase{20, 0, 537, 10},     // opens at ten strips
                                           LayoutCase{20, 700, 660, 13},   //
                                           LayoutCase{20, 2000, 947, 20},  // every input, no scroll bar
                                           LayoutCase{8, 0, 455, 8},       //
                                           LayoutCase{4, 0, 440, 4},       // the window's minimum holds 7
                                           LayoutCase{1, 0, 440, 1},       // a lone strip keeps its edge
                                           LayoutCase{9, 2000, 537, 9}));  // ten columns for nine inputs

// Tests of the running console in both directions: changes made on the simulated device are looked
// for in the widgets, and input to the window is looked for on the device or in the log of sent
// commands. Buses and inputs count from 0 throughout.
class ConsoleStripsTest : public ctest::WindowTest {
 protected:
  // The step that waits out the start's read hold-off.
  Step Settle() {
    // The step reports done on its sixteenth call. The count lives in the fixture and stays above
    // 15 afterwards, so a test that runs a second dialog must set it back to 0 or the wait ends at
    // once.
    return [this](DorvelDlg&) { return ++settleTicks_ > 15; };
  }
  // On the interface as another program would: changed, then committed.
  template <class Fn>
  void OnMixer(Fn&& fn) {
    // The change, Prepare and Apply share one OnDevice call and so one hold of the engine's lock.
    // The engine can't run between them and show a half-made change. Running() reports the
    // settings after Apply.
    OnDevice([&](zelqbus::SimDevice& s) {
      fn(s.Mixer());
      s.Mixer().Prepare();
      s.Mixer().Apply();
    });
  }
  zelqbus::MixerSettings Running() {
    // The settings are returned by value, so callers can read them after the engine's lock is
    // released.
    return OnDevice([](zelqbus::SimDevice& s) { return s.Mixer().Running(); });
  }
  // A missing text becomes "(none)", so a widget without one fails the comparison instead of
  // crashing the test.
  static std::string Text(const CFString* s) { return s ? s->Text() : "(none)"; }
  // A left click at a window point, as the window system posts it.
  static void Click(DorvelDlg& d, PackedPoint at) {
    // The messages are queued, not handled here. A test must let another step pass before it looks
    // at the effect, and the move comes first so that the pointer is over the control before the
    // button goes down.
    const LPARAM where = MAKELPARAM(at.x, at.y);
    d.PostMessage(WM_MOUSEMOVE, 0, where);
    d.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
    d.PostMessage(WM_LBUTTONUP, 0, where);
  }
  // A point slightly within the control's top left corner, so that a click doesn't depend on how
  // the border pixel is treated.
  static PackedPoint Inside(const Control& c) { return c.Position() + PackedPoint{5, 5}; }

  // Calls counted by Settle() so far.
  int settleTicks_ = 0;
};

// Covers the path from device to widgets. The state before the change is checked first, so that a
// value which was already there can't pass for an update.
TEST_F(ConsoleStripsTest, WhatAnotherClientChangesShowsAtTheNextHeartbeat) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Settle(), Do([&](DorvelDlg& d) {
              ChannelStrip& strip = d.Console()->Strip(2);
              EXPECT_EQ(strip.Bottom().Fader().Value(), 0x8000);
              EXPECT_EQ(strip.Bottom().Mute().State(), kBtnOff);
              EXPECT_EQ(Text(strip.Bottom().PanText()), "0");
              // Bus-related setters take the bus first, then the input: SetFader(0, 2, 0x2000) is
              // input 2 on bus 0. Boost and the level switch belong to the input itself and take
              // no bus.
              OnMixer([](zelqbus::DspMixer& m) {
                m.SetFader(0, 2, 0x2000);
                m.SetMute(0, 2, 1);
                m.SetSolo(0, 2, 1);
                m.SetPan(0, 2, kPanCentre - 20);
                m.SetBoost(2, 1);
                m.SetLevelSwitch(3, 1);
                m.SetFader(1, 4, 0x1000);  // another bus: not shown
                m.SetBusLevel(0, 0x4000);
                m.SetBusMute(0, 1);
              });
              OnDevice([](zelqbus::SimDevice& s) { s.Talk().ForceMicInput(zelqbus::TalkPath::kTalkback, 5); });
            }),
            Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              ChannelStrip& strip = c.Strip(2);
              EXPECT_EQ(strip.Bottom().Fader().Value(), 0x2000);
              EXPECT_EQ(strip.Bottom().Mute().State(), kBtnOn);
              EXPECT_EQ(strip.Bottom().Solo().State(), kBtnOn);
              // Pan is stored as an offset from kPanCentre but shown signed, so kPanCentre - 20
              // appears as "-20" in the text and -20 in the control.
              EXPECT_EQ(Text(strip.Bottom().PanText()), "-20");
              EXPECT_EQ(strip.Bottom().Pan().Value(), -20);
              EXPECT_EQ(strip.Top().Boost().State(), kBtnOn);
              EXPECT_EQ(c.Strip(3).Top().InputLevel().State(), kBtnOn);
              // Input 4 was changed on bus 1 while the console shows bus 0, so its fader keeps the
              // starting 0x8000.
              EXPECT_EQ(c.Strip(4).Bottom().Fader().Value(), 0x8000);
              EXPECT_TRUE(c.Strip(5).IsTalkbackMic());
              EXPECT_EQ(c.Strip(5).Bottom().DrawnBackground(), console_skin::kStripBottomTalkback);
              EXPECT_EQ(c.Master().Fader().Value(), 0x4000);
              EXPECT_EQ(c.Master().Mute().State(), kBtnOn);
              // The master has no solo of its own set here; the lamp lights because input 2 is
              // soloed.
              EXPECT_TRUE(c.Master().SoloLamp().IsActive());
            })});
  EXPECT_TRUE(boxes.empty());
}

// Follows a generated signal through the simulated mixer to the strip meter and the master meter,
// and checks that the neighbouring inputs stay at zero.
TEST_F(ConsoleStripsTest, ATestSignalMovesItsStripsMeterAndTheMasters) {
  DorvelDlg dlg(Dialogs());
  const int cap = 300;  // heartbeats: a hang guard only
  int ticks = 0;
  Run(dlg, {Settle(), Do([&](DorvelDlg&) {
              OnDevice([](zelqbus::SimDevice& s) {
                zelqbus::TestSignal sine;
                sine.kind = zelqbus::SignalKind::kSine;
                // With 0x8000 as full scale, 0x2000 is one quarter, and 20 * log10(1/4) is about
                // -12 dB.
                sine.level = 0x2000;  // -12 dBFS
                sine.frequency = 440;
                s.Signals().Set(1, sine);
              });
            }),
            [&](DorvelDlg& d) {
              // The sample clock moves with the heartbeat.
              OnMachine([](zelqbus::SimMachine& m) { m.Advance(MainDeviceDlg::kHeartbeatMs * 1000); });
              DorvelConsole& c = *d.Console();
              // The count goes up only when the meter is still at zero, because || stops at a true
              // left side. A silent meter ends the wait with ticks at 301, which the check after
              // Run turns into a failure.
              return c.Strip(1).Bottom().Fader().Meter().Level() > 0 || ++ticks > cap;
            },
            Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              const int32_t level = c.Strip(1).Bottom().Fader().Meter().Level();
              // The range brackets the signal's 0x2000 rather than matching it: the meter must
              // have passed half that level and may exceed it by at most 0x100.
              EXPECT_GT(level, 0x1000);
              EXPECT_LE(level, 0x2100);
              EXPECT_GT(c.Strip(1).Bottom().Fader().Meter().Peak(), 0);
              EXPECT_EQ(c.Strip(0).Bottom().Fader().Meter().Level(), 0) << "a silent input";
              EXPECT_EQ(c.Strip(2).Bottom().Fader().Meter().Level(), 0);
              EXPECT_GT(c.Master().Meter().Left().Level(), 0);
            })});
  // Tells a meter that moved from a wait that ran out, since both end the step in the same way.
  EXPECT_LE(ticks, cap);
  EXPECT_TRUE(boxes.empty());
}

// Covers the path from window to device: a click must send its command with the right bus, input
// and value, followed by the commit pair.
TEST_F(ConsoleStripsTest, ClicksOnTheWindowReachTheDevice) {
  struct Case {
    const char* what;
    // A function rather than a control, since each case opens its own dialog. The lambdas spell
    // out their reference return type; a deduced one would return a copy and leave this reference
    // dangling.
    std::function<const Control&(DorvelConsole&)> target;
    Log sent;
  };
  // A setter on its own leaves the change pending, so the expected log ends with these two
  // commands. For the first case it is "SetInputMute 0 2 1", "PrepareMixerChanges",
  // "ApplyMixerChanges".
  const Log commit{"PrepareMixerChanges", "ApplyMixerChanges"};
  auto then = [&](Log a) {
    a.insert(a.end(), commit.begin(), commit.end());
    return a;
  };
  const Case cases[] = {
      {"strip 2 mute", [](DorvelConsole& c) -> const Control& { return c.Strip(2).Bottom().Mute(); },
       then({"SetInputMute 0 2 1"})},
      {"strip 3 solo", [](DorvelConsole& c) -> const Control& { return c.Strip(3).Bottom().Solo(); },
       then({"SetInputSolo 0 3 1"})},
      {"strip 0 boost", [](DorvelConsole& c) -> const Control& { return c.Strip(0).Top().Boost(); },
       then({"SetInputBoost 0 1"})},
      {"master mute", [](DorvelConsole& c) -> const Control& { return c.Master().Mute(); }, then({"SetBusMute 0 1"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DorvelDlg dlg(Dialogs());
    // The previous case left the count above 15, which would let this dialog skip its wait.
    settleTicks_ = 0;
    Run(dlg, {Settle(), Do([&](DorvelDlg& d) {
                // Drops the commands sent during start-up, so that the log holds what the click
                // caused.
                Mark();
                Click(d, Inside(k.target(*d.Console())));
              }),
              Tick()});
    // Sent() leaves out commands whose names begin with Get, Is or Has, so the heartbeat's reads
    // don't disturb the exact comparison.
    EXPECT_EQ(Sent(), k.sent);
    EXPECT_TRUE(boxes.empty());
    // The device outlives the dialogs. A button left on would make the next click on it send 0
    // instead of 1, so the switches used by the cases are turned off for the four buses and the
    // first four inputs.
    OnMixer([](zelqbus::DspMixer& m) {
      for (uint32_t b = 0; b < 4; ++b) {
        m.SetBusMute(b, 0);
        for (uint32_t i = 0; i < 4; ++i) {
          m.SetMute(b, i, 0);
          m.SetSolo(b, i, 0);
        }
      }
      for (uint32_t i = 0; i < 4; ++i) m.SetBoost(i, 0);
    });
  }
  const zelqbus::MixerSettings after = Running();
  EXPECT_FALSE(after.buses[0].mute);
}

// Drives two kinds of entry through window messages alone, then compares the device's running
// settings with what the widgets show.
TEST_F(ConsoleStripsTest, DraggingAStripsFaderAndTypingItsPanReachTheDevice) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Settle(), Do([&](DorvelDlg& d) {
              Slider& fader = d.Console()->Strip(1).Bottom().Fader();
              // CapTop() is measured from the top of the fader, so the fader's position is added
              // to get a window point. The extra 10 puts the pointer on the cap rather than at its
              // edge.
              const PackedPoint cap = fader.Position() + PackedPoint{18, static_cast<int16_t>(fader.CapTop() + 10)};
              d.PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cap.x, cap.y));
              d.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cap.x, cap.y));
              // The button flag marks this move as a drag. The release uses the same point, so it
              // adds no further travel.
              d.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cap.x, cap.y + 40));
              d.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(cap.x, cap.y + 40));
            }),
            Tick(), Do([&](DorvelDlg& d) {
              // The exact level depends on the fader's scale, so the test asks for a value
              // strictly between the bottom and the start, then for agreement between device and
              // widget.
              const uint32_t level = Running().buses[0].inputs[1].fader;
              EXPECT_LT(level, 0x8000u) << "the fader went down";
              EXPECT_GT(level, 0u);
              EXPECT_EQ(static_cast<uint32_t>(d.Console()->Strip(1).Bottom().Fader().Value()), level);
              // The pan value's box, then "-", "3", "0", Enter.
              ChannelStripBottom& bottom = d.Console()->Strip(6).Bottom();
              Click(d, bottom.Position() + PackedPoint{20, 108});
            }),
            Do([&](DorvelDlg& d) {
              ChannelStripBottom& bottom = d.Console()->Strip(6).Bottom();
              // The keys posted below are meant for the entry box, so the step stops here if the
              // click did not open it.
              ASSERT_TRUE(bottom.PanEntryOpen());
              // Digits have virtual key codes equal to their characters, so '3' and '0' can be
              // posted as they are. The minus sign needs its own key code.
              for (UINT key : {static_cast<UINT>(VK_OEM_MINUS), static_cast<UINT>('3'), static_cast<UINT>('0')}) {
                d.PostMessage(WM_KEYDOWN, key, 0);
                d.PostMessage(WM_KEYUP, key, 0);
              }
              d.PostMessage(WM_KEYDOWN, VK_RETURN, 0);
              d.PostMessage(WM_KEYUP, VK_RETURN, 0);
            }),
            Tick(), Do([&](DorvelDlg& d) {
              EXPECT_FALSE(d.Console()->Strip(6).Bottom().PanEntryOpen());
              // The typed -30 is stored relative to the centre, and the entry closes when Enter is
              // handled.
              EXPECT_EQ(Running().buses[0].inputs[6].pan, kPanCentre - 30);
              EXPECT_EQ(Text(d.Console()->Strip(6).Bottom().PanText()), "-30");
            })});
  EXPECT_TRUE(boxes.empty());
}

// Sets up bus 0 on the device, copies it through the menu command, selects bus 1 and pastes there.
// Looking at bus 1 before the paste proves that the values later found on it came from the paste.
TEST_F(ConsoleStripsTest, CopyAndPasteCarryABusToAnotherAndTheStripsShowIt) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Settle(), Do([&](DorvelDlg&) {
              OnMixer([](zelqbus::DspMixer& m) {
                m.SetFader(0, 2, 0x1234);
                m.SetMute(0, 3, 1);
                m.SetPan(0, 4, kPanCentre + 10);
                m.SetBusLevel(0, 0x3000);
              });
            }),
            Do([&](DorvelDlg& d) {
              // Copying waits until the strip shows the new value, so that the copy is taken after
              // the heartbeat has brought the changes in.
              ASSERT_EQ(d.Console()->Strip(2).Bottom().Fader().Value(), 0x1234);
              d.PostMessage(WM_COMMAND, DorvelDlg::kCmdCopy);
            }),
            Do([&](DorvelDlg& d) {
              // The count is that of the whole interface, 8 + 2 + 2 + 8 = 20 inputs, and not of
              // the strips in view.
              EXPECT_EQ(d.Console()->Model().CopiedInputCount(), 20);
              d.Console()->Model().SelectBus(1);
            }),
            Do([&](DorvelDlg& d) {
              EXPECT_EQ(d.Console()->Strip(2).Bottom().Fader().Value(), 0x8000) << "bus 2 as it was";
              d.PostMessage(WM_COMMAND, DorvelDlg::kCmdPaste);
            }),
            Tick(), Tick(), Do([&](DorvelDlg& d) {
              // A copy of the bus is taken because Running() returns a temporary that is gone
              // after this statement.
              const zelqbus::BusSettings bus = Running().buses[1];
              EXPECT_EQ(bus.inputs[2].fader, 0x1234u);
              EXPECT_TRUE(bus.inputs[3].mute);
              EXPECT_EQ(bus.inputs[4].pan, kPanCentre + 10);
              EXPECT_EQ(bus.level, 0x3000u);
              DorvelConsole& c = *d.Console();
              EXPECT_EQ(c.Strip(2).Bottom().Fader().Value(), 0x1234);
              EXPECT_EQ(c.Strip(3).Bottom().Mute().State(), kBtnOn);
              EXPECT_EQ(Text(c.Strip(4).Bottom().PanText()), "10");
              EXPECT_EQ(c.Master().Fader().Value(), 0x3000);
            })});
  EXPECT_TRUE(boxes.empty());
}

// Calls the console directly, first with a working driver and then with a refusing one, to check
// the meters, the command sent and the error that reaches the caller.
TEST_F(ConsoleStripsTest, ClearClipsRestartsEveryMeterAndNamesItsCallSite) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Settle(), Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              LevelMeterMono& meter = c.Strip(1).Bottom().Fader().Meter();
              // Setting the level by hand gives the meter a peak to lose without needing a test
              // signal.
              meter.SetLevel(0x4000);
              ASSERT_GT(meter.Peak(), 0);
              Mark();
              c.ClearAllClips();
              EXPECT_EQ(meter.Peak(), 0);
              EXPECT_EQ(meter.HoldTime(), c.PeakHold());
              // The clear also holds the meter back for 15 ticks. The log then shows a single
              // command, as clearing clips is no mixer change and needs no commit pair.
              EXPECT_EQ(meter.PausedUntil(), Ticks() + 15);
              EXPECT_EQ(Sent(), (Log{"ClearClips"}));
              SetFault(ApiOpcode::ClearClips, Failing(9));
              try {
                c.ClearAllClips();
                // Reached only when ClearAllClips returns normally, so a swallowed error fails the
                // test instead of skipping the checks in the handler.
                ADD_FAILURE() << "the driver's refusal was dropped";
              } catch (const CnslException& e) {
                // The exception has to carry the driver's code 9 unchanged, together with the file
                // and line constants that the console declares for this call.
                EXPECT_STREQ(e.file, DorvelConsole::kCoreIoFile);
                EXPECT_EQ(e.line, DorvelConsole::kClearClipsLine);
                EXPECT_EQ(e.Code(), 9);
              }
              // The fault would otherwise stay in force for later calls of this command.
              ClearFaults();
            })});
}

// The mark belongs to an input and not to a strip. Scrolling changes which strip shows input 12,
// so the mark must appear with it and leave the strip when another input moves in.
TEST_F(ConsoleStripsTest, TalkbackMarksFollowTheirInputWhenTheStripsScroll) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Settle(), Do([&](DorvelDlg&) {
              OnDevice([](zelqbus::SimDevice& s) { s.Talk().ForceMicInput(zelqbus::TalkPath::kTalkback, 12); });
            }),
            Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              for (size_t j = 0; j < 10; ++j) EXPECT_FALSE(c.Strip(j).IsTalkbackMic()) << "input 12 is not shown";
              c.ScrollChanged(5);
            }),
            Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              // With the first visible input at 5, strip 7 shows input 5 + 7 = 12. Back at 0 it
              // shows input 7 again and must have dropped the talkback background's mark.
              ASSERT_EQ(c.Strip(7).Bottom().Input(), 12);
              EXPECT_TRUE(c.Strip(7).IsTalkbackMic());
              EXPECT_EQ(c.Strip(7).Bottom().DrawnBackground(), console_skin::kStripBottomTalkback);
              c.ScrollChanged(0);
            }),
            Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              ASSERT_EQ(c.Strip(7).Bottom().Input(), 7);
              EXPECT_FALSE(c.Strip(7).IsTalkbackMic()) << "the mark stays with input 12";
              Mark();
              // The log proves that the strip writes to the input it shows now: bus 0, input 7,
              // and 0x4000 printed as 16384.
              c.Strip(7).Bottom().SliderMoved(0x4000, 0);
              EXPECT_EQ(Sent(), (Log{"SetInputFader 0 7 16384", "PrepareMixerChanges", "ApplyMixerChanges"}))
                  << "input 7's fader stays on its bus";
            })});
  EXPECT_TRUE(boxes.empty());
}

// The input section another client switches, for the models that have one.
struct InputSectionCase {
  // The model number selects the simulated interface, change acts on its mixer as another client
  // would, and check looks at the strips one step later.
  uint32_t model;
  std::function<void(zelqbus::DspMixer&)> change;
  std::function<void(DorvelConsole&)> check;
};

// Prints the model alone, as the two functions have no readable form.
void PrintTo(const InputSectionCase& c, std::ostream* os) { *os << "model " << c.model; }

class InputSectionTest : public ctest::WindowTest, public ::testing::WithParamInterface<InputSectionCase> {
 protected:
  std::string Interfaces() const override {
    // The model digit goes into the id as well, so model 4 gets 0x0001F5A004000001. This fits
    // one-digit models; a longer number would add a digit to the id.
    return "[interface]\nmodel = " + std::to_string(GetParam().model) + "\nid = 0x0001F5A00" +
           std::to_string(GetParam().model) + "000001\nname = Desk\n";
  }
};

TEST_P(InputSectionTest, SwitchesAndTrimsAnotherClientSetsShowInTheStripTops) {
  const InputSectionCase& c = GetParam();
  // Counts the start's wait locally, up to the sixteenth call, because this fixture doesn't derive
  // from the one that has Settle().
  int ticks = 0;
  DorvelDlg dlg(Dialogs());
  Run(dlg, {[&](DorvelDlg&) { return ++ticks > 15; }, Do([&](DorvelDlg&) {
              OnDevice([&](zelqbus::SimDevice& s) {
                c.change(s.Mixer());
                s.Mixer().Prepare();
                s.Mixer().Apply();
              });
            }),
            Do([&](DorvelDlg& d) { c.check(*d.Console()); })});
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Models, InputSectionTest,
    ::testing::Values(InputSectionCase{4,
                                       [](zelqbus::DspMixer& m) {
                                         // Different inputs are used for the pad, the trim and the
                                         // boost, so the check can also find untouched strips
                                         // beside them and catch a value sent to the wrong one.
                                         m.SetPad(1, 1);
                                         m.SetPreampTrim(0, 30);
                                         m.SetBoost(5, 1);
                                       },
                                       [](DorvelConsole& c) {
                                         ChannelStripTop& top = c.Strip(1).Top();
                                         EXPECT_TRUE(top.Pad().IsVisible());
                                         EXPECT_EQ(top.Pad().State(), kBtnOn);
                                         EXPECT_EQ(c.Strip(0).Top().Pad().State(), kBtnOff);
                                         EXPECT_TRUE(c.Strip(0).Top().Trim().IsVisible());
                                         // A trim control rests at 64, as strip 1 shows below. The
                                         // raised trim is checked only for direction, not for its
                                         // exact place on the scale.
                                         EXPECT_GT(c.Strip(0).Top().Trim().RoundedValue(), 64) << "30 of 53 dB";
                                         EXPECT_EQ(c.Strip(1).Top().Trim().RoundedValue(), 64);
                                         EXPECT_TRUE(c.Strip(5).Top().Boost().IsVisible());
                                         EXPECT_EQ(c.Strip(5).Top().Boost().State(), kBtnOn);
                                         EXPECT_EQ(c.Strip(5).Top().Background(), console_skin::kStripTopPairRight);
                                       }},
                      InputSectionCase{7,
                                       [](zelqbus::DspMixer& m) {
                                         // Phase and trim are set on neighbouring inputs, and the
                                         // check looks at both controls on each, so swapping the
                                         // two inputs would fail.
                                         m.SetPhaseInvert(2, 1);
                                         m.SetInputTrim(3, 12);
                                       },
                                       [](DorvelConsole& c) {
                                         EXPECT_TRUE(c.Strip(2).Top().Phase().IsVisible());
                                         EXPECT_EQ(c.Strip(2).Top().Phase().State(), kBtnOn);
                                         EXPECT_EQ(c.Strip(3).Top().Phase().State(), kBtnOff);
                                         EXPECT_GT(c.Strip(3).Top().Trim().RoundedValue(), 64) << "12 of 18 dB";
                                         EXPECT_EQ(c.Strip(2).Top().Trim().RoundedValue(), 64);
                                         EXPECT_EQ(c.Strip(3).Top().Background(), console_skin::kStripTopTrim);
                                       }}));

// Needs no engine or window, so it registers the program's resources itself before loading strings
// from them.
TEST(ConsoleProgramResourcesTest, CarryTheHelpOfTheStripsMasterScrollBarAndTabs) {
  RegisterConsoleProgramResources();
  // Texts are compared character for character, including the double space before "inputs" in the
  // analog line.
  const struct {
    UINT id;
    const char* text;
  } rows[] = {
      {kStrMute, "Mute: mute input for bus"},
      {kStrShiftAnalog5To8, "With Shift: apply to analog  inputs 5-8"},
      {kStrBusAssign, "Bus Assign: assign outputs to this bus"},
      {ScrollBar::kHelpText, "Input scroll: scroll console inputs"},
      {TabBtns::kCopyPasteText, "Ctrl C-V to copy and paste bus settings"},
  };
  for (const auto& r : rows) {
    // Starts empty, so a string that can't be loaded compares as "" instead of as leftover memory.
    // The id in the failure message then tells which row it was.
    char text[128] = "";
    ::LoadStringA(AfxGetResourceHandle(), r.id, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.id;
  }
}

}  // namespace
