// One of each widget in a skinned window, signed in to the fake bus driver
// and driven as a user would through the automation hook; the window is
// written to widgets_demo.png beside the test program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "LCDDisplay.h"
#include "LevelMeterStereo.h"
#include "MainDeviceDlg.h"
#include "MomentaryBtn.h"
#include "PanKnob.h"
#include "PushBtnKinds.h"
#include "TabBtns.h"
#include "TrimKnob.h"
#include "widget_test_util.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "zelq_test.h"

namespace ui = zelq::automation;

namespace {

constexpr UINT kTemplate = 102;
constexpr UINT kIcon = 135;
constexpr int kWidth = 600, kHeight = 330;
// Opaque magenta that new bitmaps are filled with, so a client pixel nothing has painted can be
// recognised and counted at the end.
constexpr uint32_t kUndefined = 0xFFFF00FFu;

// The talkback button of the talkback panel.
class TalkbackBtn : public MomentaryBtn {
 public:
  using MomentaryBtn::MomentaryBtn;
  void Setup(FlyOverSink* sink, PackedPoint position) override {
    // The x offsets are multiples of the button's 48-pixel width and the y offset is its 19-pixel
    // height, so each picks another cell of the image.
    Place(sink, position, {{{-48, -19}, {-144, -19}, {0, -19}, {-96, -19}}, {0, 0}}, {48, 19});
  }
};

// A knob's owner that takes every turn.
class KnobEcho : public KnobClient {
 public:
  explicit KnobEcho(const char* caption) : caption_(caption) {}
  // Must be set before the first turn, since KnobTurned uses it without a check; DemoConsole's
  // constructor does so.
  LEDPot* knob = nullptr;
  void KnobTurned(int32_t value, int32_t) override {
    // The value goes back to the knob first, so that the redraw and the fly-over work from the new
    // one.
    knob->SetValue(value, true);
    knob->Redraw();
    knob->ShowFlyOver();
  }
  void GetKnobCaption(CFString*& caption) override { CFString::Assign(caption, caption_); }

