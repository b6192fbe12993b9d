// The skinned window with a small tree, running headless against the fake
// bus driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiRequests.h"
#include "FakeBusDriver.h"
#include "CenteredString.h"
#include "MainDeviceDlg.h"
#include "MouseHoldOff.h"
#include "Ticks.h"
#include "framework_test_util.h"
#include "skin/skin_images.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"
#include "zelq_test.h"

namespace ui = zelq::automation;

namespace {

// The ids under which SetUp registers the dialog and icon, and which the test window passes to its
// base.
constexpr UINT kTemplate = 102;
constexpr UINT kIcon = 135;
// The root is made 20 pixels smaller each way, which leaves a strip at the right and bottom that
// belongs to no control.
constexpr int kClientWidth = 260, kClientHeight = 180;
constexpr uint32_t kMarker = 0xFFFF00FFu;  // what fresh buffers hold
// The fake driver answers this opcode with the client id and the others with 0.
constexpr uint32_t kRegisterClientOpcode = 6;
constexpr uint32_t kClientId = 5;

// One log shared by all widgets, so its order shows the order of events across controls. SetUp
// empties it for the next test.
std::vector<std::string> events;

std::string At(PackedPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A control of the test tree: logs the mouse and can be told to fail.
class Widget : public Control {
 public:
  Widget(Control* parent, std::string name, PackedPoint at, PackedSize size) : Control(parent), name(std::move(name)) {
    SetPosition(at);
    SetSize(size);
  }
  std::string name;
  std::function<void()> failOnPress;
  int repeats = 0;
  std::vector<uint16_t> keys;

  // The press is logged before the failure is raised, so a press that throws still shows up in the
  // log.
  void OnMouseDown(PackedPoint p, uint32_t) override {
    events.push_back(name + " down " + At(p) + " mod " + std::to_string(ModifierWord()));
    if (failOnPress) failOnPress();
  }
  void OnMouseUp(uint32_t, PackedPoint p) override { events.push_back(name + " up " + At(p)); }
  // Repeats are counted apart from real moves, so the expected event lists don't depend on how
  // often the repeat timer fired.
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    if (repeat)
      ++repeats;
    else
      events.push_back(name + " drag " + At(p));
  }
  // Code 1 is what Escape translates to. The same hook thus serves failing presses and a failing
  // Escape, while other keys are just recorded.
  void OnKey(uint16_t key) override {
    keys.push_back(key);
    if (key == 1 && failOnPress) failOnPress();
  }
};

// The panel behind everything: the console's background.
class Backdrop : public Widget {
 public:
  using Widget::Widget;
  int idles = 0;
  bool failIdle = false;
  // Counts before it throws, so a failing idle is counted as well.
  void Idle() override {
    ++idles;
    if (failIdle) throw CnslError("Dorvel", 12, kCnslFileFailed);
  }
  // Text in the panel font: the font is put back when the context ends,
  // which must be before the children's surfaces replace this one.
  void Draw(GraphicContext& gc) override {
    gc.DrawImage(10008);
    gc.SetDefaultFont();
    caption.Draw(gc, {0xFFFF, 0xFFFF, 0}, {});
  }
  CenteredString caption{{140, 0, 160, 120}, "ZELQ"};
};

// A trim knob's look: the strip top behind, one cell of the LED ring through
// its mask.
class Knob : public Widget {
 public:
  Knob(Control* parent, PackedPoint at) : Widget(parent, "knob", at, {28, 28}) {}
  int cell = 2;
  // Grabs the hold-off before the base logs the press or throws. The button has no such grab, and
  // the hold-off test relies on that difference.
  void OnMouseDown(PackedPoint p, uint32_t flags) override {
    MouseHoldOff::Grab();
    Widget::OnMouseDown(p, flags);
  }
  // A real move steps the ring by one cell, up to 30; repeats leave the look alone.
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    Widget::OnMouseDrag(p, repeat);
    if (!repeat && cell < 30) {
      ++cell;
      Redraw();
    }
  }
  // The ring image is a grid of 28-pixel cells, eight to a row, moved so that the wanted cell
  // lands on the control. Cell 2 gives the offset -56,0 and cell 10 gives -56,-28. The strip is
  // drawn first because the ring goes over it through its mask.
  void Draw(GraphicContext& gc) override {
    gc.DrawImageByKey(10094, {-4, -2});
    gc.DrawImageByKey(ImageKey(10000, 10072),
                      {static_cast<int16_t>(-(cell % 8) * 28), static_cast<int16_t>(-(cell / 8) * 28)});
  }
};

