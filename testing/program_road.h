// A program as its user meets it: the bus daemon and the programs each in a
// process of their own, on an X server of the test's own, driven through
// XTest by mouse and keys; what the interface does is read back through
// zelqbusctl and what the windows show through the X server.
//
// A test target that includes this runs the daemon (zelq_runs_daemon: it
// defines ZELQBUSD_PATH and ZELQBUSCTL_PATH) and links X11 and Xtst.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus_daemon.h"
#include "child_process.h"
#include "xvfb_server.h"
#include "zelq_test.h"

// Xlib after everything else: it defines None, Bool, Status, ...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

// One file includes this; Xvfb lives in an unnamed namespace, so do we.
namespace road {
namespace {

using zelq::testing::ChildProcess;

// A menu popup: items 18 pixels high (separators 8) inside a 3-pixel border.
inline constexpr int kMenuBorder = 3;
inline constexpr int kMenuItem = 18;
inline constexpr int kMenuSeparator = 8;

struct Point {
  int x = 0, y = 0;
};

// A top-level X window as the server has it.
struct TopWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  bool popup = false;  // override-redirect: menus, combo box lists
  std::string title;
};

// The pixels of a rectangle of a window, 0xRRGGBB.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Pixels&) const = default;
};

// The processes a road started; killed when the test program ends early (a
// fatal X error, a timeout's signal), so that none outlives it.
std::vector<std::pair<pid_t, int>>& Started() {
  static std::vector<std::pair<pid_t, int>> started;
  return started;
}
void KillStarted() {
  for (auto& [pid, signal] : Started())
    if (pid > 0) kill(pid, signal);
  Started().clear();
}
void OnEndingSignal(int sig) {
  KillStarted();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
void Guard(pid_t pid, int signal) {
  static const bool installed = [] {
    std::atexit(KillStarted);
    std::signal(SIGTERM, OnEndingSignal);
    std::signal(SIGINT, OnEndingSignal);
    return true;
  }();
  (void)installed;
  if (pid > 0) Started().emplace_back(pid, signal);
}

// Windows come and go under our feet; asking after one that is gone is no error.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

inline bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 200; }