 private:
  const char* caption_;
};

// The root: the console's background, the model, and one of each widget,
// owned and answered as the console's panels do.
class DemoConsole : public Control,
                    public SliderClient,
                    public PushBtnClient,
                    public MomentaryBtnClient,
                    public TSBClient,
                    public PopupClient,
                    public ScrollBarClient {
 public:
  DemoConsole() : Control(nullptr) {
    SetSize({kWidth, kHeight});
    lcd.SetPosition({0, 0});
    lcd.SetSize({kWidth - 165, 79});
    // The echoes are declared before the knobs, which take their addresses, so the link back can
    // only be made here, once both exist.
    trimEcho.knob = &trim;
    panEcho.knob = &pan;
    trim.SetSink(&lcd);
    trim.SetPosition({14, 92});
    trim.SetSize({28, 28});
    trim.SetDbRange(0, 24);
    trim.SetValue(150, false);
    pan.SetSink(&lcd);
    pan.SetFlyOverText(2, 514);
    pan.SetPosition({52, 88});
    pan.SetSize({35, 35});
    // Buttons are 28 pixels apart, from solo at 100 to level at 212. Setup is called through the
    // base pointer.
    int16_t x = 100;
    for (PushBtn* b : {static_cast<PushBtn*>(&solo), static_cast<PushBtn*>(&boost), static_cast<PushBtn*>(&pad),
                       static_cast<PushBtn*>(&phase), static_cast<PushBtn*>(&level)}) {
      b->Setup(&lcd, {x, 95});
      b->SetImage(b == &solo ? 10015 : 10074);
      b->SetClient(this);
      x += 28;
    }
    talkback.Setup(&lcd, {250, 95});
    talkback.SetImage(10083);
    talkback.SetClient(this);
    up.Setup(&lcd, {310, 100});
    down.Setup(&lcd, {326, 100});
    up.SetClient(this);
    down.SetClient(this);
    popup.Setup(&lcd, {350, 98}, 82);
    fader.Setup(&lcd, {20, 135}, true);
    fader.SetValue(0x5000);
    dead.Setup(&lcd, {70, 135}, false);
    // Shows the unavailable look beside the working fader; no step drives this one.
    dead.SetAvailable(false);
    stereo.Setup(&lcd, {120, 136});
    stereo.SetHoldTime(300);
    // The length comes to 379 and the first range argument to 410.
    scroll.Setup(&lcd, {11, 283}, 41 * 10 - 31);
    scroll.SetRange(41 * 10, 10, 4);
    tabs.Setup(&lcd, {0, 302});
    // Set before the refresh, because the tabs mark the current bus when the phones follow the
    // mix.
    model.SetPhonesFollowActiveMix(true);
    tabs.Refresh();
  }

  // Writes the reported gain back, as KnobEcho does for the knobs.
  void SliderMoved(int32_t gain, int32_t) override { fader.SetValue(gain); }
  void PushBtnChanged(bool, PushBtn*, int32_t) override {}
  void MomentaryBtnChanged(bool down, MomentaryBtn* b, int32_t) override {
    b->SetState(down ? kBtnOn : kBtnOff);
    b->Redraw();
  }
  // Both arrows report here; a button other than up counts as down.
  void TwoStateBtnPressed(TwoStateBtn* b, int32_t mods) override {
    if (b == &up)
      fader.StepUp(mods);
    else
      fader.StepDown(mods);
  }
  // Fills the menu on a click, ticking the item that equals the caption; the null check covers a
  // button without one. ShowMenu's result indexes items directly, so it must be 0 to 2. The
  // session answers the menu with 3, and the test then expects "Out 3-4", which is items[2].
  void PopupClicked(PopupBtn& b) override {
    const char* items[] = {"Disabled", "Out 1-2", "Out 3-4"};
    for (const char* item : items) {
      CFString* text = CFString::Create(item);
      b.AppendItem(text, b.Caption() && std::string(b.Caption()->Text()) == item);
      CFString::Release(text);
    }
    CFString* chosen = CFString::Create(items[b.ShowMenu()]);
    b.SetCaption(chosen);
    CFString::Release(chosen);
  }
  void ScrollChanged(int32_t value) override { scroll.SetValue(value); }

  void Draw(GraphicContext& gc) override { gc.DrawImage(10008); }

  // Order matters from here on: members are built top down and destroyed bottom up, so the model
  // outlives the tabs, the echoes outlive their knobs, and the display outlives the widgets that
  // report to it.
  FWMediator model;
  KnobEcho trimEcho{"Anlg 1"};
  KnobEcho panEcho{"Anlg 2"};
  LCDDisplay lcd{this};
  TrimKnob trim{this, &trimEcho};
  PanKnob pan{this, &panEcho};
  SoloBtn solo{this};
  BoostBtn boost{this};
  PadBtn pad{this};
  PhaseInvBtn phase{this};
  InputLevelBtn level{this};
  TalkbackBtn talkback{this};
  IncBtn up{this};
  DecBtn down{this};
  PopupBtn popup{this, this};
  Slider fader{this, this};
  Slider dead{this, this};
  LevelMeterStereo stereo{this};
  ScrollBar scroll{this, this};
  TabBtns tabs{this, &model};
};

class DemoDlg : public MainDeviceDlg {
 public:
  DemoDlg() : MainDeviceDlg(kTemplate, kSignInMixer, kIcon) {
    // The cache needs the widget images and the 10008 background that DemoConsole::Draw paints
    // before the window is first drawn.
    wtest::RegisterWidgetImages(SkinCache());
    SkinCache().AddBitmap(10008);
  }
  DemoConsole* console = nullptr;  // until the window closes