// A mute button's look: the cell of its state word.
class Button : public Widget {
 public:
  Button(Control* parent, PackedPoint at) : Widget(parent, "button", at, {24, 19}) {}
  int state = 2;
  // Toggles between 2 and 0 on any release it receives, without looking at where the pointer is.
  void OnMouseUp(uint32_t flags, PackedPoint p) override {
    Widget::OnMouseUp(flags, p);
    state = state == 2 ? 0 : 2;
    Redraw();
  }
  // State 0 shows the cell that starts at column 24 of the image, and state 2 the one at column
  // 168. The picture test expects the first after a single click.
  void Draw(GraphicContext& gc) override {
    gc.DrawImageByKey(10015, {static_cast<int16_t>(state == 0 ? -24 : -168), 0});
  }
};

// A fader's look: the track and the cap through its mask.
class Fader : public Widget {
 public:
  Fader(Control* parent, PackedPoint at) : Widget(parent, "fader", at, {38, 142}) {}
  int capTop = 60;
  // Puts the cap 17 pixels above the pointer and keeps it between 0 and 93. A drag to y 40 gives
  // 23, one to y 5 gives 0 and one to y 130 gives 93.
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    Widget::OnMouseDrag(p, repeat);
    if (repeat) return;
    capTop = std::clamp<int>(p.y - 17, 0, 93);
    Redraw();
  }
  // The track has to come first, as the cap is laid over it.
  void Draw(GraphicContext& gc) override {
    gc.DrawImage(10001);
    gc.DrawImageByKey(ImageKey(10002, 10003), {10, static_cast<int16_t>(capTop)});
  }
};

// The root of the test window; its children are its members, as a panel's
// widgets are.
class TestRoot : public Backdrop {
 public:
  // The base is built before the members, so the children below can take this object as their
  // parent in their initializers.
  TestRoot() : Backdrop(nullptr, "root", {0, 0}, {kClientWidth - 20, kClientHeight - 20}) {}
  Knob knob{this, {10, 10}};
  Button button{this, {60, 20}};
  Fader fader{this, {120, 5}};
};

// The smallest window that exercises the base class: it loads the images its widgets draw and
// builds the tree when the base asks for it.
class TestDeviceDlg : public MainDeviceDlg {
 public:
  explicit TestDeviceDlg(bool withRoot = true) : MainDeviceDlg(kTemplate, kSignInMixer, kIcon), withRoot_(withRoot) {
    // The ids and pairs must match those the widgets' Draw methods ask for. The two images drawn
    // through a mask are added as image and mask together.
    for (uint16_t id : {10008, 10094, 10015, 10001}) SkinCache().AddBitmap(id);
    SkinCache().AddBitmap(10000, 10072);
    SkinCache().AddBitmap(10002, 10003);
  }
  TestRoot* root = nullptr;  // until the window closes

 protected:
  // Hands the new root to the base through the field, and the base deletes it on close. The
  // pointer kept here is for the tests and must not be followed after that. Without a root the
  // field is left as it was.
  void CreateConsole(Control** rootField) override {
    if (!withRoot_) return;
    *rootField = root = new TestRoot;
    root->SetHost(this);
    // The size given here is the outer one, so the frame is added to get the wanted client area:
    // 260 + 8 by 180 + 38 makes 268 by 218.
    SetWindowPos(nullptr, 0, 0, kClientWidth + NonClientWidth(), kClientHeight + NonClientHeight(),
                 SWP_NOMOVE | SWP_NOZORDER);
  }

 private:
  bool withRoot_;
};

