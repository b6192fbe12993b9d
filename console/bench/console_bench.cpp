// What the console costs as a user runs it, each against a limit measured in
// the same run: the CPU of one heartbeat with all twenty strips live against
// the heartbeat itself, a full repaint against copying one frame, and the
// start-up to its first whole frame on an X server against what a user would
// notice, beside a trivial X program that uploads a frame of the same size.
//
// zelqbusd runs in a process of its own with a signal on every input, as
// under `./zelq run`; the console's window runs in this process (the
// heartbeat without a display and the repaint) or as the program on an X
// server (the heartbeat as a user has it, and the start-up).
//
//   bench_console [--heartbeat-of <program>]...
// measures the heartbeat of other builds of the console beside this one's,
// in the same rounds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleResources.h"
#include "DorvelConsole.h"
#include "DorvelDlg.h"
#include "DriverSession.h"
#include "heartbeat_probe.h"
#include "x11_probe.h"
#include "zelq/automation.h"

namespace {

namespace ui = zelq::automation;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The best of count runs of work, each timed alone, in milliseconds.
template <class Work>
double BestMs(int count, Work work) {
  double best = 1e9;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, Seconds(Clock::now() - start) * 1e3);
  }
  return best;
}

// Work and a reference timed in turns, the best of each: both bests come
// from the same stretch of time, so a machine whose speed moves from minute
// to minute (a neighbour, the processor's other thread) slows both alike.
// Timed one after the other, a slow stretch could fall on one of them alone.
// The two should last about as long: a short one finds a quiet moment on a
// busy machine far more often than a long one.
struct InTurns {
  double workMs, referenceMs;
};

template <class Work, class Reference>
InTurns BestInTurns(int rounds, Work work, Reference reference) {
  InTurns best{1e9, 1e9};
  for (int i = 0; i < rounds; ++i) {
    best.workMs = std::min(best.workMs, BestMs(1, work));
    best.referenceMs = std::min(best.referenceMs, BestMs(1, reference));
  }
  return best;
}

using bench::Start;

