// The skinned window with a small tree, running headless against the fake
// bus driver (signing in starts the driver session's worker thread).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiRequests.h"
#include "FakeBusDriver.h"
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

constexpr UINT kTemplate = 102;
constexpr UINT kIcon = 135;
constexpr int kClientWidth = 260, kClientHeight = 180;
constexpr uint32_t kMarker = 0xFFFF00FFu;  // what fresh buffers hold
constexpr uint32_t kRegisterClientOpcode = 6;
constexpr uint32_t kClientId = 5;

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

  void OnMouseDown(PackedPoint p, uint32_t) override {
    events.push_back(name + " down " + At(p) + " mod " + std::to_string(ModifierWord()));
    if (failOnPress) failOnPress();
  }
  void OnMouseUp(uint32_t, PackedPoint p) override { events.push_back(name + " up " + At(p)); }
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    if (repeat) ++repeats;
    else events.push_back(name + " drag " + At(p));
  }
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
  void Idle() override { ++idles; }
  void Draw(GraphicContext& gc) override { gc.DrawImage(10008); }
};

// A trim knob's look: the strip top behind, one cell of the LED ring through
// its mask.
class Knob : public Widget {
 public:
  Knob(Control* parent, PackedPoint at) : Widget(parent, "knob", at, {28, 28}) {}
  int cell = 2;
  void OnMouseDown(PackedPoint p, uint32_t flags) override {
    MouseHoldOff::Grab();
    Widget::OnMouseDown(p, flags);
  }
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    Widget::OnMouseDrag(p, repeat);
    if (!repeat && cell < 30) {
      ++cell;
      Redraw();
    }
  }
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
  void OnMouseUp(uint32_t flags, PackedPoint p) override {
    Widget::OnMouseUp(flags, p);
    state = state == 2 ? 0 : 2;
    Redraw();
  }
  void Draw(GraphicContext& gc) override {
    gc.DrawImageByKey(10015, {static_cast<int16_t>(state == 0 ? -24 : -168), 0});
  }
};

// A fader's look: the track and the cap through its mask.
class Fader : public Widget {
 public:
  Fader(Control* parent, PackedPoint at) : Widget(parent, "fader", at, {38, 142}) {}
  int capTop = 60;
  void OnMouseDrag(PackedPoint p, bool repeat) override {
    Widget::OnMouseDrag(p, repeat);
    if (repeat) return;
    capTop = std::clamp<int>(p.y - 17, 0, 93);
    Redraw();
  }
  void Draw(GraphicContext& gc) override {
    gc.DrawImage(10001);
    gc.DrawImageByKey(ImageKey(10002, 10003), {10, static_cast<int16_t>(capTop)});
  }
};

// The root of the test window; its children are its members, as a panel's
// widgets are.
class TestRoot : public Backdrop {
 public:
  TestRoot() : Backdrop(nullptr, "root", {0, 0}, {kClientWidth - 20, kClientHeight - 20}) {}
  Knob knob{this, {10, 10}};
  Button button{this, {60, 20}};
  Fader fader{this, {120, 5}};
};

class TestDeviceDlg : public MainDeviceDlg {
 public:
  explicit TestDeviceDlg(bool withRoot = true) : MainDeviceDlg(kTemplate, kSignInMixer, kIcon), withRoot_(withRoot) {
    for (uint16_t id : {10008, 10094, 10015, 10001}) SkinCache().AddBitmap(id);
    SkinCache().AddBitmap(10000, 10072);
    SkinCache().AddBitmap(10002, 10003);
  }
  TestRoot* root = nullptr;  // until the window closes

 protected:
  void CreateConsole(Control** rootField) override {
    if (!withRoot_) return;
    *rootField = root = new TestRoot;
    root->SetHost(this);
    SetWindowPos(nullptr, 0, 0, kClientWidth + NonClientWidth(), kClientHeight + NonClientHeight(),
                 SWP_NOMOVE | SWP_NOZORDER);
  }

 private:
  bool withRoot_;
};

class MainDeviceDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fwtest::RegisterSkinOnce();
    zelq::ResourceTables t;
    t.dialogs[kTemplate] = {"Tavelorn", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 100, 100};
    t.dialogs[kTemplate].pixels = true;
    t.icons[kIcon] = {32, 32, std::vector<uint32_t>(32 * 32, 0xFF3060A0u)};
    zelq::RegisterResources(t);
    fake_ = FakeBusDriver::Install();
    fake_->SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) -> uint32_t {
      return c.opcode == kRegisterClientOpcode ? kClientId : 0;
    });
    events.clear();
    zelq::SetTickCountOverride(100'000);
  }
  void TearDown() override {
    zelq::SetNewBitmapFill(0xFF000000u);
    EndApiSession();
    fake_->Uninstall();
  }

  // Runs the dialog; the steps run one per idle moment of its loop, each on
  // a clock moved by its own amount, and the last step closes the window.
  struct Step {
    uint64_t advanceMs;
    std::function<void(TestDeviceDlg&)> act;
  };
  INT_PTR Run(TestDeviceDlg& dlg, std::vector<Step> steps) {
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) {
        boxes.push_back(m.text);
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
      Step& s = steps[next++];
      if (s.advanceMs) zelq::AdvanceTickCount(s.advanceMs);
      if (s.act) s.act(dlg);
      return true;
    });
    return dlg.DoModal();
  }

  static POINT Client(Control* c, int dx = 2, int dy = 2) { return {c->Position().x + dx, c->Position().y + dy}; }

  std::shared_ptr<FakeBusDriver> fake_;
  std::vector<std::string> boxes;
};

TEST_F(MainDeviceDlgTest, SignsInForItsLifeAndMeasuresItsFrame) {
  {
    TestDeviceDlg dlg;
    EXPECT_TRUE(dlg.SignedIn());
    EXPECT_EQ(dlg.NonClientHeight(), 38);
    EXPECT_EQ(dlg.NonClientWidth(), 8);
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
  EXPECT_EQ(BitmapCache::Instance(), nullptr);
  EXPECT_EQ(CoreClientId(), 0u);
  // Signed out when the window object went: mixer client off, then
  // unregistered.
  const auto ops = fake_->Opcodes();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - 2, ops.end()), (std::vector<uint32_t>{91, 7}));
}

}  // namespace