class MainDeviceDlgTest : public ::testing::Test {
 protected:
  // Resources and the fake driver must be in place before a test builds its dialog, because the
  // dialog's constructor already adds bitmaps and signs in.
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fwtest::RegisterSkinOnce();
    zelq::ResourceTables t;
    t.dialogs[kTemplate] = {"Tavelorn", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 100,
                            100};
    t.dialogs[kTemplate].pixels = true;
    t.icons[kIcon] = {32, 32, std::vector<uint32_t>(32 * 32, 0xFF3060A0u)};
    zelq::RegisterResources(t);
    fake_ = FakeBusDriver::Install();
    fake_->SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) -> uint32_t {
      return c.opcode == kRegisterClientOpcode ? kClientId : 0;
    });
    events.clear();
    // Starts each test from the same tick count; the steps then move the clock by known amounts.
    zelq::SetTickCountOverride(100'000);
  }
  // Puts back the bitmap fill that the picture test changes, and ends the session while the fake
  // driver is still installed.
  void TearDown() override {
    zelq::SetNewBitmapFill(0xFF000000u);
    EndApiSession();
    fake_->Uninstall();
  }

  // Runs the dialog; the steps run one per idle moment of its loop, each on
  // a clock moved by its own amount, and the last step closes the window.
  struct Step {
    // Moved before the action runs, so the action sees the new time. With no action, the step just
    // lets time pass.
    uint64_t advanceMs;
    std::function<void(TestDeviceDlg&)> act;
  };
  // The main dialog is left to run its own loop. Message boxes are recorded and, by default,
  // answered with OK at once, so they don't hold up the steps.
  INT_PTR Run(TestDeviceDlg& dlg, std::vector<Step> steps, bool answerBoxes = true) {
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) {
        boxes.push_back(m.text);
        return answerBoxes ? ui::Reply::Answer(IDOK) : ui::Reply::Run();
      }
      return ui::Reply::Run();
    });
    size_t next = 0;
    session.OnIdle([&] {
      if (next == steps.size()) {
        if (dlg.m_hWnd) dlg.PostMessage(WM_CLOSE);
        return next++ == steps.size();
      }
      // The index moves on before the action runs. If the action leads to another idle moment
      // before it returns, that one takes the next step and not the same one again.
      Step& s = steps[next++];
      if (s.advanceMs) zelq::AdvanceTickCount(s.advanceMs);
      if (s.act) s.act(dlg);
      return true;
    });
    return dlg.DoModal();
  }

  // Turns an offset inside a control into a client point. It adds just the control's own position,
  // which is enough because the root sits at 0,0: the knob at 10,10 gives 12,12 by default.
  static POINT Client(Control* c, int dx = 2, int dy = 2) { return {c->Position().x + dx, c->Position().y + dy}; }

  std::shared_ptr<FakeBusDriver> fake_;
  std::vector<std::string> boxes;
  // Written in one step and read in the next, so it can't be a local of either.
  int64_t stampBefore_ = 0;
};

// The inner block ends the dialog's life before the last checks, which look at what its destructor
// leaves behind.
TEST_F(MainDeviceDlgTest, SignsInForItsLifeAndMeasuresItsFrame) {
  {
    TestDeviceDlg dlg;
    EXPECT_TRUE(dlg.SignedIn());
    // The frame is already measured here, before there is a window. The step below compares the
    // same figures with the real one.
    EXPECT_EQ(dlg.NonClientHeight(), 38);
    EXPECT_EQ(dlg.NonClientWidth(), 8);
    // Just the window holds the cache so far. Root, knob, button and fader bring the count to 5
    // once the tree exists.
    EXPECT_EQ(BitmapCache::Instance()->RefCount(), 1);
    Run(dlg, {{0, [](TestDeviceDlg& d) {
                 RECT w, c;
                 GetWindowRect(d.m_hWnd, &w);
                 GetClientRect(d.m_hWnd, &c);
                 EXPECT_EQ(d.NonClientHeight(), (w.bottom - w.top) - c.bottom);
                 EXPECT_EQ(d.NonClientWidth(), (w.right - w.left) - c.right);
                 EXPECT_EQ(c.right, kClientWidth);
                 EXPECT_EQ(c.bottom, kClientHeight);
                 EXPECT_EQ(BitmapCache::Instance()->RefCount(), 5) << "the window and its four controls";
               }}});
    EXPECT_EQ(dlg.Root(), nullptr) << "deleted on close";
  }
  // The last holder has gone, and the cache with it.
  EXPECT_EQ(BitmapCache::Instance(), nullptr);
  EXPECT_EQ(CoreClientId(), 0u);
  // Signed out when the window object went: mixer client off, then
  // unregistered.
  const auto ops = fake_->Opcodes();
  // Guards the step back by two from the end in the next line.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - 2, ops.end()), (std::vector<uint32_t>{91, 7}));
}

