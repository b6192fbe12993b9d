// What a knob's owner hears: every turn, as the value the knob should take.
#pragma once
#include <cstdint>

class CFString;

class KnobClient {
 public:
  virtual ~KnobClient() = default;
  // The owner changes its model and sets the knob back with SetValue.
  virtual void KnobTurned(int32_t value, int32_t modifiers) = 0;
  // The first help line of the knob (the input's name), into the handle.
  virtual void GetKnobCaption(CFString*& caption) = 0;
};
