// The desktop shared by the processes of the machine, as the stand-in keeps it
// in $ZELQ_ROOT/run/desktop/:
//
//   counters        window handles (and the z-order stamp) handed out machine-wide
//   <pid>.proc      a live process's record; it holds a lock on it while it lives
//   <pid>.sock      its datagram socket: posted messages, activation, keys, device changes
//   <handle>.win    a top-level window's fixed record: owner, title, class
//   foreground      the handle of the window the user works in
//
// A record whose process no longer holds its lock is stale and removed by
// whoever finds it. Only processes of the same user (or root) are listened to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "win32/guid.h"
#include "win32/user.h"

namespace zelq {

// A top-level window of the desktop as its record tells.
struct DesktopWindow {
  HWND handle = nullptr;
  uint32_t processId = 0;
  uint32_t threadId = 0;
  std::string title;      // UTF-8
  std::string className;  // UTF-8
};
// The live top-level windows of every process, newest activation first.
std::vector<DesktopWindow> DesktopWindows();
// The desktop's foreground window (of any process), or null.
HWND DesktopForegroundWindow();

}  // namespace zelq