TEST_F(MainDeviceDlgTest, SkinnedWindowClickedDraggedAndWrittenToPng) {
  // Has to come before the window makes its buffers, or they would not hold the marker that the
  // pixel check looks for.
  zelq::SetNewBitmapFill(kMarker);
  TestDeviceDlg dlg;
  const std::string png = (zelq::testing::Root() / "skinned-window.png").string();
  std::shared_ptr<const zelq::Surface> shown;
  POINT clientOrigin{};
  // The knob is dragged far outside its 28 pixels and released there, yet the events stay with it
  // because it owns the mouse. The 600 ms before a new press is longer than the default Windows
  // double-click time of 500 ms.
  Run(dlg, {
               {0, [](TestDeviceDlg& d) { ui::MouseMove(d.m_hWnd, Client(&d.root->knob, 5, 20)); }},
               {0, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->knob, 5, 20)); }},
               {10, [](TestDeviceDlg& d) { ui::MouseMove(d.m_hWnd, Client(&d.root->knob, 5, 12)); }},
               {10, [](TestDeviceDlg& d) { ui::MouseMove(d.m_hWnd, Client(&d.root->knob, 90, 4)); }},
               {10, [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->knob, 90, 4)); }},
               {600, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->button)); }},
               {600, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->fader, 19, 77)); }},
               {10, [](TestDeviceDlg& d) { ui::MouseMove(d.m_hWnd, Client(&d.root->fader, 19, 40)); }},
               {10, [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->fader, 19, 40)); }},
               {10,
                [&](TestDeviceDlg& d) {
                  // A failed assertion leaves just this lambda. The surface then stays null, and
                  // the check after the run stops the test.
                  ASSERT_TRUE(zelq::WriteWindowPng(d.m_hWnd, png));
                  // The shared pointer keeps the surface readable after the run has closed the
                  // window.
                  shown = zelq::WindowSurface(d.m_hWnd);
                  RECT w;
                  GetWindowRect(d.m_hWnd, &w);
                  // Works out where the client area starts within the window's picture, which
                  // includes the frame: the client corner on the screen less the window's corner.
                  clientOrigin = {0, 0};
                  ClientToScreen(d.m_hWnd, &clientOrigin);
                  clientOrigin.x -= w.left;
                  clientOrigin.y -= w.top;
                }},
           });
  // Presses and drags arrive relative to the control, releases in client coordinates. The knob at
  // 10,10 is released at its own 90,4 and logs 100,14; the fader at 120,5 is released at 19,40 and
  // logs 139,45.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "knob down 5,20 mod 0",
                        "knob drag 5,12",
                        "knob drag 90,4",
                        "knob up 100,14",
                        "button down 2,2 mod 0",
                        "button up 62,22",
                        "fader down 19,77 mod 0",
                        "fader drag 19,40",
                        "fader up 139,45",
                    }));
  ASSERT_TRUE(shown);
  // Rows are as wide as the whole window, not the client area, so the index uses the surface's
  // width.
  auto clientPixel = [&](int x, int y) {
    return shown->pixels[(clientOrigin.y + y) * shown->width + clientOrigin.x + x];
  };
  // Every control covered its own rectangle: no pixel of a fresh buffer is left.
  for (int y = 0; y < kClientHeight - 20; ++y)
    for (int x = 0; x < kClientWidth - 20; ++x) ASSERT_NE(clientPixel(x, y), kMarker) << x << "," << y;
  // The skin as drawn: the button's "on" cell and the track under the cap.
  const zelq::SkinImage* buttons = zelq::FindSkinImage(10015);
  const zelq::SkinImage* track = zelq::FindSkinImage(10001);
  // The click took the button from state 2 to 0, hence the column offset of 24. The alpha byte is
  // masked off on the window's side.
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(clientPixel(60 + x, 20 + y) & 0xFFFFFF, buttons->pixels[y * buttons->width + 24 + x]) << x << "," << y;
  // Column 2 lies left of the cap, which is drawn from column 10, so the bare track shows there.
  EXPECT_EQ(clientPixel(120 + 2, 5 + 130) & 0xFFFFFF, track->pixels[130 * track->width + 2]);
  zelq::Surface written;
  ASSERT_TRUE(zelq::ReadPng(png, written));
  EXPECT_EQ(written.width, shown->width);
  // Client point 65,25 is inside the button, so the file is compared at a pixel that a control has
  // drawn.
  EXPECT_EQ(written.pixels[(clientOrigin.y + 25) * written.width + clientOrigin.x + 65] & 0xFFFFFF,
            clientPixel(65, 25) & 0xFFFFFF);
}

