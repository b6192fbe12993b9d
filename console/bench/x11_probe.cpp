// The X side of the console's start-up benchmark, apart from the Windows
// stand-in's names.
#include "x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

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

// An X server of our own.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') display_ += c;
    close(fds[0]);
    if (!display_.empty()) display_ = ":" + display_;
  }
  ~Xvfb() { Stop(pid_); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a window of the Windows stand-in shows before its program paints it:
// its new surface's grey, which the display gets on the first exposure.
constexpr unsigned long kUnpaintedSurface = 0xD4D0C8;

// A top-level window whose name begins with prefix, mapped and painted: at a
// sample of points not all black (the X window's own background) and not all
// the stand-in's unpainted grey.
bool Painted(Display* d, const char* prefix) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
  bool painted = false;
  for (unsigned int i = 0; i < count && !painted; ++i) {
    char* name = nullptr;
    if (!XFetchName(d, children[i], &name) || !name) continue;
    bool match = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    XFree(name);
    XWindowAttributes a;
    if (!match || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    XImage* image = XGetImage(d, children[i], 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) continue;
    for (int y = 5; y < a.height && !painted; y += a.height / 4)
      for (int x = 5; x < a.width && !painted; x += a.width / 4) {
        const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
        painted = pixel != 0 && pixel != kUnpaintedSurface;
      }
    XDestroyImage(image);
  }
  if (children) XFree(children);
  return painted;
}

// Seconds from starting the program to its window painted on the display.
double TimeToPaint(Display* d, const std::vector<std::string>& program, const char* prefix) {
  auto start = Clock::now();
  pid_t pid = Start(program);
  auto cap = start + std::chrono::seconds(60);
  while (!Painted(d, prefix) && Clock::now() < cap) usleep(500);
  double seconds = Seconds(Clock::now() - start);
  Stop(pid);
  XSync(d, False);
  return seconds;
}

}  // namespace

StartUpTimes MeasureStartUp(const std::string& self, const std::string& program) {
  StartUpTimes times;
  Xvfb server;
  if (server.display().empty()) return times;
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("ZELQ_HEADLESS");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return times;
  // A window of a program being stopped can go between listing it and
  // reading it; that is no failure of the measure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<double> console, trivial;
  for (int i = 0; i < 5; ++i) {
    trivial.push_back(TimeToPaint(d, {self, "--trivial-x11"}, "trivial"));
    console.push_back(TimeToPaint(d, {program}, "Tavelorn"));
  }
  XCloseDisplay(d);
  std::sort(console.begin(), console.end());
  std::sort(trivial.begin(), trivial.end());
  times.measured = true;
  times.program = console[2];
  times.trivial = trivial[2];
  return times;
}

int TrivialProgram() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1096, 479, 0, 0, 0);
  XStoreName(d, w, "trivial");
  XSelectInput(d, w, ExposureMask);
  XMapWindow(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose) {
      XSetForeground(d, DefaultGC(d, 0), 0x336699);
      XFillRectangle(d, w, DefaultGC(d, 0), 0, 0, 1096, 479);
      XFlush(d);
    }
  }
}
