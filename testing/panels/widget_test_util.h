// What the widget tests share: a window stand-in that really double-buffers
// into a surface, the window's mouse routing, a drawing context that logs,
// owners that log what their widgets tell them, and the test clock.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BitmapCache.h"
#include "BufferedDC.h"
#include "CFString.h"
#include "Control.h"
#include "KnobClient.h"
#include "LEDPot.h"
#include "MomentaryBtn.h"
#include "MouseHoldOff.h"
#include "PopupBtn.h"
#include "PushBtn.h"
#include "ScrollBar.h"
#include "Slider.h"
#include "Ticks.h"
#include "TwoStateBtn.h"
#include "framework_test_util.h"
#include "skin/skin_images.h"
#include "zelq/clock.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"

namespace wtest {

using Log = std::vector<std::string>;

inline std::string At(PackedPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A window for a control tree: updates land in a surface of the window's
// size, and the pointer, timers and releases are recorded.
class WidgetHost : public MainDevice {
 public:
  static constexpr uint32_t kBackdrop = 0xFF102030u;

  WidgetHost(int width, int height) : window_(width, height, kBackdrop) {}

  HWND GetWindowHandle() override { return window; }
  PackedPoint GetScreenOrigin() override { return origin; }
  void SetCursorPosition(PackedPoint client) override { cursor.push_back(client); }
  void MouseReleased() override {
    ++released;
    MouseHoldOff::Release();
  }
  void BeginUpdate(PackedPoint at, PackedSize size) override {
    ++updates;
    buffers_.Begin(at, size);
  }
  void EndUpdate() override { buffers_.End(); }
  CDC* NewSubBuffer(PackedPoint at, PackedSize size) override { return buffers_.NewSubBuffer(at, size); }
  void StartTimer(uint32_t id, uint32_t) override { timers.insert(id); }
  void StopTimer(uint32_t id) override { timers.erase(id); }
  void SetKeyTarget(Control* target) override { keyTarget = target; }
  Control* GetKeyTarget() override { return keyTarget; }

  // 0x00RRGGBB of a window pixel.
  uint32_t Pixel(int x, int y) const { return window_.Pixel(x, y) & 0xFFFFFFu; }
  // Pixels of the rectangle that differ from the skin image's cell drawn at
  // the offset (RGB only).
  int DiffersFromImage(PackedPoint at, PackedSize size, uint32_t imageId, PackedPoint offset) const {
    const zelq::SkinImage* image = zelq::FindSkinImage(imageId);
    int differ = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const int ix = x - offset.x, iy = y - offset.y;
        const uint32_t want = image->pixels[static_cast<size_t>(iy) * image->width + ix] & 0xFFFFFFu;
        if (Pixel(at.x + x, at.y + y) != want) ++differ;
      }
    return differ;
  }
  // Pixels of the rectangle equal to the value (RGB only).
  int Count(PackedPoint at, PackedSize size, uint32_t rgb) const {
    int n = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if (Pixel(at.x + x, at.y + y) == (rgb & 0xFFFFFFu)) ++n;
    return n;
  }
  zelq::Surface& Surface() { return window_.surface(); }

  HWND window = nullptr;
  PackedPoint origin;
  std::vector<PackedPoint> cursor;
  std::set<uint32_t> timers;
  int released = 0;
  int updates = 0;
  Control* keyTarget = nullptr;

 private:
  fwtest::SurfaceDC window_;
  BufferedUpdates buffers_{[this] {
    auto dc = std::make_unique<CDC>();
    std::shared_ptr<zelq::Surface> surface(&window_.surface(), [](zelq::Surface*) {});
    dc->Attach(zelq::CreateSurfaceDC(surface, {0, 0}, {0, 0, surface->width, surface->height}));
    return dc;
  }};
};

// The window's routing of the mouse: the owner of the last event first, then
// the root; a release also ends the mouse hold-off's hold. Modifiers are the
// modifier word's bits.
class Mouse {
 public:
  explicit Mouse(Control& root) : root_(root) {}