TEST_F(MainDeviceDlgTest, HeartbeatAndAutoRepeatRunOnTheClock) {
  TestDeviceDlg dlg;
  int idlesBefore = 0, idlesAfter = 0;
  std::vector<Step> steps{{0, [&](TestDeviceDlg& d) { idlesBefore = d.root->idles; }},
                          {0, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->knob)); }}};
  // Eight steps of 125 ms, each of which is expected to bring one idle.
  for (int i = 0; i < 8; ++i) steps.push_back({125, nullptr});  // held still for a second
  steps.push_back({0, [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->knob)); }});
  // A whole second in one move still counts as one idle, since missed ticks are not made up for.
  // It also gives the repeat timer a chance to fire after the release.
  steps.push_back({1000, nullptr});
  steps.push_back({0, [&](TestDeviceDlg& d) {
                     idlesAfter = d.root->idles;
                     // Read a second after the release, so the figure also shows that repeating
                     // stopped with it.
                     EXPECT_EQ(d.root->knob.repeats, 4);
                   }});
  Run(dlg, steps);
  // One idle per step that moved the clock past the next tick.
  EXPECT_EQ(idlesAfter - idlesBefore, 9);
}

TEST(TranslateKeyTest, ControlKeyCodes) {
  // The codes that controls receive: small numbers for the editing keys, the character itself for
  // digits, minus and point.
  std::map<UINT, uint16_t> want{{VK_TAB, 4},         {VK_RETURN, 2},    {VK_ESCAPE, 1},
                                {VK_UP, 5},          {VK_DOWN, 6},      {VK_SUBTRACT, '-'},
                                {VK_OEM_MINUS, '-'}, {VK_DECIMAL, '.'}, {VK_OEM_PERIOD, '.'}};
  // The top row and the number pad give the same character; the virtual key codes of the top row
  // are the characters themselves.
  for (UINT d = 0; d < 10; ++d) want['0' + d] = want[VK_NUMPAD0 + d] = static_cast<uint16_t>('0' + d);
  // Goes through all 256 key codes, so a key missing from the table must translate to 0.
  for (UINT key = 0; key < 256; ++key)
    EXPECT_EQ(MainDeviceDlg::TranslateKey(key), want.count(key) ? want[key] : 0) << key;
}

TEST_F(MainDeviceDlgTest, KeysBeforeDispatch) {
  TestDeviceDlg dlg;
  struct Case {
    const char* what;
    bool target;
    UINT message;
    UINT key;
    bool consumed;
    std::vector<uint16_t> onKey;
    bool spaceAfter;
  };
  // The rows share one window and run in order. The state of the space bar carries over from row
  // to row, which is why each press is followed by its key-up before the next keys are tried.
  const Case cases[] = {
      {"space down", false, WM_KEYDOWN, VK_SPACE, true, {}, true},
      {"space up", false, WM_KEYUP, VK_SPACE, true, {}, false},
      {"space as a system key", true, WM_SYSKEYDOWN, VK_SPACE, true, {}, true},
      {"", true, WM_SYSKEYUP, VK_SPACE, true, {}, false},
      {"Escape without a target", false, WM_KEYDOWN, VK_ESCAPE, true, {}, false},
      {"Enter without a target", false, WM_KEYDOWN, VK_RETURN, true, {}, false},
      {"Escape to the target", true, WM_KEYDOWN, VK_ESCAPE, true, {1}, false},
      {"a digit to the target", true, WM_KEYDOWN, VK_NUMPAD7, true, {'7'}, false},
      {"a key of no code to the target", true, WM_KEYDOWN, 'A', true, {0}, false},
      {"a system key to the target", true, WM_SYSKEYDOWN, VK_OEM_PERIOD, true, {'.'}, false},
      {"a key-up is not the target's", true, WM_KEYUP, 'A', false, {}, false},
  };
  std::vector<std::string> failures;
  Run(dlg, {{0,
             [&](TestDeviceDlg& d) {
               for (const Case& c : cases) {
                 d.SetKeyTarget(c.target ? &d.root->button : nullptr);
                 // Drops the keys of the row before, so the comparison sees what this message
                 // alone delivered.
                 d.root->button.keys.clear();
                 // The message is built by hand and given straight to the filter, so nothing is
                 // dispatched and the result is known at once.
                 MSG msg{d.m_hWnd, c.message, c.key, 0, 0, {}};
                 const BOOL consumed = d.PreTranslateMessage(&msg);
                 if (c.consumed) {
                   EXPECT_TRUE(consumed) << c.what;
                 }
                 EXPECT_EQ(d.root->button.keys, c.onKey) << c.what;
                 EXPECT_EQ(d.SpaceBarHeld(), c.spaceAfter) << c.what;
               }
               // The real keys in the next steps must find no target, or Escape and Enter would go
               // to the button.
               d.SetKeyTarget(nullptr);
             }},
            // Real keys: neither closes the window without a target.
            {0, [](TestDeviceDlg&) { ui::KeyPress(VK_ESCAPE); }},
            {0, [](TestDeviceDlg&) { ui::KeyPress(VK_RETURN); }},
            {0, [](TestDeviceDlg& d) { EXPECT_TRUE(IsWindowVisible(d.m_hWnd)) << "still open"; }}});
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainDeviceDlgTest, AFailingKeyIsShownAndPassedOn) {
  TestDeviceDlg dlg;
  Run(dlg, {{0,
             [](TestDeviceDlg& d) {
               // Escape reaches the button as code 1, the one key for which the widget calls this
               // hook.
               d.root->button.failOnPress = [] { throw CnslError("Dorvel", 3, kCnslNoDevice); };
               d.SetKeyTarget(&d.root->button);
             }},
            {0, [](TestDeviceDlg&) { ui::KeyPress(VK_ESCAPE); }}});
  // Passed on to the dialog, Escape cancels it: the one way out here.
  EXPECT_EQ(boxes, (std::vector<std::string>{"No ZELQ Audio devices detected."}));
}

