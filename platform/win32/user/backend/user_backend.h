// What the window system asks of a display: headless (pixels stay in memory)
// or X11 (one X window per top-level window). The window system's own state
// (rectangles, visibility, z-order) is authoritative; a backend mirrors it and
// feeds native input back through InjectMouse/InjectKey.
#pragma once
#include "user_internal.h"
#include "zelq/display.h"

namespace zelq::user {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const { return true; }
  // Top-level windows; Create comes before the first Place/Show.
  virtual void Create(Window&) {}
  virtual void Destroy(Window&) {}
  virtual void Show(Window&, bool /*show*/) {}
  virtual void Minimize(Window&) {}
  virtual void Place(Window&) {}
  virtual void Title(Window&) {}
  virtual void Icon(Window&) {}
  // Raises the window and gives it the display's focus, unless the display
  // itself just said it has it (asking again would take the focus back
  // from wherever it went meanwhile).
  enum class Focus { kTake, kAlreadyHas };
  virtual void Raise(Window&, Focus /*focus*/ = Focus::kTake) {}
  // Copies the given part of the window's surface (window coordinates) to
  // the screen, as one frame.
  virtual void Present(Window&, const Region& /*area*/) {}
  // Keeps the pointer with the window while it has the capture (null: release).
  virtual void Grab(Window* /*w*/) {}
  virtual void WarpPointer(POINT /*screen*/) {}
  virtual void PointerVisible(bool /*visible*/) {}
  // Returns once the display has carried out every request made so far, so
  // that what another connection to it sends next comes after them.
  virtual void Sync() {}
  // A descriptor that becomes readable when native events wait, or -1.
  virtual int Fd() { return -1; }
  // Before a wait on Fd: sends what waits for the display; false when
  // native events are in hand already, of which Fd would tell nothing.
  virtual bool ReadyToWait() { return true; }
  // What a wait found of Fd: readable or not.
  virtual void Waited(bool /*readable*/) {}
  // Takes native events and injects them; true when any came.
  virtual bool Pump() { return false; }
  virtual SIZE Screen() { return {1280, 1024}; }
};

// The display in use, chosen at first use.
Backend& CurrentBackend();

// The displays besides the headless one, as the libraries that draw them
// hand them in before main (the whole platform's library does, for X11):
// a program that links none stays headless. A maker answers null when it
// cannot open the display (null `display`: $DISPLAY).
using BackendMaker = std::unique_ptr<Backend> (*)(const char* display);
void RegisterDisplay(DisplayKind kind, BackendMaker make);

}  // namespace zelq::user