 protected:
  // Hands the new console out through root and keeps a plain pointer for the steps. The window is
  // then resized from the template's 100 by 100 so that its client area, without frame and
  // caption, is 600 by 330.
  void CreateConsole(Control** root) override {
    *root = console = new DemoConsole;
    console->SetHost(this);
    SetWindowPos(nullptr, 0, 0, kWidth + NonClientWidth(), kHeight + NonClientHeight(), SWP_NOMOVE | SWP_NOZORDER);
  }
};

class WidgetDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fwtest::RegisterSkinOnce();
    wtest::RegisterHelpStrings();
    zelq::ResourceTables t;
    t.dialogs[kTemplate] = {"Widgets", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100};
    t.dialogs[kTemplate].pixels = true;
    t.icons[kIcon] = {32, 32, std::vector<uint32_t>(32 * 32, 0xFF3060A0u)};
    zelq::RegisterResources(t);
    // The flags are reset and the fake driver installed before the test builds the dialog, whose
    // console creates a model.
    ResetDriverFlagsForTest();
    driver_ = FakeBusDriver::Install();
    fake_ = std::make_unique<FakeMixer>(*driver_);
    fake_->SetSampleRate(48000);
    fake_->SetDestinationCount(4);
    // From here time stands still unless a step advances it, which keeps the heartbeat's timing
    // the same on every run.
    zelq::SetTickCountOverride(2'000'000);
    zelq::SetNewBitmapFill(kUndefined);
  }
  void TearDown() override {
    // The fill and the clock are process-wide settings, so they are put back for the tests that
    // follow.
    zelq::SetNewBitmapFill(0xFF000000u);
    EndApiSession();
    driver_->Uninstall();
    ResetDriverFlagsForTest();
    zelq::ClearTickCountOverride();
  }

  std::unique_ptr<FakeMixer> fake_;

 private:
  std::shared_ptr<FakeBusDriver> driver_;
};

// Takes the control's position as client coordinates of the window, which is what the automation
// calls are given.
POINT At(const Control& c, int dx, int dy) { return {c.Position().x + dx, c.Position().y + dy}; }

