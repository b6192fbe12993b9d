// What a control needs of its window. The window implements it; every
// control of the tree reaches the window only through it.
#pragma once
#include <cstdint>

#include "Packed.h"
#include "windows.h"

class CDC;
class Control;

class MainDevice {
 public:
  // The window, as owner of menus and dialogs.
  virtual HWND GetWindowHandle() = 0;
  // Screen position of the client area's origin.
  virtual PackedPoint GetScreenOrigin() = 0;
  // Moves the mouse pointer to the client point.
  virtual void SetCursorPosition(PackedPoint client) = 0;
  // Releases the mouse capture and ends the mouse hold-off's hold.
  virtual void MouseReleased() = 0;
  // Opens an update of that client rectangle; updates nest, and only the
  // outermost EndUpdate shows what was drawn.
  virtual void BeginUpdate(PackedPoint at, PackedSize size) = 0;
  virtual void EndUpdate() = 0;
  // A fresh surface for one control inside the open update, in the control's
  // local coordinates; its first content is undefined, so the control covers
  // its whole rectangle. Null when no update is open. Valid until the next
  // NewSubBuffer or the end of the update.
  virtual CDC* NewSubBuffer(PackedPoint at, PackedSize size) = 0;
  virtual void StartTimer(uint32_t id, uint32_t periodMs) = 0;
  virtual void StopTimer(uint32_t id) = 0;
  // The control that receives translated keys (none: null), with the
  // keyboard focus for the window.
  virtual void SetKeyTarget(Control* target) = 0;
  // The current key target; null when there is none or the window does not
  // keep one.
  virtual Control* GetKeyTarget() { return nullptr; }

 protected:
  ~MainDevice() = default;
};
