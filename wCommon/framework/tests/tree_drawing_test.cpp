#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BitmapCache.h"
#include "BufferedDC.h"
#include "Control.h"
#include "WinGraphicContext.h"
#include "framework_test_util.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"

namespace {

using fwtest::Rgb;

constexpr int kWidth = 96, kHeight = 64;
constexpr uint32_t kWindow = 0xFF202020u;
constexpr uint32_t kUndefined = 0xFFFF00FFu;  // what fresh buffers hold

// Test images outside the skin's ids.
constexpr uint16_t kBackdrop = 60101;  // 96 x 64, every pixel its own colour
constexpr uint16_t kSpot = 60102;      // 20 x 12
constexpr uint16_t kSpotMask = 60103;  // 20 x 12, alpha rising to the right

// A control that draws one image with its top-left corner at a point of its
// own: part of it may show nothing of the image, or the image's edge.
class Tile : public Control {
 public:
  Tile(Control* parent, PackedPoint at, PackedSize size, uint32_t key, PackedPoint image = {})
      : Control(parent), key_(key), image_(image) {
    SetPosition(at);
    SetSize(size);
  }
  void Draw(GraphicContext& gc) override { gc.DrawImageByKey(key_, image_); }

 private:
  uint32_t key_;
  PackedPoint image_;
};

// The window as the program has it: one buffer for the update, the
// controls drawn into it one after another.
class Window : public MainDevice {
 public:
  fwtest::SurfaceDC client{kWidth, kHeight, kWindow};

  HWND GetWindowHandle() override { return nullptr; }
  PackedPoint GetScreenOrigin() override { return {}; }
  void SetCursorPosition(PackedPoint) override {}
  void MouseReleased() override {}
  void BeginUpdate(PackedPoint at, PackedSize size) override { updates_.Begin(at, size); }
  void EndUpdate() override { updates_.End(); }
  CDC* NewSubBuffer(PackedPoint at, PackedSize size) override { return updates_.NewSubBuffer(at, size); }
  void StartTimer(uint32_t, uint32_t) override {}
  void StopTimer(uint32_t) override {}
  void SetKeyTarget(Control*) override {}

 private:
  BufferedUpdates updates_{[this] {
    auto dc = std::make_unique<CDC>();
    dc->Attach(zelq::CreateSurfaceDC(std::shared_ptr<zelq::Surface>(&client.surface(), [](zelq::Surface*) {}), {0, 0},
                                     {0, 0, kWidth, kHeight}));
    return dc;
  }};
};

// The tree drawn without saving anything: a fresh buffer for every control,
// copied whole over what was drawn before it, parents before children.
class BufferPerControl {
 public:
  fwtest::SurfaceDC client{kWidth, kHeight, kWindow};

  explicit BufferPerControl(Control& root) {
    BufferedDC main(client.dc(), root.Position(), root.Size());
    Draw(root, main);
  }

 private:
  static void Draw(Control& c, BufferedDC& main) {
    if (!c.IsVisible()) return;
    {
      BufferedDC own(main.Memory(), c.Position() - main.Position(), c.Size());
      WinGraphicContext gc(own.Memory());
      c.Draw(gc);
    }
    for (Control* child : c.Children()) Draw(*child, main);
  }
};

using Made = std::vector<std::unique_ptr<Control>>;
constexpr uint32_t kSpotKey = ImageKey(kSpot, kSpotMask);

Control* Add(Made& made, Control* parent, PackedPoint at, PackedSize size, uint32_t key, PackedPoint image = {}) {
  made.push_back(std::make_unique<Tile>(parent, at, size, key, image));
  return made.back().get();
}

class TreeDrawingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zelq::ResourceTables t;
    std::vector<uint32_t> backdrop, spot, mask;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) backdrop.push_back(0xFF000000u | Rgb(x * 2, y * 3, (x + y) & 0xFF));
    for (uint32_t y = 0; y < 12; ++y)
      for (uint32_t x = 0; x < 20; ++x) {
        spot.push_back(0xFF000000u | Rgb(250, 10 * y, 40));
        mask.push_back(0xFF000000u | Rgb(x * 13, 0, 0));
      }
    t.bitmaps[kBackdrop] = {kWidth, kHeight, backdrop};
    t.bitmaps[kSpot] = {20, 12, spot};
    t.bitmaps[kSpotMask] = {20, 12, mask};
    zelq::RegisterResources(t);
  }
  void SetUp() override {
    zelq::SetNewBitmapFill(kUndefined);
    cache_->AddBitmap(kBackdrop);
    cache_->AddBitmap(kSpot, kSpotMask);
  }
  void TearDown() override { zelq::SetNewBitmapFill(0xFF000000u); }

  BitmapCacheRef cache_;
};

// A parent draws nothing where a child of its will draw (the child's fresh
// buffer replaces all of its rectangle), and must look as if it did.
TEST_F(TreeDrawingTest, ParentsUnderTheirChildrenLookAsIfDrawnInFull) {
  using Build = void (*)(Control & root, Made & made);
  const struct {
    const char* what;
    Build build;
  } kTrees[] = {
      {"large and small children showing their fresh buffers in part",
       [](Control& root, Made& made) {
         Add(made, &root, {4, 4}, {60, 40}, kBackdrop, {10, 5});  // the image leaves a top and a left band
         Add(made, &root, {70, 10}, {8, 8}, kBackdrop, {-30, -30});
         Add(made, &root, {40, 50}, {50, 10}, kBackdrop, {20, 4});  // the image covers a corner only
       }},
      {"a hidden child leaves its parent showing",
       [](Control& root, Made& made) {
         Add(made, &root, {10, 10}, {70, 40}, kBackdrop, {-5, -5})->SetVisible(false);
         Add(made, &root, {2, 2}, {20, 20}, kSpotKey);
       }},
      {"children over their parents' edges and grandchildren over theirs",
       [](Control& root, Made& made) {
         Control* panel = Add(made, &root, {50, 20}, {60, 60}, kBackdrop, {-50, 0});
         Add(made, panel, {40, 30}, {30, 30}, kBackdrop);  // out past the window
         Control* inner = Add(made, &root, {-8, -8}, {48, 40}, kBackdrop, {-1, -2});
         Add(made, inner, {30, 30}, {40, 24}, kBackdrop, {-60, -20});  // out of its parent into the root
       }},
      {"siblings over each other and blended images over fresh buffers",
       [](Control& root, Made& made) {
         Add(made, &root, {10, 5}, {50, 45}, kBackdrop, {-40, -10});
         Add(made, &root, {30, 20}, {50, 40}, kSpotKey, {5, 5});
         Control* over = Add(made, &root, {0, 30}, {64, 34}, kBackdrop, {-2, -20});
         Add(made, over, {8, 10}, {20, 12}, kSpotKey);
       }},
      {"children of no size and at negative sizes",
       [](Control& root, Made& made) {
         Add(made, &root, {20, 20}, {0, 30}, kBackdrop);
         Add(made, &root, {30, 20}, {-40, 40}, kBackdrop);
         Add(made, &root, {5, 5}, {64, 48}, kSpotKey, {40, 30});
       }},
  };
  for (const auto& tree : kTrees) {
    SCOPED_TRACE(tree.what);
    Tile root(nullptr, {0, 0}, {kWidth, kHeight}, kBackdrop, {3, 2});
    Made made;
    tree.build(root, made);

    BufferPerControl expected(root);
    Window window;
    root.SetHost(&window);
    root.Redraw();

    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(window.client.Pixel(x, y), expected.client.Pixel(x, y)) << x << "," << y;
  }
}

}  // namespace