// Bit 4 of the modifier word is set by a held space bar and by a held right button alike. The test
// tries both, with a loss of focus in between.
TEST_F(MainDeviceDlgTest, SpaceBarMarksTheMouseUntilFocusGoes) {
  TestDeviceDlg dlg;
  HWND other = nullptr;
  Run(dlg, {{0, [](TestDeviceDlg&) { ui::KeyDown(VK_SPACE); }},
            {0, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->knob)); }},
            {0,
             [&](TestDeviceDlg& d) {
               EXPECT_TRUE(d.SpaceBarHeld());
               // The user switches to another program, which gets the key-up.
               other = CreateWindowExA(0, AfxRegisterWndClass(0), "other", WS_POPUP | WS_VISIBLE, 400, 400, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
               // The next step destroys this window, so there is no point in going on without it.
               ASSERT_NE(other, nullptr);
               // Takes activation from the dialog with the space bar still down; no key-up is sent
               // to the dialog.
               SetActiveWindow(other);
             }},
            {0,
             [&](TestDeviceDlg& d) {
               DestroyWindow(other);
               SetActiveWindow(d.m_hWnd);
               // Coming back does not restore the mark, although the key was never released.
               EXPECT_FALSE(d.SpaceBarHeld());
             }},
            {600, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->knob)); }},
            // A real right button held during a left-button event counts the same.
            {600, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->fader, 30, 100), VK_RBUTTON); }},
            {0, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->fader, 30, 100)); }},
            {0, [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->fader, 30, 100), VK_RBUTTON); }},
            {0, [](TestDeviceDlg&) { ui::KeyUp(VK_SPACE); }}});
  // Releases and drags carry no modifier in the log, so just the presses are compared. The right
  // button's own press adds no line, which leaves one for the fader.
  std::vector<std::string> downs;
  for (const auto& e : events)
    if (e.find(" down ") != std::string::npos) downs.push_back(e);
  EXPECT_EQ(downs, (std::vector<std::string>{"knob down 2,2 mod 4", "knob down 2,2 mod 0", "fader down 30,100 mod 4"}));
}