  Control* Down(PackedPoint p, int32_t mods = 0) { return Route(Control::DispatchMouseDown, p, mods); }
  Control* Move(PackedPoint p, int32_t mods = 0) { return Route(Control::DispatchMouseMove, p, mods); }
  Control* Up(PackedPoint p, int32_t mods = 0) {
    Control* c = Route(Control::DispatchMouseUp, p, mods);
    MouseHoldOff::Release();
    return c;
  }
  Control* DoubleClick(PackedPoint p, int32_t mods = 0) { return Route(Control::DispatchDoubleClick, p, mods); }
  // The control's auto-repeat timer fires.
  Control* Repeat(const Control& c) {
    Control* taken = Control::RepeatTick(owner_, c.TimerId());
    if (!taken) taken = Control::RepeatTick(&root_, c.TimerId());
    owner_ = taken;
    return taken;
  }
  // Down, up at the same point.
  void Click(PackedPoint p, int32_t mods = 0) {
    Down(p, mods);
    Up(p, mods);
  }

  static uint32_t Flags(int32_t mods) {
    return MK_LBUTTON | (mods & kModShift ? MK_SHIFT : 0) | (mods & kModCtrl ? MK_CONTROL : 0) |
           (mods & kModSpace ? MK_RBUTTON : 0);
  }

 private:
  Control* Route(Control* (*dispatch)(Control*, uint32_t, PackedPoint), PackedPoint p, int32_t mods) {
    Control* taken = dispatch(owner_, Flags(mods), p);
    if (!taken) taken = dispatch(&root_, Flags(mods), p);
    owner_ = taken;
    return taken;
  }
  Control& root_;
  Control* owner_ = nullptr;
};

// A drawing context that logs every call: "image K at x,y", "part K at x,y
// rows a-b", "text 'T' at x,y rgb r,g,b", "font". Text measures 5 pixels a
// character and 11 high.
class RecordingGC : public GraphicContext {
 public:
  Log calls;

  void SetDefaultFont() override { calls.push_back("font"); }
  PackedSize MeasureText(const CFString* text) override {
    return {static_cast<int16_t>(text ? 5 * std::string(text->Text()).size() : 0), 11};
  }
  void FitFontToWidth(int32_t) override {}
  void RestoreFont() override {}
  void DrawText(const CFString* text, PackedPoint at, RGBColor c, RGBColor) override {
    calls.push_back(std::string("text '") + (text ? text->Text() : "") + "' at " + At(at) + " rgb " +
                    std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," +
                    std::to_string(c.blue >> 8));
  }
  void DrawImage(uint32_t key) override { DrawImageByKey(key, {}); }
  void DrawImageByKey(uint32_t key, PackedPoint at) override {
    calls.push_back("image " + std::to_string(key) + " at " + At(at));
  }
  void DrawImagePart(uint32_t key, PackedPoint origin, PartRect part) override {
    calls.push_back("part " + std::to_string(key) + " at " + At(origin) + " rows " + std::to_string(part.topLeft.y) +
                    "-" + std::to_string(part.bottomRight.y));
  }
};

inline Log Drawn(Control& c) {
  RecordingGC gc;
  c.Draw(gc);
  return gc.calls;
}

// An owner of every kind of widget: logs what it hears and, where told,
// sets the widget's value back as a real owner does.
class Owner : public PushBtnClient,
              public MomentaryBtnClient,
              public TSBClient,
              public KnobClient,
              public SliderClient,
              public ScrollBarClient,
              public PopupClient {
 public:
  Log log;
  LEDPot* echoKnob = nullptr;
  Slider* echoSlider = nullptr;
  std::string caption = "Anlg 1";
  std::function<void(PopupBtn&)> onPopup;

  void PushBtnChanged(bool on, PushBtn*, int32_t mods) override { Add("push", on, mods); }
  void MomentaryBtnChanged(bool down, MomentaryBtn*, int32_t mods) override { Add("momentary", down, mods); }
  void TwoStateBtnPressed(TwoStateBtn*, int32_t mods) override { Add("step", mods); }
  void KnobTurned(int32_t value, int32_t mods) override {
    Add("knob", value, mods);
    if (echoKnob) echoKnob->SetValue(value, true);
  }
  void GetKnobCaption(CFString*& text) override { CFString::Assign(text, caption.c_str()); }
  void SliderMoved(int32_t gain, int32_t mods) override {
    Add("slider", gain, mods);
    if (echoSlider) echoSlider->SetValue(gain);
  }
  void ScrollChanged(int32_t value) override { log.push_back("scroll " + std::to_string(value)); }
  void PopupClicked(PopupBtn& button) override {
    log.push_back("popup");
    if (onPopup) onPopup(button);
  }

  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }

