/*
 * Drives a small tree of logging controls through the mouse dispatchers, the idle and draw walks,
 * placement, fly-over text and destruction. Probes append to one shared list, so a test can
 * compare the order of calls across controls, while a fake host records updates, surface requests
 * and timers. Route plays the window's part by remembering which control took the last event. The
 * hovered, last entered and editing controls are read through static functions, so they belong to
 * no single tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CFString.h"
#include "Control.h"
#include "framework_test_util.h"
#include "zelq/resources.h"

namespace {

// Shared by all probes so that the order between controls is kept. SetUp empties it, and tests
// clear it again between phases.
std::vector<std::string> events;

// A control that logs what reaches it.
class Probe : public Control {
 public:
  // The position is given relative to the parent, which the base constructor has already attached:
  // (12,12) inside a parent at (10,10) ends up at (22,22).
  Probe(Control* parent, std::string name, PackedPoint at = {}, PackedSize size = {})
      : Control(parent), name(std::move(name)) {
    SetPosition(at);
    SetSize(size);
  }
  std::string name;
  bool declinePress = false;
  bool handleDoubleClick = false;

  void OnMouseDown(PackedPoint p, uint32_t) override {
    Log("down", p);
    // A press is refused from inside the handler by switching tracking off, so the dispatcher's
    // decision to start the repeat timer has to come after this call.
    if (declinePress) SetTracking(false);
  }
  void OnMouseUp(uint32_t, PackedPoint p) override { Log("up", p); }
  void OnMouseDrag(PackedPoint p, bool repeat) override { Log(repeat ? "repeat" : "drag", p); }
  void OnMouseEnter() override {
    events.push_back(name + " enter");
    // The base handler still runs, so the control's normal behaviour on entry, such as the
    // fly-over, stays under test.
    Control::OnMouseEnter();
  }
  void OnMouseLeave() override {
    events.push_back(name + " leave");
    Control::OnMouseLeave();
  }
  bool OnDoubleClick() override {
    events.push_back(name + " dblclick");
    return handleDoubleClick;
  }
  void Idle() override { events.push_back(name + " idle"); }
  void Draw(GraphicContext&) override { events.push_back(name + " draw"); }
  void EndEdit() override { events.push_back(name + " endedit"); }

 private:
  void Log(const char* what, PackedPoint p) {
    events.push_back(name + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
};

// A window stand-in: records updates and timers and hands out surfaces.
class FakeHost : public MainDevice {
 public:
  std::vector<std::string> calls;
  int depth = 0;

  HWND GetWindowHandle() override { return nullptr; }
  PackedPoint GetScreenOrigin() override { return {}; }
  void SetCursorPosition(PackedPoint) override {}
  void MouseReleased() override {}
  void BeginUpdate(PackedPoint at, PackedSize size) override {
    calls.push_back("begin " + Rect(at, size));
    ++depth;
  }
  void EndUpdate() override {
    calls.push_back("end");
    --depth;
  }
  CDC* NewSubBuffer(PackedPoint at, PackedSize size) override {
    calls.push_back("sub " + Rect(at, size));
    // The request is logged before it is refused, so tests can see attempts that got no surface.
    // Outside an update the depth is 0 and the answer is null.
    if (!depth || refuseSurfaces) return nullptr;
    // A surface is at least 1 x 1, so a control of zero size still gets a context. Each is held by
    // pointer, which keeps earlier CDC addresses valid when the vector grows.
    surfaces.push_back(
        std::make_unique<fwtest::SurfaceDC>(std::max<int>(size.width, 1), std::max<int>(size.height, 1)));
    return &surfaces.back()->dc();
  }
  void StartTimer(uint32_t id, uint32_t ms) override {
    calls.push_back("start " + std::to_string(id) + " " + std::to_string(ms));
  }
  void StopTimer(uint32_t id) override { calls.push_back("stop " + std::to_string(id)); }
  void SetKeyTarget(Control*) override {}

  bool refuseSurfaces = false;

 private:
  static std::string Rect(PackedPoint at, PackedSize size) {
    return std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(size.width) + "x" +
           std::to_string(size.height);
  }
  std::vector<std::unique_ptr<fwtest::SurfaceDC>> surfaces;
};

class ControlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  // The window's routing: the owner first, then the root.
  Control* Route(Control* (*dispatch)(Control*, uint32_t, PackedPoint), PackedPoint p, uint32_t flags = MK_LBUTTON) {
    // At the start of a test the owner is null, so the dispatchers have to accept a null control
    // and answer null for the root to be asked.
    Control* taken = dispatch(owner, flags, p);
    if (!taken) taken = dispatch(&root, flags, p);
    // Stored even when nobody took the event, so the next one starts from the root again.
    owner = taken;
    return taken;
  }
  // The cast holds because every control in these trees is a Probe.
  static std::string NameOf(Control* c) { return c ? static_cast<Probe*>(c)->name : "none"; }

  Probe root{nullptr, "root", {0, 0}, {200, 100}};
  Control* owner = nullptr;
};

TEST_F(ControlTreeTest, PressFindsTheFirstCreatedAndDeepest) {
  Probe a(&root, "a", {0, 0}, {20, 20});
  Probe b(&root, "b", {10, 10}, {20, 20});  // overlaps a
  Probe inB(&b, "inB", {12, 12}, {4, 4});   // (22,22)-(26,26) in the window
  Probe c(&root, "c", {40, 0}, {10, 10});
  Probe d(&root, "d", {50, 0}, {10, 10});  // shares c's right edge
  Probe hidden(&root, "hidden", {80, 0}, {40, 40});
  Probe inHidden(&hidden, "inHidden", {5, 5}, {10, 10});
  // Only the parent is hidden here, yet the child must report itself invisible as well.
  hidden.SetVisible(false);
  EXPECT_FALSE(inHidden.IsVisible());

  // A control of width 20 at 0 takes x from 0 to 20, so (20,20) hits a and (21,20) falls through
  // to b. At (50,5) both c and d match and c wins. (86,6) lies inside inHidden, but the press goes
  // to the root.
  const struct {
    PackedPoint at;
    const char* taker;
  } cases[] = {
      {{0, 0}, "a"},        {{20, 20}, "a"},     {{15, 15}, "a"},  // edges inclusive; the first created wins
      {{21, 20}, "b"},      {{22, 22}, "inB"},   {{26, 26}, "inB"},  {{27, 26}, "b"},
      {{30, 30}, "b"},      {{31, 30}, "root"},  {{50, 5}, "c"},     {{51, 5}, "d"},
      {{60, 10}, "d"},      {{86, 6}, "root"},   {{90, 10}, "root"},  // a hidden subtree takes nothing
      {{200, 100}, "root"}, {{201, 50}, "none"}, {{-1, 0}, "none"},
  };
  for (const auto& cs : cases) {
    Control* taken = Control::DispatchMouseDown(&root, MK_LBUTTON, cs.at);
    EXPECT_EQ(NameOf(taken), cs.taker) << cs.at.x << "," << cs.at.y;
    // Ends the press before the next case, as a control left tracking would influence it.
    Control::DispatchMouseUp(&root, 0, cs.at);
  }
}

TEST_F(ControlTreeTest, OwnerAskedFirstInAnOverlap) {
  Probe a(&root, "a", {0, 0}, {20, 20});
  Probe b(&root, "b", {10, 10}, {20, 20});
  // This point is in b alone and makes b the owner; (15,15) lies in both a and b.
  EXPECT_EQ(NameOf(Route(Control::DispatchMouseMove, {25, 25})), "b");
  EXPECT_EQ(NameOf(Route(Control::DispatchMouseMove, {15, 15})), "b") << "b still holds the pointer";
  EXPECT_EQ(NameOf(Route(Control::DispatchMouseDown, {15, 15})), "b");
  Route(Control::DispatchMouseUp, {15, 15});
  // Forgets the owner, as if the pointer came from outside, so the search starts at the root.
  owner = nullptr;
  EXPECT_EQ(NameOf(Route(Control::DispatchMouseDown, {15, 15})), "a") << "from nowhere the first created wins";
}

// Down and drag positions reach the control relative to its own corner: with a at (10,10), a press
// at (12,13) logs 2,3 and a drag to (60,20) logs 50,10. The release is logged in window
// coordinates, 70,70. The modifier word is replaced at each event, not accumulated.
TEST_F(ControlTreeTest, APressIsTrackedUntilReleased) {
  FakeHost host;
  Probe a(&root, "a", {10, 10}, {20, 20});
  Probe b(&root, "b", {50, 10}, {20, 20});
  root.SetHost(&host);

  EXPECT_EQ(Route(Control::DispatchMouseDown, {12, 13}, MK_LBUTTON | MK_SHIFT | MK_RBUTTON), &a);
  EXPECT_TRUE(a.IsTracking());
  EXPECT_EQ(a.ModifierWord(), kModShift | kModSpace);
  // Drags go to the held control wherever the pointer is, also once hidden.
  Route(Control::DispatchMouseMove, {60, 20}, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(a.ModifierWord(), kModCtrl);
  a.SetVisible(false);
  Route(Control::DispatchMouseMove, {-5, 2});
  // The repeat carries no position of its own and reports the last drag again, -15,-8. An id that
  // belongs to no tracking control is answered with null.
  EXPECT_EQ(Control::RepeatTick(&root, a.TimerId()), &a);
  EXPECT_EQ(Control::RepeatTick(&root, a.TimerId() + 100), nullptr);
  EXPECT_EQ(Route(Control::DispatchMouseUp, {70, 70}, MK_SHIFT), &a);
  EXPECT_FALSE(a.IsTracking());
  EXPECT_EQ(a.ModifierWord(), kModShift);
  EXPECT_EQ(events,
            (std::vector<std::string>{"a down 2,3", "a drag 50,10", "a drag -15,-8", "a repeat -15,-8", "a up 70,70"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start " + std::to_string(a.TimerId()) + " 250",
                                                  "stop " + std::to_string(a.TimerId())}));

  // Nobody tracking: no answer and no OnMouseUp.
  events.clear();
  owner = nullptr;
  EXPECT_EQ(Route(Control::DispatchMouseUp, {55, 15}), nullptr);
  EXPECT_TRUE(events.empty());
}

// With tracking off, the following move is an ordinary hover: it logs an enter instead of a drag.
// The release then finds no control tracking, so it returns null although a took the press.
TEST_F(ControlTreeTest, ADeclinedPressGetsNothingMore) {
  FakeHost host;
  Probe a(&root, "a", {10, 10}, {20, 20});
  a.declinePress = true;
  root.SetHost(&host);
  EXPECT_EQ(Route(Control::DispatchMouseDown, {15, 15}), &a);
  Route(Control::DispatchMouseMove, {16, 16});
  EXPECT_EQ(Route(Control::DispatchMouseUp, {16, 16}), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"a down 5,5", "a enter"}));
  EXPECT_TRUE(host.calls.empty()) << "no repeat timer";
}

TEST_F(ControlTreeTest, DoubleClickHandledOrTakenAsAPress) {
  FakeHost host;
  Probe a(&root, "a", {10, 10}, {20, 20});
  root.SetHost(&host);
  a.handleDoubleClick = true;
  // A handled double click still names its taker, but starts neither tracking nor the repeat
  // timer.
  EXPECT_EQ(Control::DispatchDoubleClick(&root, MK_LBUTTON, {12, 12}), &a);
  EXPECT_FALSE(a.IsTracking());
  EXPECT_TRUE(host.calls.empty());

  // Unhandled: a press that keeps the modifiers of the last event.
  Control::DispatchMouseDown(&root, MK_LBUTTON | MK_CONTROL, {12, 12});
  Control::DispatchMouseUp(&root, MK_CONTROL, {12, 12});
  a.handleDoubleClick = false;
  events.clear();
  host.calls.clear();
  EXPECT_EQ(Control::DispatchDoubleClick(&root, MK_LBUTTON | MK_SHIFT, {13, 14}), &a);
  EXPECT_TRUE(a.IsTracking());
  // The double click arrived with shift, yet the word still holds control from the release before
  // it.
  EXPECT_EQ(a.ModifierWord(), kModCtrl);
  EXPECT_EQ(events, (std::vector<std::string>{"a dblclick", "a down 3,4"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start " + std::to_string(a.TimerId()) + " 250"}));
}

// A move asks children in creation order and stops at the first hit, so the move to (55,15) leaves
// a and enters b without reaching the hidden control. The root is asked after its children, and
// they are walked even when the pointer is outside it, as the last move shows.
TEST_F(ControlTreeTest, MovesEnterOnceAndLeaveEveryMiss) {
  Probe a(&root, "a", {10, 10}, {20, 20});
  Probe b(&root, "b", {50, 10}, {20, 20});
  Probe hidden(&root, "hidden", {0, 0}, {200, 100});
  hidden.SetVisible(false);
  EXPECT_EQ(Control::DispatchMouseMove(&root, 0, {15, 15}), &a);
  EXPECT_EQ(Control::DispatchMouseMove(&root, 0, {16, 15}), &a);
  EXPECT_EQ(Control::DispatchMouseMove(&root, 0, {55, 15}), &b);
  EXPECT_EQ(Control::DispatchMouseMove(&root, 0, {40, 50}), &root);
  EXPECT_EQ(Control::DispatchMouseMove(&root, 0, {300, 50}), nullptr);
  // Every control passed without a hit is told to leave, hovered or not, a
  // hidden one too; enter runs only when the entered control changes.
  EXPECT_EQ(events, (std::vector<std::string>{"a enter",                                           //
                                              "a leave", "b enter",                                //
                                              "a leave", "b leave", "hidden leave", "root enter",  //
                                              "a leave", "b leave", "hidden leave", "root leave"}));
  // Leaving clears the control's own flag but not the shared pointer, so the root is still named
  // here while IsHovered is false.
  EXPECT_EQ(Control::HoveredControl(), &root);
  EXPECT_FALSE(root.IsHovered());
  EXPECT_FALSE(a.IsHovered());
}

// SetPosition takes an offset from the parent and Position answers in window coordinates. The
// meter's x is 5 + 100 + 3 + 29 = 137 and its y is 7 + 79 + 20 + 1 = 107. Moving the panel by 41
// must shift the fader and meter by 41 too.
TEST_F(ControlTreeTest, PlacementMovesWholeSubtrees) {
  Probe panel(&root, "panel");
  Probe fader(&panel, "fader");
  Probe meter(&fader, "meter");
  root.SetPosition({5, 7});
  panel.SetPosition({100, 79});  // relative to the root
  fader.SetPosition({3, 20});
  meter.SetPosition({29, 1});
  EXPECT_EQ(meter.Position(), (PackedPoint{137, 107}));

  panel.SetPosition({141, 79});  // one strip to the right
  EXPECT_EQ(panel.Position(), (PackedPoint{146, 86}));
  EXPECT_EQ(fader.Position(), (PackedPoint{149, 106}));
  EXPECT_EQ(meter.Position(), (PackedPoint{178, 107}));

  // A displacement packs dx low, the reverse of a point.
  panel.OffsetBy(PackedOffset::FromPacked(0xFFFE0003u));
  EXPECT_EQ(panel.Position(), (PackedPoint{149, 84}));
  EXPECT_EQ(meter.Position(), (PackedPoint{181, 105}));
  EXPECT_EQ(PackedPoint::FromPacked(0x00950054u), (PackedPoint{149, 84}));
  EXPECT_EQ((PackedSize{38, 142}).Packed(), 0x008E0026u);
}

TEST_F(ControlTreeTest, IdleAndDrawWalkParentsBeforeChildren) {
  FakeHost host;
  Probe a(&root, "a", {1, 2}, {3, 4});
  Probe a1(&a, "a1", {0, 0}, {1, 1});
  Probe b(&root, "b", {10, 0}, {5, 5});
  Probe b1(&b, "b1", {0, 0}, {0, 0});  // zero size still gets a surface
  root.IdleTree();
  EXPECT_EQ(events, (std::vector<std::string>{"root idle", "a idle", "a1 idle", "b idle", "b1 idle"}));

  // Without a host nothing is drawn.
  events.clear();
  b.Redraw();
  EXPECT_TRUE(events.empty());

  root.SetHost(&host);
  a.SetVisible(false);
  b.Redraw();
  EXPECT_EQ(events, (std::vector<std::string>{"b draw", "b1 draw"}));
  // One update covers the redrawn control's box, and each control in the subtree asks for its own
  // surface inside it. No entry comes from hiding a, although the host was already set.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 10,0 5x5", "sub 10,0 5x5", "sub 10,0 0x0", "end"}));

  events.clear();
  host.calls.clear();
  a.Redraw();  // hidden: nothing, and hiding it drew nothing either
  root.Redraw();
  // The hidden a is skipped together with a1, which was not hidden itself.
  EXPECT_EQ(events, (std::vector<std::string>{"root draw", "b draw", "b1 draw"}));

  // A control without a surface draws nothing of its subtree.
  events.clear();
  host.refuseSurfaces = true;
  root.Redraw();
  EXPECT_TRUE(events.empty());
  // Drawing outside an update: the host answers no surface.
  host.refuseSurfaces = false;
  host.calls.clear();
  // Called without Redraw, so no update has been begun. The request for b fails, and b1 is not
  // even asked for.
  b.DrawTree();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"sub 10,0 5x5"}));
  EXPECT_TRUE(events.empty());
}

// Records what the fly-over sends.
class RecordingSink : public FlyOverSink {
 public:
  std::vector<std::string> calls;
  void SetText(CFString* text, uint32_t mask) override {
    // A null text is logged differently from an empty one, so the clearing call that logs "0:" is
    // known to pass a real, empty string.
    calls.push_back(std::to_string(mask) + ":" + (text ? text->Text() : "<null>"));
  }
  void RequestRedraw() override { calls.push_back("redraw"); }
};

TEST_F(ControlTreeTest, FlyOverSendsItsLinesToTheSink) {
  zelq::ResourceTables t;
  t.strings[514] = "Mute: mute input for bus";
  t.strings[511] = "Bus Select: select bus to view and edit";
  t.strings[700] = std::string(200, 'x');
  zelq::RegisterResources(t);

  Probe a(&root, "a", {0, 0}, {10, 10});
  a.ShowFlyOver();  // no sink: nothing, and no crash
  RecordingSink sink;
  a.SetSink(&sink);
  // Lines are named by single bits, 1 to 16. They are set out of order here, 16 before 2, to show
  // that they are sent in ascending order.
  a.SetFlyOverText(16, 514);
  a.SetFlyOverText(2, 511);
  a.SetFlyOverText(3, 514);   // not one line: ignored
  a.SetFlyOverText(32, 514);  // beyond line 5: ignored
  a.SetFlyOverText(4, 700);
  EXPECT_EQ(std::string(a.FlyOverText(4)->Text()), std::string(127, 'x'));
  EXPECT_EQ(a.FlyOverText(1), nullptr);

  // Entering the control is what sends the fly-over: first the clearing call, then each line that
  // is set, then a single redraw.
  Control::DispatchMouseMove(&root, 0, {5, 5});
  EXPECT_EQ(sink.calls,
            (std::vector<std::string>{"0:", "2:Bus Select: select bus to view and edit", "4:" + std::string(127, 'x'),
                                      "16:Mute: mute input for bus", "redraw"}));
  EXPECT_EQ(Control::HoveredControl(), &a);
  EXPECT_TRUE(a.IsHovered());
}

// Destroying a control must clear every shared pointer to it and detach it from both its parent
// and its children. The strip is held by pointer so that it can die while its child and siblings
// are still alive.
TEST_F(ControlTreeTest, DestroyedControlsLeaveNoTraces) {
  Probe editor(&root, "editor");
  auto strip = std::make_unique<Probe>(&root, "strip", PackedPoint{0, 0}, PackedSize{10, 10});
  Probe child(strip.get(), "child");
  Probe last(&root, "last");
  Control::SetEditingControl(&editor);
  // Makes the strip both the hovered and the last entered control, so the checks after its
  // destruction have something to clear.
  Control::DispatchMouseMove(&root, 0, {5, 5});
  EXPECT_EQ(Control::HoveredControl(), strip.get());
  EXPECT_EQ(Control::LastEnteredControl(), strip.get());

  events.clear();
  strip.reset();  // destroying any control closes the open editor
  EXPECT_EQ(events, (std::vector<std::string>{"editor endedit"}));
  EXPECT_EQ(Control::EditingControl(), nullptr);
  EXPECT_EQ(Control::HoveredControl(), nullptr);
  EXPECT_EQ(Control::LastEnteredControl(), nullptr);
  EXPECT_EQ(root.Children(), (std::vector<Control*>{&editor, &last}));
  EXPECT_EQ(child.Parent(), nullptr) << "an orphan, not a pointer to a dead parent";

  events.clear();
  Control::DispatchMouseMove(&root, 0, {5, 5});
  // The same point now falls to the root. Only the last event is compared, because the remaining
  // children log their leave first.
  EXPECT_EQ(events.back(), "root enter");
}

}  // namespace
