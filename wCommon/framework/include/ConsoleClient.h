// What a root control asks of its window: bounds, menu bar and title. The
// skinned programs' main windows implement it.
#pragma once
#include <cstdint>

#include "Packed.h"

class CMenu;

class ConsoleClient {
 public:
  virtual ~ConsoleClient() = default;

  // Places the window at the screen position (a negative x or y counts as
  // (0,0)) with that client size; the window adds its frame.
  virtual void SetConsoleBounds(PackedPoint position, PackedSize clientSize) = 0;
  // The window's screen position and its client size.
  virtual void GetConsoleRect(PackedPoint* position, PackedSize* clientSize) = 0;
  // The window's menu bar.
  virtual CMenu* GetWindowMenu() = 0;
  // Shows the text in the window's title; a window may ignore it.
  virtual void SetTitle(const char* text) = 0;
  // Three values the window hands on to its root control; a window may
  // ignore them.
  virtual void ForwardMessage(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
  virtual void Reserved() {}
};