 private:
  void Add(const char* what, int64_t a) { log.push_back(std::string(what) + " mod " + std::to_string(a)); }
  void Add(const char* what, int64_t a, int32_t mods) {
    log.push_back(std::string(what) + " " + std::to_string(a) + " mod " + std::to_string(mods));
  }
};

// A control that holds widgets: the root of a test tree.
class Panel : public Control {
 public:
  Panel(Control* parent, PackedPoint at, PackedSize size) : Control(parent) {
    SetPosition(at);
    SetSize(size);
  }
};

// The help strings the widgets load, as the program's string table.
inline void RegisterHelpStrings() {
  static bool done = [] {
    zelq::ResourceTables t;
    t.strings[308] = "With Shift: apply to analog inputs 1-4";
    t.strings[501] = "With shift: apply to all inputs";
    t.strings[502] = "With Ctrl: apply to stereo pair";
    t.strings[505] = "Trim: boost input signal";
    t.strings[507] = "Input scroll: scroll console inputs";
    t.strings[511] = "Bus Select: select bus to view and edit";
    t.strings[514] = "Mute: mute input for bus";
    t.strings[518] = "Double-click: set bus name";
    t.strings[519] = "Ctrl C-V to copy and paste bus settings";
    zelq::RegisterResources(t);
    return true;
  }();
  (void)done;
}

// Every image the widgets draw, with its mask.
inline void RegisterWidgetImages(BitmapCache& cache) {
  for (uint16_t id : {10001, 10004, 10005, 10006, 10007, 10015, 10020, 10025, 10026, 10027, 10028, 10032, 10034,
                      10037, 10039, 10040, 10064, 10074, 10075, 10076, 10077, 10078, 10081, 10082, 10083, 10094})
    cache.AddBitmap(id);
  cache.AddBitmap(10000, 10072);
  cache.AddBitmap(10002, 10003);
  cache.AddBitmap(10111, 10003);
  cache.AddBitmap(10016, 10017);
  cache.AddBitmap(10079, 10080);
}

// The skin and the help strings as the program's resources, the images the
// widgets draw in the bitmap cache, and the test clock at a round start.
class WidgetTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStartMs = 1'000'000;

  void SetUp() override {
    fwtest::RegisterSkinOnce();
    RegisterHelpStrings();
    RegisterWidgetImages(*cache_);
    zelq::SetTickCountOverride(kStartMs);
    while (!MouseHoldOff::Released()) MouseHoldOff::Release();
    Control::SetHoveredControl(nullptr);
  }
  void TearDown() override {
    zelq::SetNewBitmapFill(0xFF000000u);
    zelq::ClearTickCountOverride();
  }

  static void AdvanceMs(uint64_t ms) { zelq::AdvanceTickCount(ms); }
  // The ShowCursor display counter.
  static int CursorCounter() {
    const int shown = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return shown - 1;
  }

 private:
  BitmapCacheRef cache_;
};

}  // namespace wtest