TEST_F(MainDeviceDlgTest, FailuresAreShownAndTheWindowCarriesOn) {
  TestDeviceDlg dlg;
  // File and line come from the constructor, code and driver file from the status; the general
  // driver text expected below quotes all four.
  CnslException driverFailure("I_FWCoreIO.cpp", 88);
  driverFailure.status.code = 7;
  std::strcpy(driverFailure.status.driverFile, "zelqfw.c");
  bool knobStillOwner = false;
  Run(dlg, {{0,
             [&](TestDeviceDlg& d) {
               d.root->knob.failOnPress = [&] { throw driverFailure; };
               // An exception of another kind is caught without a box, so the list of boxes stays
               // at one.
               d.root->fader.failOnPress = [] { throw std::logic_error("not a driver failure"); };
               // Starting over the button makes the next step a real move onto the knob, and that
               // move makes the knob the owner before the failing press.
               ui::MouseMove(d.m_hWnd, Client(&d.root->button));
             }},
            {0, [](TestDeviceDlg& d) { ui::MouseMove(d.m_hWnd, Client(&d.root->knob)); }},
            {0, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->knob)); }},
            {0, [&](TestDeviceDlg& d) { knobStillOwner = d.MouseOwner() == &d.root->knob; }},
            {0, [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->knob)); }},
            {600, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->fader)); }},
            {600, [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->button)); }}});
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"The driver has reported a ZELQ error 7.\n\nCalled from file I_FWCoreIO.cpp "
                                      "line 88.\n\nDriver file zelqfw.c."}))
      << "the fader's failure shows nothing";
  // The interrupted press left the owner that the move had made, and its
  // release still reaches the knob; the window carried on.
  EXPECT_TRUE(knobStillOwner);
  // Both failing presses are listed because the widget logs before it throws, and their releases
  // follow as usual.
  const std::vector<std::string> want{"knob down 2,2 mod 0", "knob up 12,12",         "fader down 2,2 mod 0",
                                      "fader up 122,7",      "button down 2,2 mod 0", "button up 62,22"};
  EXPECT_EQ(events, want);
}

// Uses its own session instead of Run, because the box must stay open while the clock moves. The
// handler lets both the dialog and the box run their loops, and the idle callback goes on being
// called inside the box.
TEST_F(MainDeviceDlgTest, AFailingHeartbeatShowsOneBoxAtATime) {
  TestDeviceDlg dlg;
  int ticksInBox = 0;
  int idlesInBox = -1;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kMessageBox) boxes.push_back(m.text);
    return ui::Reply::Run();
  });
  int step = 0;
  session.OnIdle([&] {
    switch (step++) {
      case 0:
        dlg.root->failIdle = true;
        // Moves the clock so that the heartbeat fires and its idle throws, which opens the box.
        zelq::AdvanceTickCount(40);
        return true;
      default:
        // Nothing to do until the failing heartbeat has opened its box.
        if (boxes.empty()) return false;
        // Taken at the first idle moment with the box up, as the figure that must not change.
        if (ticksInBox == 0) idlesInBox = dlg.root->idles;
        // Five moves of 40 ms give the heartbeat 200 ms in which it could have opened further
        // boxes.
        if (ticksInBox < 5) {
          ++ticksInBox;  // the box's loop runs the window's timers meanwhile
          zelq::AdvanceTickCount(40);
          return true;
        }
        // True for one call. The increment takes the counter past 5, so later calls go on to close
        // the window.
        if (ticksInBox++ == 5) {
          EXPECT_EQ(dlg.root->idles, idlesInBox) << "no idle while the box is up";
          // Must be cleared before the box is dismissed, or the next heartbeat would fail again
          // and open a second one.
          dlg.root->failIdle = false;
          ui::KeyPress(VK_RETURN);  // the box's OK
          return true;
        }
        if (dlg.m_hWnd) dlg.PostMessage(WM_CLOSE);
        return true;
    }
  });
  dlg.DoModal();
  EXPECT_EQ(boxes, (std::vector<std::string>{"An error occoured during file operation."}));
}

TEST_F(MainDeviceDlgTest, ClosingWhileHeldLeavesNothingDangling) {
  TestDeviceDlg dlg;
  Run(dlg, {{0, [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->knob)); }},
            {0, [](TestDeviceDlg& d) {
               // With the knob also holding the mouse, the window now has two references into the
               // tree that closing must drop.
               d.SetKeyTarget(&d.root->button);
               // Read now because the knob is deleted with the tree, and the id is needed for the
               // late timer message.
               const UINT_PTR repeatTimer = d.root->knob.TimerId();
               ASSERT_EQ(d.MouseOwner(), &d.root->knob);
               // Sent and not posted, so the close has been handled by the time the next lines
               // check the window.
               d.SendMessage(WM_CLOSE);  // Alt+F4 with the knob held
               EXPECT_EQ(d.Root(), nullptr);
               EXPECT_EQ(d.MouseOwner(), nullptr);
               EXPECT_EQ(d.KeyTarget(), nullptr);
               // Clears the press, so that anything logged from here on comes from the late
               // messages.
               events.clear();
               // What was queued behind the close still arrives.
               d.SendMessage(WM_TIMER, repeatTimer);
               // Timer, mouse and key messages must all find no control: the tree is gone, and a
               // pointer kept to it would be used here.
               d.SendMessage(WM_TIMER, MainDeviceDlg::kHeartbeatTimerId);
               d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
               d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
               MSG key{d.m_hWnd, WM_KEYDOWN, 'A', 0, 0, {}};
               d.PreTranslateMessage(&key);
               EXPECT_TRUE(events.empty());
             }}});
  // The knob's press had grabbed the hold-off and its release never reached it, so closing has to
  // end the grab.
  EXPECT_TRUE(MouseHoldOff::Released());
}

