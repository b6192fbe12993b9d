// The X11 display: one undecorated X window per top-level window showing its
// surface (the frame is our own drawing), X input turned into ours.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "user_backend.h"
#include "zelq/region.h"
#include "zelq/text.h"

// After our headers: Xlib defines macros (None, True, Bool, Status, ...).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace zelq::user {
namespace {

// Requests for windows that are gone or not yet viewable fail harmlessly;
// a refused attachment of shared memory is noted (see PrepareShared).
struct AttachWatch {
  std::atomic<unsigned long> serial{0};  // of the attachment not yet confirmed, 0: none
  std::atomic<bool> failed{false};
};
AttachWatch g_attach;

int IgnoreErrors(Display*, XErrorEvent* e) {
  const unsigned long serial = g_attach.serial.load();
  if (serial && e->serial == serial) g_attach.failed.store(true);
  return 0;
}

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* d) : d_(d) {
    screen_ = DefaultScreen(d_);
    root_ = RootWindow(d_, screen_);
    visual_ = DefaultVisual(d_, screen_);
    depth_ = DefaultDepth(d_, screen_);
    // All in one round trip to the server.
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_ICON",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG"};
    Atom* atoms[] = {&wmProtocols_, &wmDelete_,  &motifHints_, &netWmName_, &utf8_,
                     &netWmIcon_,   &netWmType_, &typeNormal_, &typeDialog_};
    static_assert(std::size(names) == std::size(atoms));
    Atom got[std::size(names)] = {};
    XInternAtoms(d_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, got);
    for (size_t i = 0; i < std::size(names); ++i) *atoms[i] = got[i];
    // Held keys repeat as presses without releases, as on Windows.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d_, True, &supported);
    XSetErrorHandler(IgnoreErrors);
    // Asked once, where the display is opened: four round trips to the
    // server that each large window's creation would otherwise wait for.
    int major = 0, minor = 0;
    Bool pixmaps = False;
    sharedOffered_ = XShmQueryVersion(d_, &major, &minor, &pixmaps);
  }

  ~X11Backend() override {
    if (blank_) XFreeCursor(d_, blank_);
    DropShared();
    XCloseDisplay(d_);
  }

  bool headless() const override { return false; }

  void Create(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(d_, screen_);
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | FocusChangeMask | StructureNotifyMask;
    // Menus stay out of the window manager's hands.
    a.override_redirect = (w.exStyle & WS_EX_NOACTIVATE) ? True : False;
    int width = std::max(1, Width(w.rect)), height = std::max(1, Height(w.rect));
    ::Window x =
        XCreateWindow(d_, root_, w.rect.left, w.rect.top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      0, depth_, InputOutput, visual_, CWBackPixel | CWEventMask | CWOverrideRedirect, &a);
    XSetWMProtocols(d_, x, &wmDelete_, 1);
    // Our own frame is drawn into the surface: the window manager adds none.
    long hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d_, x, motifHints_, motifHints_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    Atom type = w.owner ? typeDialog_ : typeNormal_;
    XChangeProperty(d_, x, netWmType_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    if (auto owner = FindQuiet(w.owner); owner && owner->native)
      XSetTransientForHint(d_, x, static_cast<::Window>(reinterpret_cast<uintptr_t>(owner->native)));
    // Keep the position we ask for.
    XSizeHints size{};
    size.flags = PPosition | USPosition;
    size.x = w.rect.left;
    size.y = w.rect.top;
    XSetWMNormalHints(d_, x, &size);
    XClassHint cls{const_cast<char*>("zelq"), const_cast<char*>("Zelq")};
    XSetClassHint(d_, x, &cls);
    if (hiddenPointer_) XDefineCursor(d_, x, BlankCursor());
    w.native = reinterpret_cast<void*>(static_cast<uintptr_t>(x));
    windows_[x] = w.handle;
    Asked(x, w.rect);
    SetTitle(w, x);
    PrepareSharedFor(w);
    FlushIfShown(w);
  }

  void Destroy(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    if (!x) return;
    windows_.erase(x);
    asked_.erase(x);
    if (grabbed_ == x) {
      XUngrabPointer(d_, CurrentTime);
      grabbed_ = 0;
    }
    XDestroyWindow(d_, x);
    XFlush(d_);
  }

  void Show(Window& w, bool show) override {
    std::vector<::Window> order = show ? Stacking() : std::vector<::Window>{};
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    if (!x) return;
    if (show) {
      MoveResize(x, w.rect);
      XMapRaised(d_, x);
      // A window shown below others of ours (an owner under its box) goes
      // back under them.
      Restack(order, false);
    } else {
      XUnmapWindow(d_, x);
    }
    XFlush(d_);
  }

  void Minimize(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (::Window x = Native(w)) XIconifyWindow(d_, x, screen_);
    XFlush(d_);
  }

  void Place(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    if (!x || w.minimized) return;
    MoveResize(x, w.rect);
    if (w.style & WS_VISIBLE) XMapWindow(d_, x);
    PrepareSharedFor(w);
    FlushIfShown(w);
  }

  void Title(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (::Window x = Native(w)) SetTitle(w, x);
    FlushIfShown(w);
  }

  void Icon(Window& w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    const Surface* s = IconPixels(w.bigIcon ? w.bigIcon : w.smallIcon);
    if (!x || !s || s->width == 0) return;
    std::vector<long> data{s->width, s->height};
    for (uint32_t p : s->pixels) data.push_back(static_cast<long>(p));
    XChangeProperty(d_, x, netWmIcon_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    FlushIfShown(w);
  }

  void Raise(Window& w, Focus focus) override {
    std::vector<::Window> order = Stacking();
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    if (!x || !(w.style & WS_VISIBLE) || w.minimized) return;
    // Without a window manager nothing else keeps the windows it owns (and
    // menus) above it: ours go in our own order, with the top one raised.
    XRaiseWindow(d_, x);
    Restack(order, true);
    if (!(w.exStyle & WS_EX_NOACTIVATE) && focus == Focus::kTake) {
      focusRequest_ = NextRequest(d_);
      XSetInputFocus(d_, x, RevertToParent, CurrentTime);
    }
    XFlush(d_);
  }

  void Present(Window& w, const Region& area) override {
    auto surface = w.surface;
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = Native(w);
    if (!x || !surface) return;
    Region frame = area;
    frame.Intersect(RECT{0, 0, surface->width, surface->height});
    if (frame.Empty()) return;
    if (!PresentShared(w, x, *surface, frame))
      for (const RECT& r : frame.Rects()) PutImage(x, *surface, r);
    // The frame's requests leave in one write.
    XFlush(d_);
    flushed_ = NextRequest(d_);
  }

  void Grab(Window* w) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window x = w ? Native(*w) : 0;
    if (x) {
      XGrabPointer(d_, x, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                   None, None, CurrentTime);
      grabbed_ = x;
    } else if (grabbed_) {
      XUngrabPointer(d_, CurrentTime);
      grabbed_ = 0;
    }
    XFlush(d_);
  }

  void WarpPointer(POINT p) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    XWarpPointer(d_, None, root_, 0, 0, 0, 0, p.x, p.y);
    XFlush(d_);
  }

  void PointerVisible(bool visible) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    hiddenPointer_ = !visible;
    for (auto& [x, h] : windows_) {
      if (visible)
        XUndefineCursor(d_, x);
      else
        XDefineCursor(d_, x, BlankCursor());
    }
    XFlush(d_);
  }

  void Sync() override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    XSync(d_, False);
  }

  int Fd() override { return ConnectionNumber(d_); }

  bool ReadyToWait() override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // What hidden windows asked of the server goes before the program sleeps.
    if (NextRequest(d_) != flushed_) {
      XFlush(d_);
      flushed_ = NextRequest(d_);
    }
    return XEventsQueued(d_, QueuedAlready) == 0;
  }

  void Waited(bool readable) override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    readable_ = readable;
    lookedAt_ = std::chrono::steady_clock::now();
  }

  SIZE Screen() override {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return {DisplayWidth(d_, screen_), DisplayHeight(d_, screen_)};
  }

  bool Pump() override {
    bool any = false;
    for (;;) {
      XEvent e;
      {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!XEventsQueued(d_, QueuedAlready) && !ReadConnection()) break;
        XNextEvent(d_, &e);
      }
      any = true;
      Handle(e);
    }
    return any;
  }

 private:
  // What a hidden window asks of the server goes with the next request
  // sent anyway: its showing, its first frame, or the message loop's look
  // for events, which sends what waits before it sleeps. Each send wakes
  // the server, which a window being built would otherwise do for every
  // move, title and size before it shows.
  void FlushIfShown(const Window& w) {
    if (w.style & WS_VISIBLE) XFlush(d_);
  }

  // Reads what the server sent, when the message loop's wait found it there
  // or the connection was last looked at a while ago (a loop that always
  // finds work, and so never waits, still hears the user); whether an
  // event came. Looking when nothing came costs a failed read each time.
  bool ReadConnection() {
    const auto now = std::chrono::steady_clock::now();
    if (!readable_ && now - lookedAt_ < kLookEvery) return false;
    readable_ = false;
    lookedAt_ = now;
    const bool any = XEventsQueued(d_, QueuedAfterFlush) > 0;
    flushed_ = NextRequest(d_);
    return any;
  }
  static constexpr auto kLookEvery = std::chrono::milliseconds(10);

  // 0xAARRGGBB in memory is B, G, R, A: the 24-bit TrueColor layout. The
  // image is the surface's own rows from the area's top, read during the
  // call: a copy of them cost a fresh buffer (and its page faults) per frame.
  void PutImage(::Window x, const Surface& surface, const RECT& r) {
    XImage* image = XCreateImage(
        d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
        const_cast<char*>(reinterpret_cast<const char*>(&surface.pixels[static_cast<size_t>(r.top) * surface.width])),
        static_cast<unsigned>(surface.width), static_cast<unsigned>(Height(r)), 32, surface.width * 4);
    if (!image) return;
    XPutImage(d_, x, DefaultGC(d_, screen_), image, r.left, 0, r.left, r.top, static_cast<unsigned>(Width(r)),
              static_cast<unsigned>(Height(r)));
    image->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(image);
  }

  // Windows that show large frames send them through memory shared with a
  // server on this machine: through the connection a frame is copied in
  // pieces, each waiting for the server to read the last. Small windows are
  // not worth the memory.
  static constexpr int64_t kSharedFrom = 1 << 16;  // pixels

  // Each rectangle of the frame is copied into the shared memory after the
  // last one sent and put from there. The server reads the memory as it
  // takes the put, so a part is written again only once it has taken every
  // put sent before: one round trip tells, when the memory is used up and
  // the copies start again from its beginning, not one for every frame.
  bool PresentShared(const Window& w, ::Window x, const Surface& surface, const Region& frame) {
    if (int64_t{Width(w.rect)} * Height(w.rect) < kSharedFrom) return false;
    size_t bytes = 0;
    for (const RECT& r : frame.Rects()) bytes += static_cast<size_t>(Width(r)) * Height(r) * 4;
    if (!Shared(bytes)) return false;
    if (sentFrom_ + bytes > sharedBytes_) {
      XSync(d_, False);
      sentFrom_ = 0;
    }
    for (const RECT& r : frame.Rects()) {
      const int width = Width(r), height = Height(r);
      char* to = segment_.shmaddr + sentFrom_;
      for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * width * 4,
                    &surface.pixels[static_cast<size_t>(r.top + y) * surface.width + r.left],
                    static_cast<size_t>(width) * 4);
      shared_->data = to;
      shared_->width = width;
      shared_->height = height;
      shared_->bytes_per_line = width * 4;
      XShmPutImage(d_, x, DefaultGC(d_, screen_), shared_, 0, 0, r.left, r.top, static_cast<unsigned>(width),
                   static_cast<unsigned>(height), False);
      sentFrom_ += static_cast<size_t>(width) * height * 4;
    }
    shared_->data = segment_.shmaddr;
    return true;
  }

  // A window that will show large frames gets its shared memory while its
  // program is still building what it shows: made and attached then,
  // without waiting, the first frame finds it ready. Menus are small.
  void PrepareSharedFor(const Window& w) {
    if (w.exStyle & WS_EX_NOACTIVATE) return;
    const int width = Width(w.rect), height = Height(w.rect);
    if (width <= 0 || height <= 0 || int64_t{width} * height < kSharedFrom) return;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    // A window being built grows a few times before it shows, and a user
    // may widen it later: room for the whole screen spares making the
    // memory again (a detach, a round trip and the server's unmapping).
    // Pages not yet used cost nothing.
    const size_t screen = static_cast<size_t>(DisplayWidth(d_, screen_)) * DisplayHeight(d_, screen_) * 4;
    PrepareShared(bytes, std::max(bytes, screen));
  }

  // Makes and attaches a shared image of at least this many bytes (room
  // for more) unless there is one; the attachment finishes in the
  // background (see Settle).
  void PrepareShared(size_t bytes, size_t room) {
    if (sharedRefused_) return;
    if (shared_ && sharedBytes_ >= bytes) return;
    bytes = std::max(bytes, room);
    DropShared();
    if (!sharedOffered_) return void(Refuse());
    // The widest a frame of that many bytes can be: the image's own size
    // only limits what XShmPutImage may send from it, which we set per frame.
    const unsigned pixels = static_cast<unsigned>(bytes / 4);
    XImage* image = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_, pixels, 1);
    if (!image) return void(Refuse());
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      XDestroyImage(image);
      return void(Refuse());
    }
    segment_.shmaddr = image->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(segment_.shmid, IPC_RMID, nullptr);
      image->data = nullptr;
      XDestroyImage(image);
      return void(Refuse());
    }
    sentFrom_ = 0;
    // A server that cannot reach the memory (another machine) refuses the
    // attachment: the error handler notes it by the request's serial, and
    // Settle looks before the first use.
    g_attach.failed.store(false);
    g_attach.serial.store(NextRequest(d_));
    XShmAttach(d_, &segment_);
    attachPending_ = true;
    shared_ = image;
    sharedBytes_ = bytes;
  }

  // Waits for the attachment of the shared image; false (and no shared
  // image from now on) when the server refused it.
  bool Settle() {
    if (!attachPending_) return true;
    XSync(d_, False);
    attachPending_ = false;
    attachFailed_ = g_attach.failed.load();
    g_attach.serial.store(0);
    // Gone with the last process attached, whatever happens to this one.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attachFailed_) return true;
    DropShared();
    Refuse();
    return false;
  }

  // A shared image of at least this many bytes, ready for a frame; false
  // when the server or the system offers none.
  bool Shared(size_t bytes) {
    if (sharedRefused_) return false;
    PrepareShared(bytes, bytes);
    return shared_ && Settle();
  }

  bool Refuse() {
    sharedRefused_ = true;
    return false;
  }

  void DropShared() {
    if (!shared_) return;
    if (!attachFailed_) XShmDetach(d_, &segment_);
    XSync(d_, False);
    sentFrom_ = 0;
    if (attachPending_) {
      attachPending_ = false;
      g_attach.serial.store(0);
      shmctl(segment_.shmid, IPC_RMID, nullptr);
    }
    attachFailed_ = false;
    shmdt(segment_.shmaddr);
    shared_->data = nullptr;
    XDestroyImage(shared_);
    shared_ = nullptr;
    sharedBytes_ = 0;
  }

  // Made when the pointer is first hidden: making a cursor loads the cursor
  // library and searches the cursor themes, which start-up need not wait for.
  Cursor BlankCursor() {
    if (!blank_) {
      char nothing[1] = {0};
      Pixmap empty = XCreateBitmapFromData(d_, root_, nothing, 1, 1);
      XColor black{};
      blank_ = XCreatePixmapCursor(d_, empty, empty, &black, &black, 0, 0);
      XFreePixmap(d_, empty);
    }
    return blank_;
  }

  ::Window Native(const Window& w) const { return static_cast<::Window>(reinterpret_cast<uintptr_t>(w.native)); }

  // Our shown X windows, topmost first as the window system stacks them.
  // Taken before our lock: the window table's lock comes first.
  std::vector<::Window> Stacking() {
    std::vector<::Window> order;
    for (HWND h : TopLevelWindows())
      if (auto w = FindQuiet(h); w && w->native && (w->style & WS_VISIBLE) && !w->minimized)
        order.push_back(Native(*w));
    return order;
  }

  // Stacks the windows under the first in order; raiseFirst puts the first
  // on top of the screen first.
  void Restack(std::vector<::Window>& order, bool raiseFirst) {
    if (order.empty()) return;
    if (raiseFirst) XRaiseWindow(d_, order.front());
    if (order.size() > 1) XRestackWindows(d_, order.data(), static_cast<int>(order.size()));
  }

  void SetTitle(const Window& w, ::Window x) {
    std::string title = Utf8FromUtf16(w.text);
    XChangeProperty(d_, x, netWmName_, utf8_, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.c_str()),
                    static_cast<int>(title.size()));
    XStoreName(d_, x, title.c_str());
  }

  bool FocusIsOurs() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d_, &focus, &revert);
    return windows_.count(focus) != 0;
  }

  // An event's serial is the last of our requests the server had taken when
  // it made the event.
  bool BeforeOurFocusRequest(const XEvent& e) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return e.xany.serial < focusRequest_;
  }

  HWND WindowOf(::Window x) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = windows_.find(x);
    return it == windows_.end() ? nullptr : it->second;
  }

  // Where the pointer was, in our screen coordinates. The server gives the
  // point in the X window (x, y) and on the screen (root), and thereby where
  // the window stood when the event happened. Where that is a place we asked
  // for (the last few, as a frame dragged by its edge moves many times), the
  // screen point is the point: the event may be from before the server made
  // our latest move, which the window-relative point placed at our rectangle
  // counted a second time. Elsewhere someone else moved the X window without
  // telling us (no window manager's notice), and the point in the window
  // placed at our rectangle is what the user aimed at.
  POINT ScreenPoint(::Window xw, HWND h, int x, int y, int rootX, int rootY) {
    auto w = h ? FindQuiet(h) : nullptr;
    if (!w) return {rootX, rootY};
    const POINT stood{rootX - x, rootY - y};
    auto at = [&](POINT p) { return p.x == stood.x && p.y == stood.y; };
    bool ours = at({w->rect.left, w->rect.top});
    if (!ours) {
      std::lock_guard<std::recursive_mutex> g(lock_);
      const auto asked = asked_.find(xw);
      ours = asked != asked_.end() && std::any_of(asked->second.begin(), asked->second.end(), at);
    }
    if (ours) return {rootX, rootY};
    return {w->rect.left + x, w->rect.top + y};
  }

  // Asks the server to put the window at the rectangle, noting the place.
  void MoveResize(::Window x, const RECT& r) {
    XMoveResizeWindow(d_, x, r.left, r.top, static_cast<unsigned>(std::max(1, Width(r))),
                      static_cast<unsigned>(std::max(1, Height(r))));
    Asked(x, r);
  }

  // Notes a place asked of the server for the window.
  void Asked(::Window x, const RECT& r) {
    std::deque<POINT>& places = asked_[x];
    places.push_back({r.left, r.top});
    if (places.size() > kAskedKept) places.pop_front();
  }

  static bool IsInput(int type) {
    return type == MotionNotify || type == ButtonPress || type == ButtonRelease || type == KeyPress ||
           type == KeyRelease;
  }

  void Handle(XEvent& e) {
    HWND h = WindowOf(e.xany.window);
    // The server may still have a window we closed (a menu after its choice,
    // with its grab) when the user acts: that input is still the user's, and
    // goes where it happened as if the window were gone already.
    if (!h && !IsInput(e.type)) return;
    switch (e.type) {
      case Expose:
        // Within a paint cycle, with the frame painted after it.
        if (auto w = FindQuiet(h))
          zelq::user::Present(
              *w, {e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
      case MotionNotify:
        InjectMouse(InputEvent::kMouseMove,
                    ScreenPoint(e.xany.window, h, e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root), 0);
        break;
      case ButtonPress:
      case ButtonRelease: {
        POINT p = ScreenPoint(e.xany.window, h, e.xbutton.x, e.xbutton.y, e.xbutton.x_root, e.xbutton.y_root);
        unsigned b = e.xbutton.button;
        if (b == 4 || b == 5) {
          if (e.type == ButtonPress) InjectMouse(InputEvent::kWheel, p, 0, b == 4 ? 120 : -120);
          break;
        }
        int vk = b == 1 ? VK_LBUTTON : b == 2 ? VK_MBUTTON : b == 3 ? VK_RBUTTON : 0;
        if (!vk) break;
        InjectMouse(InputEvent::kMouseMove, p, 0);
        InjectMouse(e.type == ButtonPress ? InputEvent::kButtonDown : InputEvent::kButtonUp, p, vk);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        KeyCode k = KeyFromLinuxCode(e.xkey.keycode >= 8 ? e.xkey.keycode - 8 : 0);
        // Letters and digits follow the keyboard's layout.
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (sym >= XK_a && sym <= XK_z) k.vk = static_cast<UINT>('A' + (sym - XK_a));
        if (sym >= XK_0 && sym <= XK_9 && !k.extended && k.vk >= '0' && k.vk <= '9')
          k.vk = static_cast<UINT>('0' + (sym - XK_0));
        if (k.vk) InjectKey(k.vk, k.scan, k.extended, e.type == KeyPress);
        break;
      }
      case FocusIn:
        // A notice the server made before it took our last focus request is
        // old news: the focus has moved on since.
        if ((e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed) && !BeforeOurFocusRequest(e))
          InjectWindowEvent(InputEvent::kFocused, h);
        break;
      case FocusOut:
        // Only when the focus went to another program, not to a window of ours.
        if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior && !FocusIsOurs())
          InjectWindowEvent(InputEvent::kDeactivate, h);
        break;
      case ClientMessage:
        if (e.xclient.message_type == wmProtocols_ && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_)
          InjectWindowEvent(InputEvent::kClose, h);
        break;
      case ConfigureNotify:
        // Only the window manager's own notices (synthetic, in root
        // coordinates) tell of a move we did not make; ours lag behind ours.
        if (e.xconfigure.send_event) InjectWindowEvent(InputEvent::kMoved, h, {e.xconfigure.x, e.xconfigure.y});
        break;
    }
  }

  Display* d_;
  int screen_;
  ::Window root_;
  Visual* visual_;
  int depth_;
  Atom wmProtocols_, wmDelete_, motifHints_, netWmName_, utf8_, netWmIcon_, netWmType_, typeNormal_, typeDialog_;
  Cursor blank_ = 0;
  XImage* shared_ = nullptr;
  XShmSegmentInfo segment_{};
  size_t sharedBytes_ = 0;
  bool sharedOffered_ = false;  // the server has the shared-memory extension
  bool sharedRefused_ = false;
  bool attachFailed_ = false;
  bool attachPending_ = false;
  size_t sentFrom_ = 0;                             // bytes of it sent since the server last read them all
  unsigned long flushed_ = 0;                       // the next request when the last was sent
  bool readable_ = false;                           // the last wait found the server's messages there
  std::chrono::steady_clock::time_point lookedAt_;  // the connection last read or found quiet
  bool hiddenPointer_ = false;
  ::Window grabbed_ = 0;
  unsigned long focusRequest_ = 0;  // serial of our last XSetInputFocus
  std::recursive_mutex lock_;
  std::unordered_map<::Window, HWND> windows_;
  static constexpr size_t kAskedKept = 16;
  std::unordered_map<::Window, std::deque<POINT>> asked_;  // places last asked for, oldest first
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend(const char* name) {
  static std::once_flag threads;
  std::call_once(threads, [] { XInitThreads(); });
  Display* d = XOpenDisplay(name);
  if (!d) return nullptr;
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  int depth = DefaultDepth(d, DefaultScreen(d));
  // Surfaces are 32-bit BGRX in memory: only a matching TrueColor screen shows them as they are.
  if ((depth != 24 && depth != 32) || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) {
    XCloseDisplay(d);
    return nullptr;
  }
  return std::make_unique<X11Backend>(d);
}

}  // namespace zelq::user
