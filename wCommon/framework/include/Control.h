// The base of every drawn element of the skinned windows. Controls form a
// tree under the root control that the window owns; the tree places them,
// draws them, gives them idle work each heartbeat and routes the mouse.
//
// A control is created by its owner (as a member or with new) with its
// parent and destroyed by that owner; a parent never deletes its children.
// Everything runs on the UI thread.
#pragma once
#include <cstdint>
#include <vector>

#include "BitmapCache.h"
#include "FlyOverClient.h"
#include "GraphicContext.h"
#include "MainDevice.h"
#include "Packed.h"

// The modifier word: Shift, Ctrl, and the space bar (or right button) held.
enum ModifierBits : int32_t {
  kModShift = 0x1,
  kModCtrl = 0x2,
  kModSpace = 0x4,
};

class Control : public FlyOverClient {
 public:
  // Period of the auto-repeat of a held control.
  static constexpr uint32_t kRepeatMs = 250;

  // Appends the control to the parent's children (drawn, hit and idled in
  // creation order) and takes a reference on the bitmap cache.
  explicit Control(Control* parent);
  // Unlinks from the parent and closes any open in-place editor.
  ~Control() override;
  // A copy would sit in its parent's list without the parent knowing it.
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual void SetVisible(bool visible);  // also every descendant; does not redraw
  virtual void SetSize(PackedSize size);
  // Places the control relative to its parent's position and moves its
  // subtree with it.
  virtual void SetPosition(PackedPoint relative);
  // Moves the control and its subtree.
  virtual void OffsetBy(PackedOffset offset);
  // Every heartbeat.
  virtual void Idle() {}
  // A translated key (codes of MainDeviceDlg::TranslateKey) for the key target.
  virtual void OnKey(uint16_t /*key*/) {}
  // True when handled; false makes the double-click a press.
  virtual bool OnDoubleClick() { return false; }
  // The press, in local coordinates; clearing tracking declines it.
  virtual void OnMouseDown(PackedPoint /*local*/, uint32_t /*flags*/) {}
  // The release, with the window client point (not local).
  virtual void OnMouseUp(uint32_t /*flags*/, PackedPoint /*windowPoint*/) {}
  // A move while held, or the auto-repeat (repeat true) with the last point.
  virtual void OnMouseDrag(PackedPoint /*local*/, bool /*repeat*/) {}
  // Makes this the hovered control and shows its help.
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  // Covers the control's whole rectangle.
  virtual void Draw(GraphicContext& /*gc*/) {}
  // Closes an in-place editor.
  virtual void EndEdit() {}
  virtual void Copy() {}
  virtual void Paste() {}

  // Gives the control and every descendant the window.
  void SetHost(MainDevice* host);
  // Idle on the control, then on its children in order.
  void IdleTree();
  // Draws the control and then its subtree into fresh surfaces of the open
  // update; a hidden control draws nothing of its subtree.
  void DrawTree();
  // Draws the control's subtree to the window in an update of its own.
  void Redraw();

  // The dispatchers answer the control that took the event, or null; c may
  // be null.
  static Control* DispatchMouseDown(Control* c, uint32_t flags, PackedPoint point);
  static Control* DispatchMouseUp(Control* c, uint32_t flags, PackedPoint point);
  static Control* DispatchMouseMove(Control* c, uint32_t flags, PackedPoint point);
  static Control* DispatchDoubleClick(Control* c, uint32_t flags, PackedPoint point);
  static Control* RepeatTick(Control* c, UINT_PTR timerId);

  // The modifier word of mouse flags (MK_SHIFT, MK_CONTROL, MK_RBUTTON).
  static int32_t ModifiersFromFlags(uint32_t flags);

  // Visible and the window point within the rectangle, edges included.
  bool HitTest(PackedPoint point) const;
  // Whether c is this control or one of its descendants; c is only compared,
  // never used.
  bool Contains(const Control* c) const;

  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }
  MainDevice* Host() const { return host_; }
  PackedPoint Position() const { return position_; }
  PackedSize Size() const { return size_; }
  bool IsVisible() const { return visible_; }
  bool IsHovered() const { return hovered_; }
  bool IsTracking() const { return tracking_; }
  int32_t ModifierWord() const { return modifiers_; }
  // Identifies this control's auto-repeat timer among the window's timers.
  uint32_t TimerId() const { return timerId_; }

  // The process-wide controls: the one whose help was shown last, the one
  // the mouse entered last, and the one with an in-place editor open. A
  // destroyed control is none of them.
  static Control* HoveredControl();
  static void SetHoveredControl(Control* c);
  static Control* LastEnteredControl();
  static Control* EditingControl();
  static void SetEditingControl(Control* c);

 protected:
  // An OnMouseDown that declines the press: no repeat, drags or release follow.
  void SetTracking(bool tracking) { tracking_ = tracking; }

 private:
  PackedPoint LocalPoint(PackedPoint windowPoint) const { return windowPoint - position_; }
  void TakePress(uint32_t flags, PackedPoint point, bool refreshModifiers);

  Control* parent_ = nullptr;
  bool tracking_ = false;
  PackedPoint lastLocalPoint_;
  PackedPoint position_;
  PackedSize size_;
  bool visible_ = true;
  bool hovered_ = false;
  MainDevice* host_ = nullptr;
  std::vector<Control*> children_;
  int32_t modifiers_ = 0;
  uint32_t timerId_;
  BitmapCacheRef cache_;
};

// Brackets an update of the host: BeginUpdate now, EndUpdate when the scope
// is left, normally or by an exception.
class UpdateScope {
 public:
  UpdateScope(MainDevice& host, PackedPoint at, PackedSize size) : host_(host) { host_.BeginUpdate(at, size); }
  ~UpdateScope() { host_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  MainDevice& host_;
};
