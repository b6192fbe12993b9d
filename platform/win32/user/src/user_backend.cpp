// Choosing the display, and what every display shares.
#include <cstdlib>
#include <mutex>

#include "user_backend.h"
#include "win32/synch.h"
#include "zelq/display.h"

namespace zelq::user {

namespace {

std::mutex g_lock;
std::unique_ptr<Backend> g_backend;

// Filled before main, read after.
BackendMaker& X11Maker() {
  // A constant-initialized local, so registering from another file's static initializer works in
  // whatever order those run.
  static BackendMaker make = nullptr;
  return make;
}

std::unique_ptr<Backend> Choose() {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("ZELQ_HEADLESS");
  // ZELQ_HEADLESS forces headless unless it is empty or "0". If the maker can't open the display,
  // control falls through to the plain Backend.
  if (X11Maker() && display && *display && !(headless && *headless && std::string(headless) != "0"))
    if (auto x = X11Maker()(nullptr)) return x;
  return std::make_unique<Backend>();
}

bool NoWindows() { return TopLevelWindows().empty(); }

}  // namespace

void RegisterDisplay(DisplayKind kind, BackendMaker make) {
  if (kind == DisplayKind::kX11) X11Maker() = make;
}

Backend& CurrentBackend() {
  std::lock_guard<std::mutex> g(g_lock);
  // The environment is read at the first use that finds no backend; once one is set, later changes
  // to the variables have no effect here.
  if (!g_backend) g_backend = Choose();
  return *g_backend;
}

}  // namespace zelq::user

namespace zelq {

using namespace user;

DisplayKind CurrentDisplay() { return CurrentBackend().headless() ? DisplayKind::kHeadless : DisplayKind::kX11; }

bool UseHeadlessDisplay() {
  // Existing top-level windows belong to the current backend, so it is replaced only when there
  // are none.
  if (!NoWindows()) return false;
  std::lock_guard<std::mutex> g(g_lock);
  g_backend = std::make_unique<Backend>();
  return true;
}

bool UseX11Display(const char* display) {
  if (!NoWindows() || !X11Maker()) return false;
  auto x = X11Maker()(display);
  // The new display is opened before the old one is touched, so a failure leaves the current
  // backend in place.
  if (!x) return false;
  std::lock_guard<std::mutex> g(g_lock);
  g_backend = std::move(x);
  return true;
}

std::shared_ptr<const Surface> WindowSurface(HWND window) {
  auto w = FindQuiet(window);
  if (!w || w->child()) return nullptr;
  return w->surface;
}

bool WriteWindowPng(HWND window, const std::string& path) {
  auto w = FindQuiet(window);
  if (!w || w->child()) return false;
  // Brings pending painting into the picture. Only the window's own thread does this; from another
  // thread the surface is written as it stands.
  if (w->threadId == GetCurrentThreadId()) UpdateWindow(window);
  auto s = w->surface;
  return s && WritePng(*s, path);
}

}  // namespace zelq
