// Between the class library's window sources: attaching an object to a window
// while it is being created.
#pragma once
#include "mfc/wnd.h"

// While it lives, the next window created on this thread is attached to the
// object, which gets its messages from the first one on.
struct AfxCreation {
  explicit AfxCreation(CWnd* wnd);
  ~AfxCreation();
  // Attaches the object to the window and takes its messages.
  static void Take(CWnd* wnd, HWND window);
  AfxCreation(const AfxCreation&) = delete;
  AfxCreation& operator=(const AfxCreation&) = delete;

 private:
  CWnd* previous_;
};