int RunToEnd(const std::vector<std::string>& args) {
  int status = 0;
  waitpid(Start(args), &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Report(const char* what, double value, const char* unit, double limit, const char* against) {
  std::printf("%-44s %10.3f %-3s limit %9.3f %-3s (%s)  ratio %.2f of the limit\n", what, value, unit, limit, unit,
              against, value / limit);
}

// zelqbusd of a machine of our own, with noise on every input of the first
// interface so that every meter moves at every heartbeat.
class Daemon {
 public:
  Daemon() {
    root_ = std::filesystem::temp_directory_path() / ("zelq-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    setenv("ZELQ_ROOT", root_.c_str(), 1);
    pid_ = Start({ZELQBUSD_PATH});
    while (RunToEnd({ZELQBUSCTL_PATH, "list"}) != 0) usleep(10000);
    for (int input = 1; input <= 20; ++input)
      RunToEnd({ZELQBUSCTL_PATH, "signal", "1", std::to_string(input), "noise", std::to_string(-3 - input)});
  }
  ~Daemon() {
    RunToEnd({ZELQBUSCTL_PATH, "shutdown"});
    waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

// The heartbeat and a full repaint of the console window at its widest; the
// heartbeat's CPU per tick, in ms.
double MeasureWindow() {
  double tickMs = 0;
  setenv("ZELQ_HEADLESS", "1", 1);
  RegisterConsoleProgramResources();
  DorvelDlg::RegisterWindowClass();
  ui::Session session([](const ui::Modal& m) {
    return m.kind == ui::ModalKind::kMessageBox ? ui::Reply::Answer(IDOK) : ui::Reply::Run();
  });
  DorvelDlg dlg;
  bool done = false;
  session.OnIdle([&] {
    if (done) return false;
    done = true;
    dlg.SetConsoleBounds({0, 0}, {1096, 479});
    HWND window = dlg.m_hWnd;
    auto heartbeat = [&] {
      dlg.SendMessage(WM_TIMER, MainDeviceDlg::kHeartbeatTimerId);
      ::UpdateWindow(window);
    };
    for (int i = 0; i < 60; ++i) heartbeat();  // meters, peaks and the first state read settle

    constexpr int kTicks = 600;
    double cpu = CpuSeconds();
    for (int i = 0; i < kTicks; ++i) heartbeat();
    tickMs = (CpuSeconds() - cpu) * 1e3 / kTicks;

    CRect client;
    dlg.GetClientRect(&client);
    // The limit: copying one frame of the same size ten times, in a row.
    constexpr int kCopies = 10;
    std::vector<uint32_t> a(static_cast<size_t>(client.Width()) * client.Height(), 0x12345678), b(a.size());
    const InTurns repaint = BestInTurns(
        300,
        [&] {
          ::InvalidateRect(window, nullptr, FALSE);
          ::UpdateWindow(window);
        },
        [&] {
          for (int i = 0; i < kCopies; ++i) {
            std::memcpy(b.data(), a.data(), a.size() * sizeof a[0]);
            asm volatile("" : : "r"(b.data()) : "memory");
          }
        });
    const double copyMs = repaint.referenceMs / kCopies;

    std::printf("console of %d strips, %dx%d client\n", static_cast<int>(dlg.Console()->Model().GetMixInputCount()),
                client.Width(), client.Height());
    Report("heartbeat without a display: CPU per tick", tickMs, "ms", 0.02 * MainDeviceDlg::kHeartbeatMs,
           "2% of the 33 ms tick");
    Report("full repaint (best of 300)", repaint.workMs, "ms", 0.03 * MainDeviceDlg::kHeartbeatMs, "3% of the tick");
    Report("full repaint against copying one frame", repaint.workMs / copyMs, "x", kCopies,
           "10 frame copies, timed in turns");
    dlg.PostMessage(WM_CLOSE);
    return true;
  });
  AfxGetApp();
  dlg.DoModal();
  EndApiSession();
  return tickMs;
}

// The least a heartbeat of a program does: wake each tick and ask a peer
// three times, as the console asks the interface for its meters and state.
int TickingProgram() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  constexpr size_t kQuestion = 331, kAnswer = 32;
  if (fork() == 0) {
    close(pair[0]);
    char question[kQuestion], answer[kAnswer] = {};
    for (;;) {
      size_t got = 0;
      for (ssize_t n = 1; got < kQuestion && n > 0; got += static_cast<size_t>(std::max<ssize_t>(n, 0)))
        n = read(pair[1], question + got, kQuestion - got);
      if (got < kQuestion || write(pair[1], answer, kAnswer) != static_cast<ssize_t>(kAnswer)) _exit(0);
    }
  }
  close(pair[1]);
  char question[kQuestion] = {}, answer[kAnswer];
  for (;;) {
    poll(nullptr, 0, static_cast<int>(MainDeviceDlg::kHeartbeatMs));
    for (int i = 0; i < 3; ++i) {
      if (write(pair[0], question, kQuestion) != static_cast<ssize_t>(kQuestion)) return 1;
      pollfd p{pair[0], POLLIN, 0};
      poll(&p, 1, -1);
      if (read(pair[0], answer, kAnswer) <= 0) return 1;
    }
  }
}

// The whole program idle on an X server, its meters moving: what a user has
// open. False when this build's console misses its limit.
bool ReportHeartbeats(const std::vector<std::string>& programs, double withoutDisplayMs) {
  constexpr int kRounds = 7;
  constexpr double kRoundSeconds = 3;
  const double tick = MainDeviceDlg::kHeartbeatMs;
  std::vector<HeartbeatLoad> loads;
  for (const std::string& program : programs) loads.emplace_back().args = {program};
  HeartbeatLoad& reference = loads.emplace_back();
  reference.args = {std::filesystem::canonical("/proc/self/exe").string(), "--ticking"};
  reference.windowed = false;
  MeasureHeartbeats(loads, kRounds, kRoundSeconds, tick);
  const HeartbeatLoad& ticking = loads.back();
  loads.pop_back();
  bool met = true;
  for (const HeartbeatLoad& load : loads) {
    const bool ours = &load == &loads.front();
    if (!load.measured) {
      std::printf("heartbeat on X: not measured for %s (no X server, or the program ended)\n", load.args[0].c_str());
      continue;
    }
    Report(ours ? "heartbeat on X: CPU per tick (best of 7)" : "  the same, of another build", load.best, "ms",
           0.01 * tick, "1% of the 33 ms tick");
    if (!ours) std::printf("  (%s)\n", load.args[0].c_str());
    std::printf("  %.2f%% of the tick, %.1fx the heartbeat without a display", load.best / tick * 100,
                withoutDisplayMs > 0 ? load.best / withoutDisplayMs : 0.0);
    if (ticking.measured)
      std::printf(", %.1fx a program that only wakes each tick and asks a peer three times (%.3f ms)",
                  load.best / ticking.best, ticking.best);
    std::printf("; rounds (ms):");
    for (double r : load.rounds) std::printf(" %.3f", r);
    std::printf("\n");
    if (ours) met = load.best <= 0.01 * tick;
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--ticking") == 0) return TickingProgram();
  std::vector<std::string> heartbeats{TAVELORN_PROGRAM};
  for (int i = 1; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--heartbeat-of") != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--heartbeat-of <program>]...\n", argv[0]);
      return 2;
    }
    heartbeats.push_back(argv[i + 1]);
  }
  Daemon daemon;
  const double withoutDisplayMs = MeasureWindow();
  const bool heartbeatMet = ReportHeartbeats(heartbeats, withoutDisplayMs);
  // Best of enough rounds that a busy machine finds a quiet moment: only a
  // start-up that never gets under the limit fails.
  constexpr int kRounds = 15;
  constexpr double kStartUpLimitMs = 100;
  StartUpTimes times = MeasureStartUp(FRAME_UPLOAD_PROGRAM, TAVELORN_PROGRAM, kRounds);
  if (!times.measured) {
    std::printf("start-up: not measured, no X server could be started\n");
    return heartbeatMet ? 0 : 1;
  }
  const std::string what = "start-up to the first whole frame (best of " + std::to_string(kRounds) + ")";
  Report(what.c_str(), times.program * 1e3, "ms", kStartUpLimitMs, "what a user notices");
  std::printf("  %.2f times a trivial X program uploading a frame of the same size (%.1f ms)\n",
              times.program / times.trivial, times.trivial * 1e3);
  auto runs = [](const char* what, const std::vector<double>& seconds) {
    std::printf("  %s runs (ms):", what);
    for (double s : seconds) std::printf(" %.1f", s * 1e3);
    std::printf("\n");
  };
  runs("console", times.programRuns);
  runs("trivial", times.trivialRuns);
  return heartbeatMet && times.program * 1e3 <= kStartUpLimitMs ? 0 : 1;
}
