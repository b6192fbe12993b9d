#include "heartbeat_probe.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "x11_probe.h"
#include "xvfb_server.h"

// Xlib after everything else: it defines None, Bool, Status, ...
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether a top-level window whose title starts with the prefix is viewable.
bool Shows(const std::string& display, const char* prefix) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  ::Window root, parent, *kids = nullptr;
  unsigned count = 0;
  bool shown = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count)) {
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && XFetchName(d, kids[i], &name) && name) {
        shown = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
        XFree(name);
      }
    }
    if (kids) XFree(kids);
  }
  XCloseDisplay(d);
  return shown;
}

// Polls until the console's window shows or not; false when the hang guard
// ran out.
bool AwaitShown(const std::string& display, bool shown) {
  const auto cap = Clock::now() + std::chrono::seconds(60);
  while (Shows(display, "Tavelorn") != shown)
    if (Clock::now() > cap)
      return false;
    else
      usleep(50000);
  return true;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU per tick, in ms, of one run of the program; 0 when it did not run.
double OneRound(const std::string& display, const HeartbeatLoad& load, double roundSeconds, double tickMs) {
  setenv("DISPLAY", display.c_str(), 1);
  const pid_t pid = bench::Start(load.args);
  clockid_t cpu{};
  double perTick = 0;
  if ((!load.windowed || AwaitShown(display, true)) && clock_getcpuclockid(pid, &cpu) == 0) {
    // Meters, peaks and the first reads of the interface's state settle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = Clock::now();
    const double before = CpuSeconds(cpu);
    std::this_thread::sleep_for(std::chrono::duration<double>(roundSeconds));
    const double used = CpuSeconds(cpu) - before;
    const double ticks = std::chrono::duration<double>(Clock::now() - start).count() * 1e3 / tickMs;
    // A program that ended meanwhile measured nothing.
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) perTick = used * 1e3 / ticks;
  }
  bench::Stop(pid);
  // The next run's window is told from this one's by this one being gone.
  if (load.windowed) AwaitShown(display, false);
  return perTick;
}

}  // namespace

void MeasureHeartbeats(std::vector<HeartbeatLoad>& loads, int rounds, double roundSeconds, double tickMs) {
  unsetenv("ZELQ_HEADLESS");
  // Another server may take the display number this one picked meanwhile.
  std::unique_ptr<Xvfb> server;
  for (int attempt = 0; attempt < 3 && (!server || server->display().empty()); ++attempt)
    server = std::make_unique<Xvfb>();
  if (server->display().empty()) return;
  // One console runs on a machine at a time: the programs take turns, each
  // round a fresh start, so that a slow stretch of a busy machine falls on
  // each alike.
  for (int round = 0; round < rounds; ++round)
    for (HeartbeatLoad& load : loads)
      if (const double perTick = OneRound(server->display(), load, roundSeconds, tickMs); perTick > 0)
        load.rounds.push_back(perTick);
  for (HeartbeatLoad& load : loads) {
    load.measured = !load.rounds.empty();
    if (load.measured) load.best = *std::min_element(load.rounds.begin(), load.rounds.end());
  }
}
