// What a channel strip's upper panel may ask of the console that holds it.
#pragma once
#include <cstdint>

class DorvelConsoleClient {
 public:
  virtual ~DorvelConsoleClient() = default;
  // News from a strip's upper panel; the console takes no action on either.
  virtual void StripTopChanged() = 0;
  virtual void StripTopActivated() = 0;
  // Lets the console adjust a value the upper panel is about to use.
  virtual int32_t AdjustStripTopValue(int32_t value) = 0;
};