TEST_F(WidgetDemoTest, OneOfEachWidgetDrivenAndWrittenToAPicture) {
  DemoDlg dlg;
  HWND w = nullptr;
  DemoConsole* c = nullptr;
  const std::string png = zelq::testing::HelperPath("widgets_demo.png");
  // Stays -1 unless the picture step gets as far as counting, so a run that stops early fails the
  // final check for 0.
  int undefined = -1;
  // One step per idle moment of the window's loop, each after the clock
  // moved on by 50 ms so that the heartbeat runs between them.
  std::vector<std::function<void()>> steps = {
      [&] {
        // The window and console exist only once DoModal is running, so they are fetched here. The
        // later steps capture the variables by reference and see these values.
        w = dlg.m_hWnd;
        c = dlg.console;
        c->stereo.Left().SetLevel(26000);
        c->stereo.Right().SetLevel(21000);
        c->stereo.RightClip().SetLampState(1);
        c->stereo.RightClip().Redraw();
        c->fader.Meter().SetLevel(18000);
      },
      [&] { ui::MouseDown(w, At(c->fader, 15, c->fader.CapTop() + 5)); },
      [&] { ui::MouseMove(w, At(c->fader, 15, c->fader.CapTop() + 5 - 12)); },
      [&] { ui::MouseUp(w, At(c->fader, 15, 40)); },
      [&] { ui::Click(w, At(c->solo, 5, 5)); },
      [&] { ui::Click(w, At(c->boost, 5, 5)); },
      [&] { ui::KeyDown(VK_SPACE); },
      [&] { ui::MouseDown(w, At(c->talkback, 10, 5)); },
      [&] { ui::MouseUp(w, At(c->talkback, 10, 5)); },
      [&] { ui::KeyUp(VK_SPACE); },
      [&] { ui::MouseDown(w, At(c->pan, 17, 17)); },
      [&] { ui::MouseMove(w, At(c->pan, 17 - 20, 17)); },
      [&] { ui::MouseUp(w, At(c->pan, 17, 17)); },
      [&] { ui::Click(w, At(c->popup, 10, 5)); },
      [&] { ui::Click(w, At(c->scroll.RightArrow(), 8, 8)); },
      [&] { ui::Click(w, At(c->scroll.RightArrow(), 8, 8)); },
      [&] { ui::Click(w, At(c->tabs, 150, 10)); },
      [&] { c->tabs.Refresh(); },
      [&] { ui::MouseMove(w, At(c->trim, 14, 14)); },
      [] {},
      [] {},
      [] {},
      [] {},
      [&] {
        ASSERT_TRUE(zelq::WriteWindowPng(w, png));
        RECT client;
        GetClientRect(w, &client);
        auto surface = zelq::WindowSurface(w);
        // The surface covers the whole window, frame included, so client pixels must be shifted.
        // With the client origin at screen 108,130 and the window at 100,100, client pixel 0,0 is
        // surface pixel 8,30.
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        RECT frame;
        GetWindowRect(w, &frame);
        undefined = 0;
        for (int y = 0; y < client.bottom; ++y)
          for (int x = 0; x < client.right; ++x) {
            const int sx = x + origin.x - frame.left, sy = y + origin.y - frame.top;
            // The mask drops alpha, so only the colour has to match the fill.
            if ((surface->pixels[static_cast<size_t>(sy) * surface->width + sx] & 0xFFFFFFu) == 0xFF00FFu) ++undefined;
          }
      },
  };
  // Answers each modal as it opens: the popup menu gets a choice, and an unexpected message box is
  // recorded as a failure but closed so that the loop goes on. The dialog itself falls through to
  // Run.
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kPopupMenu) return ui::Reply::Answer(3);
    if (m.kind == ui::ModalKind::kMessageBox) {
      ADD_FAILURE() << "a box: " << m.text;
      return ui::Reply::Answer(IDOK);
    }
    return ui::Reply::Run();
  });
  size_t next = 0;
  session.OnIdle([&] {
    if (next == steps.size()) {
      if (dlg.m_hWnd) dlg.PostMessage(WM_CLOSE);
      return next++ == steps.size();
    }
    zelq::AdvanceTickCount(50);
    steps[next++]();
    return true;
  });

  // What the steps did, checked before the window closes.
  steps.insert(steps.end() - 1, [&] {
    // Inserted before the last step, so this runs just ahead of the picture while c is still
    // valid. The idle handler holds the list by reference and starts only in DoModal, so it sees
    // the insertion.
    EXPECT_GT(c->fader.Value(), 0x5000) << "dragged up";
    EXPECT_TRUE(c->solo.IsOn());
    EXPECT_TRUE(c->boost.IsOn());
    EXPECT_EQ(c->talkback.State(), kBtnOn) << "latched by the space bar";
    // The pointer went 20 pixels left, one unit a pixel.
    EXPECT_EQ(c->pan.RoundedValue(), -20);
    EXPECT_STREQ(c->popup.Caption()->Text(), "Out 3-4");
    EXPECT_EQ(c->scroll.Value(), 2);
    EXPECT_EQ(c->tabs.CurrentBus(), 1);
    EXPECT_EQ(c->model.CurrentBus(), 1);
    EXPECT_TRUE(c->trim.IsHovered());
    // Four empty steps after the move onto the knob, and the advance before this one, give the
    // hover 5 x 50 = 250 ms to show its text.
    EXPECT_STREQ(c->lcd.LineText(1), "Trim: boost input signal Level = +11 dB");
  });
  // Blocks until the window closes; the steps all run inside this call, and c must not be used
  // after it.
  dlg.DoModal();
  EXPECT_EQ(undefined, 0) << "every pixel of the client area drawn";
  EXPECT_EQ(dlg.Root(), nullptr);
}

}  // namespace