class ProgramRoad : public ::testing::Test {
 protected:
  // Everything waited for gives up after this: a hang guard, not a timing.
  static constexpr auto kPatience = std::chrono::seconds(90);

  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<Xvfb>();
    Guard(server_->pid(), SIGTERM);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not report its display";
    x_ = XOpenDisplay(server_->display().c_str());
    ASSERT_TRUE(x_) << server_->display();
    XSetErrorHandler(IgnoreXErrors);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(x_, &event, &error, &major, &minor)) << "the X server lacks XTest";
    // The programs started here show on that server.
    Remember("DISPLAY");
    Remember("ZELQ_HEADLESS");
    setenv("DISPLAY", server_->display().c_str(), 1);
    unsetenv("ZELQ_HEADLESS");
    daemon_ = std::make_unique<zelq::testing::BusDaemon>(ZELQBUSD_PATH, std::vector<std::string>{});
    Guard(daemon_->process().pid(), SIGKILL);
    ASSERT_TRUE(daemon_->Serving(90000));
  }

  void TearDown() override {
    StopPrograms();
    if (daemon_) {
      Panel({"shutdown"});
      if (!daemon_->process().Ended(zelq::testing::kHangGuardMs)) ADD_FAILURE() << "zelqbusd did not shut down";
    }
    daemon_.reset();
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    server_.reset();
    Started().clear();
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // Ends what the road started, before the daemon goes.
  virtual void StopPrograms() {}
  // A program whose end cuts every wait short (it will not come any more).
  virtual ChildProcess* Watched() { return nullptr; }

  // --- The programs ---

  // Starts a program of this build; killed if the test program ends early.
  std::unique_ptr<ChildProcess> StartProgram(const std::string& path, const std::vector<std::string>& args = {}) {
    auto program = std::make_unique<ChildProcess>(path, args);
    Guard(program->pid(), SIGKILL);
    return program;
  }

  // The window's close box, as the window manager would press it.
  void CloseWindow(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &e);
    XSync(x_, False);
  }

  // The simulated hardware's front panel; its reply.
  std::string Panel(const std::vector<std::string>& words) {
    int exitCode;
    return zelq::testing::FrontPanel(ZELQBUSCTL_PATH, words, &exitCode);
  }

  // The line of a front-panel reply that starts with `start`, or "".
  static std::string LineOf(const std::string& reply, const std::string& start) {
    for (size_t at = 0; at < reply.size();) {
      size_t end = reply.find('\n', at);
      if (end == std::string::npos) end = reply.size();
      std::string line = reply.substr(at, end - at);
      if (line.rfind(start, 0) == 0) return line;
      at = end + 1;
    }
    return {};
  }

  // The interface's command log after entry `since` (its last 4096 entries
  // at most: a second and a half of a console's polling is 130).
  std::string CommandsSince(long since) {
    std::string log = Panel({"log", "100000"}), out;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      if (std::atol(log.c_str() + at) > since) out += log.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  }
  long LastCommand() { return std::atol(Panel({"log", "1"}).c_str()); }

  // --- Waiting ---

  // Polls until the condition holds; false when the hang guard ran out.
  bool Await(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      if (condition()) return true;
      if (ChildProcess* watched = Watched(); watched && watched->Ended(0)) return condition();
      if (std::chrono::steady_clock::now() >= deadline) return false;
      usleep(20000);
    }
  }

  // --- Windows on the server ---

  std::optional<TopWindow> Describe(Window id) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, id, &a)) return std::nullopt;
    TopWindow w;
    w.id = id;
    w.x = a.x;
    w.y = a.y;
    w.width = a.width;
    w.height = a.height;
    w.viewable = a.map_state == IsViewable;
    w.popup = a.override_redirect;
    char* name = nullptr;
    if (XFetchName(x_, id, &name) && name) {
      w.title = name;
      XFree(name);
    }
    return w;
  }

  // Bottom to top, as the server stacks them.
  std::vector<TopWindow> TopWindows() {
    XSync(x_, False);
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<TopWindow> out;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i)
      if (auto w = Describe(children[i])) out.push_back(*w);
    if (children) XFree(children);
    return out;
  }

  std::optional<TopWindow> FindTitled(const std::string& start) {
    for (auto& w : TopWindows())
      if (w.viewable && w.title.rfind(start, 0) == 0) return w;
    return std::nullopt;
  }

  // The open popups (menus, dropped lists), outermost first.
  std::vector<TopWindow> Popups() {
    std::vector<TopWindow> out;
    for (auto& w : TopWindows())
      if (w.viewable && w.popup) out.push_back(w);
    return out;
  }

  Pixels Grab(const TopWindow& w, int x, int y, int width, int height) {
    Pixels p;
    XImage* image =
        XGetImage(x_, w.id, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col)
        p.rgb[static_cast<size_t>(row) * width + col] = static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  Pixels Grab(const TopWindow& w) { return Grab(w, 0, 0, w.width, w.height); }

  // A window starts black; painted, its frame and its client area are not.
  bool Painted(const TopWindow& w, int smallest = 100) {
    if (w.width < smallest || w.height < smallest) return false;
    Pixels p = Grab(w);
    if (p.rgb.empty()) return false;
    int lit = 0;
    for (int y = 0; y < p.height; y += 8)
      for (int x = 0; x < p.width; x += 8) lit += p.At(x, y) != 0;
    return lit > (p.width / 8) * (p.height / 8) / 4 && p.At(w.width / 2, 10) != 0;
  }

  // A window titled so, up and painted; nothing when it did not come.
  std::optional<TopWindow> AwaitWindow(const std::string& title, int smallest = 100) {
    std::optional<TopWindow> found;
    if (!Await([&] { return (found = FindTitled(title)) && found->viewable && Painted(*found, smallest); }))
      return std::nullopt;
    return found;
  }

  // --- Input through the X server ---

  void MoveTo(Point p) {
    XTestFakeMotionEvent(x_, -1, p.x, p.y, CurrentTime);
    XSync(x_, False);
  }
  void Button(bool down, unsigned button = 1) {
    XTestFakeButtonEvent(x_, button, down ? True : False, CurrentTime);
    XSync(x_, False);
  }
  void Click(Point p) {
    MoveTo(p);
    Button(true);
    Button(false);
  }
  // Press at from, move there in a few steps, release at to.
  void Drag(Point from, Point to, int steps = 6) {
    MoveTo(from);
    Button(true);
    for (int i = 1; i <= steps; ++i)
      MoveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    Button(false);
  }
  void KeyEvent(KeySym sym, bool down) {
    KeyCode code = XKeysymToKeycode(x_, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
    XSync(x_, False);
  }
  // A key with modifiers held (XK_Control_L, XK_Shift_L, ...).
  void Key(KeySym sym, std::vector<KeySym> held = {}) {
    for (KeySym h : held) KeyEvent(h, true);
    KeyEvent(sym, true);
    KeyEvent(sym, false);
    for (auto h = held.rbegin(); h != held.rend(); ++h) KeyEvent(*h, false);
  }
  // Types plain text: letters, digits, space, '-', '.'.
  void Type(const std::string& text) {
    for (char c : text) {
      if (c >= 'A' && c <= 'Z')
        Key(static_cast<KeySym>(c - 'A' + 'a'), {XK_Shift_L});
      else
        Key(static_cast<KeySym>(static_cast<unsigned char>(c)));
    }
  }

  // --- Menus ---

  // The centre of a popup's item, counting separators above it.
  static Point MenuItem(const TopWindow& popup, int index, int separatorsAbove = 0) {
    int top = kMenuBorder + kMenuItem * (index - separatorsAbove) + kMenuSeparator * separatorsAbove;
    return {popup.x + kMenuBorder + 40, popup.y + top + kMenuItem / 2};
  }

  // Which items of a popup (no separators) carry a check mark; read once the
  // popup has drawn its last item's text, which comes after every mark.
  std::vector<int> CheckedItems(const TopWindow& popup) {
    std::vector<int> checked;
    int items = (popup.height - 2 * kMenuBorder) / kMenuItem;
    auto painted = [&] {
      Pixels last = Grab(popup, kMenuBorder + 18, kMenuBorder + (items - 1) * kMenuItem,
                         popup.width - 2 * kMenuBorder - 36, kMenuItem);
      // Drawn: the menu's light face with the dark letters of its text on it.
      size_t dark = 0;
      for (uint32_t p : last.rgb) dark += Dark(p);
      return dark >= 5 && dark * 2 < last.rgb.size();
    };
    if (!Await(painted)) return {-1};
    Pixels column = Grab(popup, kMenuBorder + 2, kMenuBorder, 14, items * kMenuItem);
    for (int i = 0; i < items; ++i) {
      int dark = 0;
      for (int y = i * kMenuItem + 2; y < (i + 1) * kMenuItem - 2; ++y)
        for (int x = 0; x < column.width; ++x) dark += Dark(column.At(x, y));
      if (dark >= 6) checked.push_back(i);
    }
    return checked;
  }

  bool MenusClosed() {
    return Await([&] { return Popups().empty(); });
  }

  Display* x_ = nullptr;
  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<zelq::testing::BusDaemon> daemon_;

 private:
  void Remember(const char* name) {
    const char* v = getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace
}  // namespace road
