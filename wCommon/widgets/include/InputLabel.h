// An inert label a channel strip may create: it keeps a caption and the two
// references the strip passes, draws nothing and takes no input. It keeps
// no size, so no undrawn surface of it ever lands on the strip.
#pragma once
#include "CenteredString.h"
#include "Control.h"

class InputLabel : public Control {
 public:
  InputLabel(Control* parent, const void* first, const void* second);

  // Stays 0 x 0.
  void SetSize(PackedSize) override {}

  CFString* Caption() const { return caption_.Caption(); }
  const void* First() const { return first_; }
  const void* Second() const { return second_; }

 private:
  CenteredString caption_;
  const void* first_;
  const void* second_;
};
