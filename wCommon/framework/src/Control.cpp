/*
 * Keeps the tree of controls behind a window and passes drawing, mouse input and timer ticks
 * through it. Positions are stored in window coordinates, so moving a parent shifts its whole
 * subtree. A press marks the control that took it as tracking, and moves and the release then go
 * to that control wherever the pointer is. The hovered, last entered and editing controls are
 * shared by all trees, and the destructor clears them so that none is left dangling.
 */
#include "Control.h"

#include <algorithm>

#include "WinGraphicContext.h"

namespace {

Control* hovered = nullptr;
Control* lastEntered = nullptr;
Control* editing = nullptr;
uint32_t lastTimerId = 0;

// Pixels of the smallest child its parent's drawing is clipped by.
constexpr int kLeastClippedArea = 2048;

}  // namespace

// Ids count up from 1 and are not reused, so a tick's id identifies one control in RepeatTick.
Control::Control(Control* parent) : parent_(parent), timerId_(++lastTimerId) {
  if (parent_ && std::find(parent_->children_.begin(), parent_->children_.end(), this) == parent_->children_.end())
    parent_->children_.push_back(this);
}

Control::~Control() {
  if (parent_) std::erase(parent_->children_, this);
  // Children outlive their parent when another owner holds them.
  for (Control* child : children_) child->parent_ = nullptr;
  // The display re-shows the hovered control's help on its own timing, and
  // the move dispatch compares with the last entered one.
  if (hovered == this) hovered = nullptr;
  if (lastEntered == this) lastEntered = nullptr;
  // Destroying any control ends the open edit, whichever control holds it. The pointer is cleared
  // first, so that a control destroyed during EndEdit does not end the edit again.
  if (Control* open = editing) {
    editing = nullptr;
    open->EndEdit();
  }
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  // Walked by index with the size read anew each time, so a child list that grows during the call
  // does not invalidate the loop.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetVisible(visible);
}

void Control::SetSize(PackedSize size) { size_ = size; }

// The argument is relative to the parent: (10, 5) under a parent at (100, 50) is stored as (110,
// 55). Children shift by the difference from the old position and keep their offsets.
void Control::SetPosition(PackedPoint relative) {
  const PackedPoint placed = parent_ ? parent_->position_ + relative : relative;
  const PackedPoint moved = placed - position_;
  position_ = placed;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OffsetBy({moved.x, moved.y});
}

void Control::OffsetBy(PackedOffset offset) {
  position_ = position_ + PackedPoint{offset.dx, offset.dy};
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OffsetBy(offset);
}

// Hovered is set before the help is shown, so that a control whose help
// depends on being hovered shows it on entry.
void Control::OnMouseEnter() {
  hovered = this;
  hovered_ = true;
  ShowFlyOver();
}

void Control::OnMouseLeave() { hovered_ = false; }

void Control::SetHost(MainDevice* host) {
  host_ = host;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetHost(host);
}

void Control::IdleTree() {
  Idle();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->IdleTree();
}

