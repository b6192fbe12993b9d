// What the driver setup program shows while it works: the progress text and
// message boxes, behind interfaces so the same run works behind its dialog
// and in tests.
#pragma once
#include <functional>
#include <string>

#include "windows.h"

namespace pastrevo {

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Sets the progress text and repaints at once.
  virtual void SetProgressText(const std::u16string& text) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the text with an OK button and returns once it is closed.
  virtual void ShowMessage(const std::u16string& text) = 0;
};

// Waits the given milliseconds (the pause after each progress text).
using Pause = std::function<void(DWORD milliseconds)>;

}  // namespace pastrevo
