/*
 * Runs a program without a display just long enough to write one PNG of it, then closes it down.
 * The automation session calls back for each modal and on each idle; idles advance an overridden
 * clock and count towards the picture. A message box that opens first is pictured instead of
 * waiting for the count. Setting final_ splits the run in two: before it modals run normally,
 * after it they are answered at once and windows are asked to close one by one until the loop
 * quits.
 */
#include "zelq/screenshot.h"

#include <cstdio>
#include <cstring>

#include "zelq/clock.h"
#include "zelq/display.h"

namespace zelq {
namespace {

constexpr uint64_t kHeartbeatMs = 33;

// The button that closes a box without choosing anything: Cancel when it
// has one, else its first.
INT_PTR QuietButton(const automation::Modal& modal) {
  for (const auto& item : modal.items)
    if (item.id == IDCANCEL) return IDCANCEL;
  return modal.items.empty() ? IDOK : modal.items.front().id;
}

}  // namespace

std::string ScreenshotArgument(int argc, char** argv) {
  // Stopping one short of argc means a flag given last, without a path, is ignored.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) return argv[i + 1];
  return {};
}

// The callbacks capture this, so the object must stay at its address while the session lives.
ScreenshotRun::ScreenshotRun(std::string path, std::function<HWND()> mainWindow, int heartbeats)
    : path_(std::move(path)),
      mainWindow_(std::move(mainWindow)),
      heartbeats_(heartbeats),
      session_([this](const automation::Modal& m) { return OnModal(m); }) {
  // This has to run before the program opens a top-level window, since the display can't be
  // switched after that.
  UseHeadlessDisplay();
  SetTickCountOverride(1000);
  session_.OnIdle([this] { return OnIdle(); });
}

ScreenshotRun::~ScreenshotRun() {
  if (!written_) std::fprintf(stderr, "%s; %s not written\n", why_.c_str(), path_.c_str());
}

automation::Reply ScreenshotRun::OnModal(const automation::Modal& modal) {
  if (final_) {
    switch (modal.kind) {
      case automation::ModalKind::kMessageBox:
        return automation::Reply::Answer(QuietButton(modal));
      case automation::ModalKind::kDialog:
      case automation::ModalKind::kFileDialog:
        return automation::Reply::Answer(IDCANCEL);
      default:
        return automation::Reply::Answer(0);
    }
  }
  // What a box says is the picture: the first one is taken as it shows.
  if (modal.kind == automation::ModalKind::kMessageBox && !box_) {
    box_ = modal.window;
    boxButton_ = QuietButton(modal);
  }
  return automation::Reply::Run();
}

bool ScreenshotRun::OnIdle() {
  AdvanceTickCount(kHeartbeatMs);
  if (final_) {
    CloseFront();
    return true;
  }
  if (box_ && IsWindow(box_)) {
    Write(box_);
    // Set before the answer is posted, so that a further box raised by the program's response is
    // answered at once.
    final_ = true;
    PostMessageA(box_, WM_COMMAND, MAKEWPARAM(boxButton_, BN_CLICKED), 0);
    return true;
  }
  // Counting from 0 with heartbeats_ at 3, two idles only move the clock and the third takes the
  // picture, at tick 1000 + 3 * 33 = 1099.
  if (++steps_ < heartbeats_) return true;
  // Must come before final_ is set, because PictureNow does nothing afterwards.
  PictureNow();
  final_ = true;
  CloseFront();
  return true;
}

void ScreenshotRun::PictureNow() {
  if (final_) return;
  HWND front = GetActiveWindow();
  if (!front || !IsWindowVisible(front)) front = mainWindow_ ? mainWindow_() : nullptr;
  if (front && IsWindowVisible(front)) Write(front);
}

bool ScreenshotRun::Write(HWND window) {
  if (!WriteWindowPng(window, path_)) {
    std::fprintf(stderr, "cannot write %s\n", path_.c_str());
    return false;
  }
  written_ = true;
  return true;
}

// Closes the window in front once; with none, the main window or the loop.
void ScreenshotRun::CloseFront() {
  HWND front = GetActiveWindow();
  if (!front && mainWindow_) front = mainWindow_();
  // A window already asked to close is left alone while it exists, so idles don't pile up WM_CLOSE
  // messages. When it is gone, the next idle moves on to another window or posts the quit.
  if (front == closed_ && front && IsWindow(front)) return;
  closed_ = front;
  if (front && IsWindow(front))
    PostMessageA(front, WM_CLOSE, 0, 0);
  else
    PostQuitMessage(0);
}

}  // namespace zelq