// A hidden control ends the walk, so its children are not drawn either. A 64 by 32 child reaches
// the 2048 pixel limit and is clipped out; a 40 by 20 one, with 800, is drawn over.
void Control::DrawTree() {
  if (!visible_ || !host_) return;
  CDC* surface = host_->NewSubBuffer(position_, size_);
  if (!surface) return;
  // A child's fresh surface replaces its whole rectangle, so what would be
  // drawn there now never shows: the console's background under its strips
  // was most of a frame. A small child is drawn over instead, which costs
  // less than clipping by it.
  for (const Control* child : children_)
    if (child->visible_ && child->host_ == host_ && child->size_.width > 0 && child->size_.height > 0 &&
        child->size_.width * child->size_.height >= kLeastClippedArea) {
      const int x = child->position_.x - position_.x, y = child->position_.y - position_.y;
      surface->ExcludeClipRect(x, y, x + child->size_.width, y + child->size_.height);
    }
  {
    // Each child's surface replaces this one, so the context ends first.
    WinGraphicContext gc(*surface);
    Draw(gc);
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->DrawTree();
}

// The scope opens the update that DrawTree takes its surfaces from; inside an update already open
// it only adds a level.
void Control::Redraw() {
  if (!host_ || !visible_) return;
  UpdateScope update(*host_, position_, size_);
  DrawTree();
}

int32_t Control::ModifiersFromFlags(uint32_t flags) {
  int32_t m = 0;
  if (flags & MK_SHIFT) m |= kModShift;
  if (flags & MK_CONTROL) m |= kModCtrl;
  // The window reports a held space bar as the right button flag, see MainDeviceDlg::MouseFlags.
  if (flags & MK_RBUTTON) m |= kModSpace;
  return m;
}

bool Control::HitTest(PackedPoint point) const {
  if (!visible_) return false;
  const PackedPoint local = LocalPoint(point);
  // Both edges count: a width of 20 accepts x from 0 to 20.
  return local.x >= 0 && local.x <= size_.width && local.y >= 0 && local.y <= size_.height;
}

bool Control::Contains(const Control* c) const {
  if (c == this) return true;
  return std::any_of(children_.begin(), children_.end(), [c](const Control* child) { return child->Contains(c); });
}

void Control::TakePress(uint32_t flags, PackedPoint point, bool refreshModifiers) {
  tracking_ = true;
  if (refreshModifiers) modifiers_ = ModifiersFromFlags(flags);
  lastLocalPoint_ = LocalPoint(point);
  MainDevice* host = host_;
  const uint32_t timer = timerId_;
  OnMouseDown(lastLocalPoint_, flags);
  // A handler that clears tracking_ during the press gets no repeat timer.
  if (tracking_ && host) host->StartTimer(timer, kRepeatMs);
}

// Children are asked before their parent, so the deepest hit control takes the press; among
// overlapping siblings the earlier one wins. A child is reached only where its parent is hit too.
Control* Control::DispatchMouseDown(Control* c, uint32_t flags, PackedPoint point) {
  if (!c || !c->HitTest(point)) return nullptr;
  for (size_t i = 0; i < c->children_.size(); ++i)
    if (Control* taken = DispatchMouseDown(c->children_[i], flags, point)) return taken;
  c->TakePress(flags, point, true);
  return c;
}

Control* Control::DispatchMouseUp(Control* c, uint32_t flags, PackedPoint point) {
  if (!c) return nullptr;
  // Goes by tracking_ and not by position, so a release outside the control still ends its press.
  if (c->tracking_) {
    c->modifiers_ = ModifiersFromFlags(flags);
    c->tracking_ = false;
    // Copied beforehand, so stopping the timer reads nothing from the control after its handler
    // ran.
    MainDevice* host = c->host_;
    const uint32_t timer = c->timerId_;
    c->OnMouseUp(flags, point);
    if (host) host->StopTimer(timer);
    return c;
  }
  for (size_t i = 0; i < c->children_.size(); ++i)
    if (Control* taken = DispatchMouseUp(c->children_[i], flags, point)) return taken;
  return nullptr;
}

Control* Control::DispatchMouseMove(Control* c, uint32_t flags, PackedPoint point) {
  if (!c) return nullptr;
  if (c->tracking_) {
    c->modifiers_ = ModifiersFromFlags(flags);
    c->lastLocalPoint_ = c->LocalPoint(point);
    c->OnMouseDrag(c->lastLocalPoint_, false);
    return c;
  }
  for (size_t i = 0; i < c->children_.size(); ++i)
    if (Control* taken = DispatchMouseMove(c->children_[i], flags, point)) return taken;
  if (c->HitTest(point)) {
    // Entry is reported once, until another control has been entered. A control the pointer misses
    // gets OnMouseLeave on each move that reaches it, not just on the first.
    if (c != lastEntered) c->OnMouseEnter();
    lastEntered = c;
    return c;
  }
  c->OnMouseLeave();
  return nullptr;
}

Control* Control::DispatchDoubleClick(Control* c, uint32_t flags, PackedPoint point) {
  if (!c || !c->HitTest(point)) return nullptr;
  for (size_t i = 0; i < c->children_.size(); ++i)
    if (Control* taken = DispatchDoubleClick(c->children_[i], flags, point)) return taken;
  if (c->OnDoubleClick()) return c;
  // An unhandled double click counts as a press, with the modifiers of the earlier press kept.
  c->TakePress(flags, point, false);
  return c;
}

Control* Control::RepeatTick(Control* c, UINT_PTR timerId) {
  if (!c) return nullptr;
  for (size_t i = 0; i < c->children_.size(); ++i)
    if (Control* taken = RepeatTick(c->children_[i], timerId)) return taken;
  if (timerId != c->timerId_) return nullptr;
  // Repeats the drag at the last known point; true marks it as a timer repeat and not a real move.
  c->OnMouseDrag(c->lastLocalPoint_, true);
  return c;
}

Control* Control::HoveredControl() { return hovered; }
void Control::SetHoveredControl(Control* c) { hovered = c; }
Control* Control::LastEnteredControl() { return lastEntered; }
Control* Control::EditingControl() { return editing; }
void Control::SetEditingControl(Control* c) { editing = c; }
