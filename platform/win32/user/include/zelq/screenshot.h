// A program run for its picture ("--screenshot FILE"): headless, on a clock
// of its own that moves one heartbeat (33 ms) whenever the thread would
// wait, so timers and painting run as they would for a user. After the
// heartbeats, or as soon as a message box is up, the window in front is
// written as a PNG and closed; every modal thing after that is answered, so
// the program ends however it got there.
#pragma once
#include <functional>
#include <string>

#include "zelq/automation.h"

namespace zelq {

// The FILE of "--screenshot FILE" among a program's arguments; empty when
// there is none.
std::string ScreenshotArgument(int argc, char** argv);

class ScreenshotRun {
 public:
  // Switches to the headless display (call before any window exists).
  // mainWindow: the program's main window, closed when nothing is to be
  // pictured; without it the thread's loop is told to quit.
  explicit ScreenshotRun(std::string path, std::function<HWND()> mainWindow = nullptr, int heartbeats = 30);
  ~ScreenshotRun();
  ScreenshotRun(const ScreenshotRun&) = delete;
  ScreenshotRun& operator=(const ScreenshotRun&) = delete;

  // For work done without waiting on messages: pictures the window in front
  // now. A later call replaces the picture, a box's picture is kept.
  void PictureNow();
  // A picture was written.
  bool written() const { return written_; }
  // Why there is no picture, said when the run ends without one.
  void Explain(std::string why) { why_ = std::move(why); }

 private:
  automation::Reply OnModal(const automation::Modal& modal);
  bool OnIdle();
  bool Write(HWND window);
  void CloseFront();

  std::string path_;
  std::string why_ = "no window to picture";
  std::function<HWND()> mainWindow_;
  int heartbeats_;
  int steps_ = 0;
  bool written_ = false;
  bool final_ = false;  // the picture is taken for good; close what is up
  HWND box_ = nullptr;  // a message box waiting for its picture
  INT_PTR boxButton_ = IDOK;
  HWND closed_ = nullptr;
  automation::Session session_;
};

}  // namespace zelq
