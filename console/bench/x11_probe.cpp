// The X side of the console's start-up benchmark, apart from the Windows
// stand-in's names.
//
// A window counts as painted when every pixel it shows once settled is
// drawn: neither the black of a new X window nor the grey of a surface its
// program has not painted yet. The pixels are read from the X server's own
// screen memory (Xvfb keeps it in a file), so watching costs the server
// nothing; which pixels to wait for comes from a run of the same program
// left to settle first.
#include "x11_probe.h"

#include <X11/XWDFile.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {

pid_t Start(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench

namespace {

using bench::Start;
using bench::Stop;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// No step of a run waits longer than this: a hang guard only.
constexpr auto kHangGuard = std::chrono::seconds(60);

// An X server of our own whose screen is a file we map.
class Xvfb {
 public:
  Xvfb() {
    char dir[] = "/tmp/zelq-bench-screen-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-fbdir", dir_.c_str(), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    if (!display.empty() && MapScreen()) display_ = ":" + display;
  }
  ~Xvfb() {
    if (map_) munmap(map_, mapBytes_);
    Stop(pid_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& display() const { return display_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The screen pixel at (x, y), 0xRRGGBB. The server writes the memory
  // meanwhile: every call between two looks (a wait, a request) makes the
  // compiler read it afresh.
  uint32_t Pixel(int x, int y) const { return Row(y)[x] & 0xFFFFFF; }
  const uint32_t* Row(int y) const { return pixels_ + static_cast<size_t>(y) * stride_; }

 private:
  // The file is an X window dump: its header, a colour table, the pixels.
  bool MapScreen() {
    int fd = open((dir_ + "/Xvfb_screen0").c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < sizeof(XWDFileHeader)) {
      close(fd);
      return false;
    }
    mapBytes_ = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, mapBytes_, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return false;
    map_ = map;
    XWDFileHeader h;
    std::memcpy(&h, map_, sizeof h);
    const size_t offset = ntohl(h.header_size) + size_t{ntohl(h.ncolors)} * sizeof(XWDColor);
    width_ = static_cast<int>(ntohl(h.pixmap_width));
    height_ = static_cast<int>(ntohl(h.pixmap_height));
    stride_ = ntohl(h.bytes_per_line) / 4;
    // Pixels as this machine's 32-bit words, as a 24-bit TrueColor screen here has them.
    if (ntohl(h.bits_per_pixel) != 32 || ntohl(h.byte_order) != LSBFirst || width_ <= 0 || height_ <= 0 ||
        offset + stride_ * 4 * static_cast<size_t>(height_) > mapBytes_)
      return false;
    pixels_ = reinterpret_cast<const uint32_t*>(static_cast<const char*>(map_) + offset);
    return true;
  }

  pid_t pid_ = -1;
  std::string dir_, display_;
  void* map_ = nullptr;
  size_t mapBytes_ = 0;
  const uint32_t* pixels_ = nullptr;
  size_t stride_ = 0;
  int width_ = 0, height_ = 0;
};

// What a window of the Windows stand-in shows before its program paints it:
// its new surface's grey, which the display gets on the first exposure.
constexpr uint32_t kUnpaintedSurface = 0xD4D0C8;
// What a new X window shows before anything is drawn into it.
constexpr uint32_t kNewWindow = 0x000000;

bool Drawn(uint32_t pixel) { return pixel != kNewWindow && pixel != kUnpaintedSurface; }

// The top-level window of the program watched, followed through the root
// window's notices.
struct Watched {
  Window id = 0;
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// A window's pixels that show drawn content once it has settled, as runs
// along its rows: looked at many times a millisecond, a run reads the
// screen's memory in order.
struct Run {
  int y, x0, x1;  // [x0, x1) of row y
};
struct Reference {
  int width = 0, height = 0;
  std::vector<Run> content;
};

class Probe {
 public:
  Probe(Xvfb& screen, Display* d) : screen_(screen), d_(d) {
    // The pointer's image is drawn into the screen: it goes to a corner
    // no window reaches.
    XWarpPointer(d_, None, DefaultRootWindow(d_), 0, 0, 0, 0, screen_.width() - 1, screen_.height() - 1);
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }

  // Runs program until its window has settled and notes what it then shows.
  Reference Settle(const std::vector<std::string>& program, const char* prefix) {
    Reference ref;
    pid_t pid = Start(program);
    const auto cap = Clock::now() + kHangGuard;
    while (!watched_.mapped && Clock::now() < cap) Events(prefix, 100);
    // Content is what every one of the last captures shows drawn; a meter's
    // pixels that go dark in one of them are left out.
    const auto shown = Clock::now();
    std::vector<std::vector<bool>> captures;
    std::vector<bool> common;
    size_t count = 0, lastCount = 0;
    while (watched_.mapped && Clock::now() < cap) {
      Events(prefix, 100);
      std::vector<bool> drawn(static_cast<size_t>(watched_.width) * watched_.height, false);
      for (int y = 0; y < watched_.height; ++y)
        for (int x = 0; x < watched_.width; ++x)
          drawn[static_cast<size_t>(y) * watched_.width + x] = OnScreen(x, y) && Drawn(ScreenPixel(x, y));
      if (!captures.empty() && drawn.size() != captures.back().size()) captures.clear();
      captures.push_back(std::move(drawn));
      if (captures.size() > 5) captures.erase(captures.begin());
      common = captures.front();
      for (const auto& c : captures)
        for (size_t i = 0; i < common.size(); ++i) common[i] = common[i] && c[i];
      lastCount = static_cast<size_t>(std::count(captures.back().begin(), captures.back().end(), true));
      count = static_cast<size_t>(std::count(common.begin(), common.end(), true));
      // Settled: up a second, five captures, and at most the live few
      // hundredths of the last one's content in and out among them.
      if (Clock::now() - shown > std::chrono::seconds(1) && captures.size() == 5 && count > 0 &&
          lastCount - count <= lastCount / 50)
        break;
    }
    ref.width = watched_.width;
    ref.height = watched_.height;
    for (int y = 0; y < ref.height && !common.empty(); ++y)
      for (int x = 0; x < ref.width;) {
        const size_t row = static_cast<size_t>(y) * ref.width;
        if (!common[row + x]) {
          ++x;
          continue;
        }
        const int x0 = x;
        while (x < ref.width && common[row + x]) ++x;
        ref.content.push_back({y, x0, x});
      }
    End(pid, prefix);
    return ref;
  }

  // Seconds from starting program to its window showing all of ref's
  // content drawn; the hang guard's length if it never does.
  double TimeToPaint(const std::vector<std::string>& program, const char* prefix, const Reference& ref) {
    const auto start = Clock::now();
    pid_t pid = Start(program);
    const auto cap = start + kHangGuard;
    size_t next = 0;  // the runs before it were seen drawn
    double seconds = Seconds(kHangGuard);
    while (Clock::now() < cap) {
      // Until the window is shown there is nothing to look at: wait for
      // the server's notice.
      Events(prefix, watched_.mapped ? 0 : 100);
      if (!watched_.mapped || watched_.width != ref.width || watched_.height != ref.height) continue;
      next = FirstUndrawn(ref, next);
      // Once all was seen, all again at once: a part painted may have been
      // wiped while the rest was looked at.
      if (next == ref.content.size() && (next = FirstUndrawn(ref, 0)) == ref.content.size()) {
        seconds = Seconds(Clock::now() - start);
        break;
      }
      usleep(100);
    }
    End(pid, prefix);
    return seconds;
  }

 private:
  bool OnScreen(int x, int y) const {
    const int sx = watched_.x + x, sy = watched_.y + y;
    return sx >= 0 && sy >= 0 && sx < screen_.width() && sy < screen_.height();
  }
  uint32_t ScreenPixel(int x, int y) const { return screen_.Pixel(watched_.x + x, watched_.y + y); }

  // The first run from `from` on with a pixel not drawn.
  size_t FirstUndrawn(const Reference& ref, size_t from) const {
    for (size_t i = from; i < ref.content.size(); ++i) {
      const Run& r = ref.content[i];
      if (!OnScreen(r.x0, r.y) || !OnScreen(r.x1 - 1, r.y)) return i;
      const uint32_t* row = screen_.Row(watched_.y + r.y) + watched_.x;
      bool drawn = true;
      for (int x = r.x0; x < r.x1; ++x) drawn &= Drawn(row[x] & 0xFFFFFF);
      if (!drawn) return i;
    }
    return ref.content.size();
  }

  // Stops the program and waits for its window to go, so that the next
  // run's window starts on a screen without it.
  void End(pid_t pid, const char* prefix) {
    Stop(pid);
    const auto cap = Clock::now() + kHangGuard;
    while (watched_.id && Clock::now() < cap) Events(prefix, 100);
    watched_ = {};
  }

  // Takes the server's notices about top-level windows, waiting up to
  // waitMs for the first.
  void Events(const char* prefix, int waitMs) {
    if (!XPending(d_)) {
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      if (waitMs > 0) poll(&p, 1, waitMs);
    }
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      switch (e.type) {
        case MapNotify:
          if (!watched_.id && Named(e.xmap.window, prefix)) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d_, e.xmap.window, &a)) break;
            watched_ = {e.xmap.window, a.map_state == IsViewable, a.x + a.border_width, a.y + a.border_width, a.width,
                        a.height};
          } else if (e.xmap.window == watched_.id) {
            watched_.mapped = true;
          }
          break;
        case UnmapNotify:
          if (e.xunmap.window == watched_.id) watched_.mapped = false;
          break;
        case ConfigureNotify:
          if (e.xconfigure.window == watched_.id) {
            watched_.x = e.xconfigure.x + e.xconfigure.border_width;
            watched_.y = e.xconfigure.y + e.xconfigure.border_width;
            watched_.width = e.xconfigure.width;
            watched_.height = e.xconfigure.height;
          }
          break;
        case DestroyNotify:
          if (e.xdestroywindow.window == watched_.id) watched_ = {};
          break;
      }
    }
  }

  bool Named(Window w, const char* prefix) {
    char* name = nullptr;
    if (!XFetchName(d_, w, &name) || !name) return false;
    const bool match = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    XFree(name);
    return match;
  }

  Xvfb& screen_;
  Display* d_;
  Watched watched_;
};

}  // namespace

StartUpTimes MeasureStartUp(const std::string& trivial, const std::string& program, int rounds) {
  StartUpTimes times;
  Xvfb server;
  if (server.display().empty()) return times;
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("ZELQ_HEADLESS");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return times;
  // A window of a program being stopped can go between its notice and our
  // question about it; that is no failure of the measure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  {
    Probe probe(server, d);
    const std::vector<std::string> consoleArgs{program};
    const Reference consoleRef = probe.Settle(consoleArgs, "Tavelorn");
    const std::vector<std::string> trivialArgs{trivial, std::to_string(consoleRef.width),
                                               std::to_string(consoleRef.height)};
    const Reference trivialRef = probe.Settle(trivialArgs, "trivial");
    if (rounds <= 0 || trivialRef.content.empty() || consoleRef.content.empty()) {
      XCloseDisplay(d);
      return times;
    }
    // In turns, so that a slow stretch of the machine falls on both.
    for (int i = 0; i < rounds; ++i) {
      times.trivialRuns.push_back(probe.TimeToPaint(trivialArgs, "trivial", trivialRef));
      times.programRuns.push_back(probe.TimeToPaint(consoleArgs, "Tavelorn", consoleRef));
    }
    times.program = *std::min_element(times.programRuns.begin(), times.programRuns.end());
    times.trivial = *std::min_element(times.trivialRuns.begin(), times.trivialRuns.end());
    times.measured = true;
  }
  XCloseDisplay(d);
  return times;
}