TEST_F(MainDeviceDlgTest, ReleasesEndTheMouseHoldOff) {
  TestDeviceDlg dlg;
  // What a row does and the state expected afterwards: whether the hold-off is over, whether its
  // release stamp changed, and whether the window has the mouse captured.
  struct Row {
    const char* what;
    std::function<void(TestDeviceDlg&)> act;
    bool releasedAfter;
    bool stampMoved;
    bool captured;
  };
  // Client point 255,175, beyond the root's 240 by 160.
  const POINT outside{kClientWidth - 5, kClientHeight - 5};
  // The order matters, as each row starts from the state the last one left. A plain click on the
  // button grabs nothing, so the stamp must stay; a grab must be followed by a release for it to
  // move.
  const Row rows[] = {
      {"knob pressed", [](TestDeviceDlg& d) { ui::MouseDown(d.m_hWnd, Client(&d.root->knob)); }, false, false, true},
      {"knob released", [](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, Client(&d.root->knob)); }, true, true, false},
      {"a plain click", [](TestDeviceDlg& d) { ui::Click(d.m_hWnd, Client(&d.root->button)); }, true, false, false},
      {"a grab", [](TestDeviceDlg&) { MouseHoldOff::Grab(); }, false, false, false},
      {"the host lets go", [](TestDeviceDlg& d) { d.MouseReleased(); }, true, true, false},
      {"a press outside every control",
       [&](TestDeviceDlg& d) {
         MouseHoldOff::Grab();
         ui::MouseDown(d.m_hWnd, outside);
       },
       false, false, true},
      {"its release", [&](TestDeviceDlg& d) { ui::MouseUp(d.m_hWnd, outside); }, true, true, false},
  };
  std::vector<Step> steps;
  for (const Row& r : rows) {
    // The 600 ms give a new release a stamp different from the last one. The row is captured by
    // reference, which holds because the table outlives the run.
    steps.push_back({600, [&r, this](TestDeviceDlg& d) {
                       stampBefore_ = MouseHoldOff::ReleaseStamp();
                       r.act(d);
                     }});
    // Checked one idle moment later, when the input made by the action has been handled. The clock
    // stands still in this step.
    steps.push_back({0, [&r, this](TestDeviceDlg& d) {
                       EXPECT_EQ(MouseHoldOff::Released(), r.releasedAfter) << r.what;
                       EXPECT_EQ(MouseHoldOff::ReleaseStamp() != stampBefore_, r.stampMoved) << r.what;
                       if (r.stampMoved) {
                         // Ticks still gives the time of the release here, so the stamp can be
                         // compared exactly: it lies 10 past the release.
                         EXPECT_EQ(MouseHoldOff::ReleaseStamp(), Ticks() + 10) << r.what;
                       }
                       // The capture follows the left button, even for a press that hits no
                       // control.
                       EXPECT_EQ(GetCapture() == d.m_hWnd, r.captured) << r.what;
                     }});
  }
  Run(dlg, steps);
}

TEST_F(MainDeviceDlgTest, WithoutARootTicksAndPaintsFallThrough) {
  // With false, CreateConsole returns early and the window lives without a tree.
  TestDeviceDlg dlg(false);
  Run(dlg, {{100, [](TestDeviceDlg& d) { d.Invalidate(); }},
            {100,
             [](TestDeviceDlg& d) {
               ui::Click(d.m_hWnd, {10, 10});
             }},
            {0,
             [](TestDeviceDlg& d) {
               // The press is checked in the next step, after the loop has had it.
               ui::KeyDown(VK_SPACE);
               EXPECT_EQ(d.Root(), nullptr);
             }},
            {0, [](TestDeviceDlg& d) {
               EXPECT_FALSE(d.SpaceBarHeld()) << "not captured without a root";
               ui::KeyUp(VK_SPACE);
             }}});
  // No widget exists in this window, so an entry here could not come from its own tree.
  EXPECT_TRUE(events.empty());
}

}  // namespace
