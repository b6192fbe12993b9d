// The bus daemon and the engine against their references, each measured in
// the same round: commands per second through zelqbusd by the number of
// client processes against processes ping-ponging the same bytes over Unix
// sockets, and how that scales from 1 client to 8 on 2 cores; a setter's
// latency with the sessions the change is told to against none; the
// daemon's processor time while an idle console polls it; a command through
// the engine in this process against a call that copies the block; the
// meters of a bus; what programs that misbehave leave behind. Rows with a
// limit take their best round and make the exit status non-zero when even
// that missed.
//
//   bench_zelqbus [--quick | --in-process | --daemon-rows | --idle | --setters | --scaling]
//   (--in-process: the rows in this process only; --daemon-rows: the idle,
//   setter and commands rows, which go through zelqbusd; the last three: one
//   of them)
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ApiRequests.h"
#include "RecordDispatch.h"
#include "zelqbus/bus_engine.h"
#include "zelq/device.h"
#include "zelqbus/control_socket.h"
#include "zelq/bench_rows.h"
#include "MixerSnapshot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Self() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  return self;
}

// A program started beside the benchmark, talked to through its standard
// input (one byte: go; end of input: stop) and output (lines).
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Child() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Go() { (void)!write(in_, "g", 1); }
  void Stop() {
    close(in_);
    in_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

class Daemon {
 public:
  explicit Daemon(bool manualClock = true)
      : child_([&] {
          // $ZELQBUSD: another build's daemon, to compare with in one run.
          const char* other = getenv("ZELQBUSD");
          std::string path = other && *other ? std::string(other)
                                             : (std::filesystem::path(Self()).parent_path() / "zelqbusd").string();
          std::vector<std::string> a{path};
          if (manualClock) a.push_back("--manual-clock");
          return a;
        }()) {
    child_.ReadLine();
  }
  ~Daemon() {
    std::string reply;
    zelqbus::SendControl("shutdown", &reply);
  }
  pid_t pid() const { return child_.pid(); }

 private:
  Child child_;
};

void AwaitGo() {
  char c;
  (void)!read(0, &c, 1);
}

void AwaitEnd() {
  char c;
  while (read(0, &c, 1) > 0) {
  }
}

// --commands N: N commands through the daemon once told to go.
int Commands(long n) {
  ApiStatus status{};
  GetSampleRate(&status);
  std::printf("ready\n");
  std::fflush(stdout);
  AwaitGo();
  for (long i = 0; i < n; ++i) GetSampleRate(&status);
  std::printf("%d\n", status.code);
  std::fflush(stdout);
  EndApiSession();
  return 0;
}

// What a command and its answer are on the device socket: the request, its
// input, and the argument block and status record it carries.
constexpr size_t kRequestBytes =
    40 + sizeof(DriverRequest) + 12 + sizeof(ApiArgBlock::GetSampleRate) + 12 + sizeof(ApiStatus);
constexpr size_t kReplyBytes = 32;

// --pingpong N: the same bytes between two processes, N times.
int PingPong(long n) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  pid_t partner = fork();
  if (partner == 0) {
    close(pair[0]);
    char request[kRequestBytes], reply[kReplyBytes] = {};
    while (recv(pair[1], request, sizeof request, MSG_WAITALL) == sizeof request) send(pair[1], reply, sizeof reply, 0);
    _exit(0);
  }
  close(pair[1]);
  std::printf("ready\n");
  std::fflush(stdout);
  AwaitGo();
  char request[kRequestBytes] = {}, reply[kReplyBytes];
  for (long i = 0; i < n; ++i) {
    send(pair[0], request, sizeof request, 0);
    recv(pair[0], reply, sizeof reply, MSG_WAITALL);
  }
  close(pair[0]);
  waitpid(partner, nullptr, 0);
  std::printf("0\n");
  std::fflush(stdout);
  return 0;
}

uint32_t Ignore(void*, uint32_t, uint32_t, uint32_t) { return 0; }

// --sessions N: N sessions, each with a client told of every change.
int Sessions(int n) {
  std::vector<std::unique_ptr<Audio_ClientModeApiSession>> sessions;
  for (int i = 0; i < n; ++i) {
    auto s = Audio_ClientModeApiSession::Create();
    s->Call(0, kApiVersion);
    ApiStatus status{};
    ApiArgBlock::RegisterClient reg{};
    reg.status = ApiAddress(&status);
    reg.mode = 1;
    reg.callback = {CallbackAddress(&Ignore), 0, 0};
    reg.cookie = s->QuerySession();
    s->Call(static_cast<uint32_t>(ApiOpcode::RegisterClient), ApiAddress(&reg));
    sessions.push_back(std::move(s));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  AwaitEnd();
  return 0;
}

// --console: the console's idle polls of the first interface (its meters,
// its mixer state and its talkback inputs) every 33 ms, with a client
// registered for the driver's notices, until the end of input.
int Console() {
  ApiStatus status{};
  OpenApiClient(&status, 1, {CallbackAddress(&Ignore), 0, 0});
  uint64_t device = 0;
  BufferRef out{8, ApiAddress(&device)};
  GetDeviceId(&status, &out, 0);
  std::printf("ready\n");
  std::fflush(stdout);
  MeterRequest request{0, 0};
  BusMeters meters{};
  MixerSnapshot mixer{};
  TalkbackInputs talkback{};
  pollfd input{0, POLLIN, 0};
  while (poll(&input, 1, 33) == 0) {
    GetBusMeters(&status, device, ApiAddress(&request), ApiAddress(&meters));
    GetMixerState(&status, device, ApiAddress(&mixer));
    GetTalkbackInputs(&status, device, ApiAddress(&talkback));
  }
  EndApiSession();
  return 0;
}

// --bare-console: the same three exchanges a tick with a bare server in a
// process of its own, whose pid is said with "ready".
int BareConsole() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  pid_t server = fork();
  if (server == 0) {
    close(pair[0]);
    char request[kRequestBytes], reply[kReplyBytes] = {};
    while (recv(pair[1], request, sizeof request, MSG_WAITALL) == sizeof request) send(pair[1], reply, sizeof reply, 0);
    _exit(0);
  }
  close(pair[1]);
  std::printf("%d\n", server);
  std::fflush(stdout);
  char request[kRequestBytes] = {}, reply[kReplyBytes];
  pollfd input{0, POLLIN, 0};
  while (poll(&input, 1, 33) == 0) {
    for (int i = 0; i < 3; ++i) {
      send(pair[0], request, sizeof request, 0);
      recv(pair[0], reply, sizeof reply, MSG_WAITALL);
    }
  }
  close(pair[0]);
  waitpid(server, nullptr, 0);
  return 0;
}

// --register N: a program registering N clients, then ending.
int Register(long n) {
  ApiStatus status{};
  GetSampleRate(&status);
  auto* session = CurrentApiSession();
  uint64_t cookie = session->QuerySession();
  long held = 0;
  for (long i = 0; i < n; ++i) {
    ApiArgBlock::RegisterClient reg{};
    reg.status = ApiAddress(&status);
    reg.mode = 1;
    reg.callback = {CallbackAddress(&Ignore), 0, 0};
    reg.cookie = cookie;
    held += session->Call(static_cast<uint32_t>(ApiOpcode::RegisterClient), ApiAddress(&reg)) != 0;
  }
  std::printf("%ld\n", held);
  std::fflush(stdout);
  EndApiSession();
  return 0;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Registrations by programs that then end, and silent connections held
// while a program opens the device and sends its first command.
void Hostile(bool quick) {
  Daemon daemon;
  long before = ResidentKb(daemon.pid());
  long held = 0;
  for (int program = 0; program < 10; ++program) {
    Child c({Self(), "--register", "2000"});
    held = std::stol(c.ReadLine());
  }
  std::string clients;
  zelqbus::SendControl("clients", &clients);
  long after = ResidentKb(daemon.pid());
  std::printf(
      "10 programs registering 2,000 clients each, then ending: %ld held per connection, \"%s\" after, "
      "daemon %ld kB -> %ld kB\n",
      held, clients.substr(0, clients.find('\n')).c_str(), before, after);

  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = zelq::DeviceSocketPath("ZelqFWA64");
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
  std::vector<int> silent;
  int want = quick ? 500 : 2000;
  for (int i = 0; i < want; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) close(fd);
      break;
    }
    silent.push_back(fd);
  }
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    auto start = Clock::now();
    ApiStatus status{};
    GetSampleRate(&status);  // opens the device, says hello, sends the command
    times.push_back(Seconds(Clock::now() - start) * 1e3);
    EndApiSession();
    if (status.code) times.back() = 1e9;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "a program's open and first command with %zu silent connections held: median %.2f ms, worst %.2f ms "
      "(goal 100 ms)\n",
      silent.size(), times[times.size() / 2], times.back());
  for (int fd : silent) close(fd);
}

// Commands per second of `clients` processes started with `mode`, from the
// go to the last one's end.
double Rate(const std::string& mode, int clients, long each) {
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < clients; ++i)
    children.push_back(std::make_unique<Child>(std::vector<std::string>{Self(), mode, std::to_string(each)}));
  for (auto& c : children) c->ReadLine();
  auto start = Clock::now();
  for (auto& c : children) c->Go();
  for (auto& c : children) c->ReadLine();
  double s = Seconds(Clock::now() - start);
  return clients * each / s;
}

// The first two processors this process may use, for the length of a row:
// scaling is measured on 2 cores, whatever the machine has.
class TwoCores {
 public:
  TwoCores() {
    if (sched_getaffinity(0, sizeof was_, &was_) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
      if (CPU_ISSET(cpu, &was_)) {
        CPU_SET(cpu, &two);
        ++n;
      }
    pinned_ = sched_setaffinity(0, sizeof two, &two) == 0;
  }
  ~TwoCores() {
    if (pinned_) sched_setaffinity(0, sizeof was_, &was_);
  }

 private:
  cpu_set_t was_{};
  bool pinned_ = false;
};

void Throughput(zelq::bench::Rows& rows, bool quick) {
  TwoCores cores;  // before the daemon starts: it runs on them too
  Daemon daemon;
  long each = quick ? 4000 : 20000;
  // Scaling: the 8 clients' rate over the 1 client's, of the daemon and of
  // the bare pairs, all four measured in one round.
  rows.Add({"commands/s through zelqbusd, 8 clients over 1, on 2 cores",
            "process pairs ping-ponging the same bytes, 8 pairs over 1", "x", 1.0, true, 3, 9},
           [&] {
             // Short runs taken in turn, each figure the best of its own: the
             // four meet the same machine.
             double one = 0, eight = 0, bareOne = 0, bareEight = 0;
             for (int turn = 0; turn < 3; ++turn) {
               one = std::max(one, Rate("--commands", 1, each / 2));
               bareOne = std::max(bareOne, Rate("--pingpong", 1, each / 2));
               eight = std::max(eight, Rate("--commands", 8, each / 8));
               bareEight = std::max(bareEight, Rate("--pingpong", 8, each / 8));
             }
             return zelq::bench::Round{eight / one, bareEight / bareOne};
           });
  for (int clients : {1, 2, 4, 8, 32}) {
    long n = each / std::min(clients, 4);
    rows.Add({"commands/s through zelqbusd, " + std::to_string(clients) + " client(s), on 2 cores",
              "process pairs ping-ponging the same bytes", "k/s", 0, true, 1, 1},
             [&] {
               return zelq::bench::Round{Rate("--commands", clients, n) / 1000, Rate("--pingpong", clients, n) / 1000};
             });
  }
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Nanoseconds the process has run on a processor, all its threads alive.
uint64_t CpuNanoseconds(pid_t pid) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// Microseconds of each setter (SetClockSource, told to every other session).
std::vector<double> Setters(int n) {
  ApiStatus status{};
  uint32_t sources[2] = {GetClockSourceId(&status, 0), GetClockSourceId(&status, 1)};
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    auto start = Clock::now();
    SetClockSource(&status, sources[i % 2]);
    times.push_back(Seconds(Clock::now() - start) * 1e6);
  }
  return times;
}

// Holders of `sessions` sessions beside a fresh daemon, against none.
struct SetterRound {
  std::vector<double> none, held;
  double noneCpu = 0, heldCpu = 0;  // the daemon's microseconds per setter
};

SetterRound MeasureSetters(int sessions, int n) {
  SetterRound r;
  Daemon daemon;
  Setters(n / 4);  // warm
  uint64_t cpu = CpuNanoseconds(daemon.pid());
  r.none = Setters(n);
  r.noneCpu = static_cast<double>(CpuNanoseconds(daemon.pid()) - cpu) / 1e3 / n;
  {
    std::vector<std::unique_ptr<Child>> holders;
    for (int held = 0; held < sessions; held += 32) {
      holders.push_back(std::make_unique<Child>(
          std::vector<std::string>{Self(), "--sessions", std::to_string(std::min(32, sessions - held))}));
      holders.back()->ReadLine();
    }
    Setters(n / 4);
    cpu = CpuNanoseconds(daemon.pid());
    r.held = Setters(n);
    r.heldCpu = static_cast<double>(CpuNanoseconds(daemon.pid()) - cpu) / 1e3 / n;
  }
  EndApiSession();
  return r;
}

void SetterLatency(zelq::bench::Rows& rows, bool quick) {
  int n = quick ? 200 : 1000;
  for (int sessions : {8, 64, 256}) {
    bool goal = sessions == 64;
    std::string who = "a setter's latency with " + std::to_string(sessions) + " sessions told";
    SetterRound last;
    rows.Add({who + ", median", "the same setter with no session told", "us", goal ? 1.5 : 0, false, goal ? 3 : 1,
              goal ? 9 : 1},
             [&] {
               last = MeasureSetters(sessions, n);
               return zelq::bench::Round{Quantile(last.held, 0.5), Quantile(last.none, 0.5)};
             });
    if (!goal) continue;
    rows.Add({who + ", slowest 10%", "the same setter with no session told, slowest 10%", "us", 2.0, false, 3, 9}, [&] {
      last = MeasureSetters(sessions, n);
      return zelq::bench::Round{Quantile(last.held, 0.9), Quantile(last.none, 0.9)};
    });
    // Where the fan-out's cost shows first: in the daemon, beside the setter.
    rows.Show({"zelqbusd's processor time per setter told to " + std::to_string(sessions) + " sessions",
               "per setter told to none", "us", 0},
              {last.heldCpu, last.noneCpu});
  }
}

__attribute__((noinline)) uint32_t CopyCall(void* to, const void* from, size_t n) {
  std::memcpy(to, from, n);
  asm volatile("" ::: "memory");
  return static_cast<const uint8_t*>(to)[0];
}

void InProcess(bool quick) {
  std::string error;
  auto engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  engine->Install();
  ApiStatus status{};
  GetSampleRate(&status);
  long n = quick ? 20000 : 200000;
  auto start = Clock::now();
  for (long i = 0; i < n; ++i) GetSampleRate(&status);
  double project = Seconds(Clock::now() - start) / n * 1e6;
  ApiArgBlock::GetSampleRate block{ApiAddress(&status)};
  ApiArgBlock::GetSampleRate copy{};
  start = Clock::now();
  uint32_t sink = 0;
  for (long i = 0; i < n * 10; ++i) sink += CopyCall(&copy, &block, sizeof block);
  double limit = Seconds(Clock::now() - start) / (n * 10) * 1e6;
  std::printf(
      "a command through the engine in this process: %.3f us (goal 1 us); a call copying the block: %.4f us; "
      "ratio = %.0f%s\n",
      project, limit, project / limit, sink == 1 ? " " : "");

  // The meters of one bus as the console polls them: a new block each time.
  struct Load {
    const char* what;
    uint32_t noisy, sines;
    bool played = false;  // the computer plays into bus 1's destination, which includes it
  } loads[] = {{"all inputs silent", 0, 0},
               {"2 sines", 0, 2},
               {"8 noise", 8, 0},
               {"20 noise", 20, 0},
               {"played, silent in", 0, 0, true},
               {"played + 20 noise", 20, 0, true}};
  for (const Load& load : loads) {
    uint64_t id = engine->With([&](zelqbus::SimMachine& m) {
      auto* d = m.Devices().At(0);
      for (uint32_t i = 0; i < 20; ++i) {
        zelqbus::TestSignal signal;
        if (i < load.noisy)
          signal = {zelqbus::SignalKind::kNoise, 0x2000, 0};
        else if (i < load.noisy + load.sines)
          signal = {zelqbus::SignalKind::kSine, 0x2000, 440 + 100 * i};
        d->Signals().Set(i, signal);
      }
      d->Mixer().SetIncludeComputerOutput(load.played);
      d->Mixer().Apply();
      return d->Id();
    });
    uint32_t request[2] = {0, 1}, meters[24];
    int polls = quick ? 200 : 2000;
    start = Clock::now();
    std::vector<int32_t> tone(1600);
    for (size_t k = 0; k < tone.size(); ++k) tone[k] = static_cast<int32_t>(0x20000000 * std::sin(0.05 * k));
    for (int i = 0; i < polls; ++i) {
      engine->Advance(33000);
      // What the periods since the last poll left, counted with the poll.
      if (load.played)
        engine->With([&](zelqbus::SimMachine& m) {
          zelqbus::PlayedAudio& p = m.Devices().At(0)->Played();
          uint64_t end = m.Clock().Samples();
          p.Begin(end - tone.size());
          for (uint32_t c = 0; c < 2; ++c)
            p.Write(c, end - tone.size(), tone.data(), static_cast<uint32_t>(tone.size()));
          p.Played(end);
        });
      GetBusMeters(&status, id, ApiAddress(request), ApiAddress(meters));
    }
    double meter = Seconds(Clock::now() - start) / polls * 1e6;
    std::printf("bus meters per poll, %-17s %7.1f us  ratio = %.2f  (to the 10 us goal)\n", load.what, meter,
                meter / 10);
  }
  EndApiSession();
  engine->Uninstall();
}

uint64_t ContextSwitches(pid_t pid) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stoull(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

void Idle(zelq::bench::Rows& rows, bool quick) {
  std::printf("zelqbusd with nobody connected: wakeups per second\n");
  for (bool manual : {false, true}) {
    Daemon daemon(manual);
    usleep(100000);
    uint64_t before = ContextSwitches(daemon.pid());
    double seconds = quick ? 0.5 : 2.0;
    usleep(static_cast<useconds_t>(seconds * 1e6));
    uint64_t after = ContextSwitches(daemon.pid());
    std::printf("  %-14s %8.1f wakeups/s  (goal 0)\n", manual ? "manual clock" : "real clock",
                (after - before) / seconds);
  }

  // The console's idle polls on the real clock, as the user leaves it open.
  Daemon daemon(false);
  double seconds = quick ? 1.0 : 3.0;
  double wakeups = 0;
  // A process's share of a core over the next `seconds`.
  auto percent = [&](pid_t pid, double* switches) {
    uint64_t cpu = CpuNanoseconds(pid), before = ContextSwitches(pid);
    auto start = Clock::now();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    double s = Seconds(Clock::now() - start);
    if (switches) *switches = static_cast<double>(ContextSwitches(pid) - before) / s;
    return static_cast<double>(CpuNanoseconds(pid) - cpu) / 1e9 / s * 100;
  };
  double bestPercent = 1e9;
  rows.Add({"zelqbusd's processor time with an idle console polling", "a bare server answering 3 exchanges every 33 ms",
            "% of a core", 1.5, false, 3, 9},
           [&] {
             Child console({Self(), "--console"});
             console.ReadLine();
             usleep(200000);
             double project = percent(daemon.pid(), &wakeups);
             Child bare({Self(), "--bare-console"});
             pid_t server = static_cast<pid_t>(std::stol(bare.ReadLine()));
             usleep(200000);
             double reference = percent(server, nullptr);
             bestPercent = std::min(bestPercent, project);
             return zelq::bench::Round{project, reference};
           });
  // Every wake-up of a server costs about as much here: the goal is shown,
  // and the bare server's figure beside it says what any server would meet.
  rows.Show({"zelqbusd's processor time with an idle console polling, best round", "the goal, 0.2% of a core",
             "% of a core", 0},
            {bestPercent, 0.2});
  std::printf("  with the console: %.1f wakeups/s of the daemon (the console asks 3 commands every 33 ms)\n", wakeups);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--commands" && argc > 2) return Commands(std::atol(argv[2]));
  if (mode == "--pingpong" && argc > 2) return PingPong(std::atol(argv[2]));
  if (mode == "--sessions" && argc > 2) return Sessions(std::atoi(argv[2]));
  if (mode == "--register" && argc > 2) return Register(std::atol(argv[2]));
  if (mode == "--console") return Console();
  if (mode == "--bare-console") return BareConsole();
  bool quick = mode == "--quick";
  char root[] = "/tmp/zelqbus-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("ZELQ_ROOT", root, 1);
  zelq::bench::Rows rows;
  bool all = mode.empty() || quick;
  if (all || mode == "--in-process") InProcess(quick);
  if (all || mode == "--daemon-rows" || mode == "--idle") Idle(rows, quick);
  if (all) Hostile(quick);
  if (all || mode == "--daemon-rows" || mode == "--setters") SetterLatency(rows, quick);
  if (all || mode == "--daemon-rows" || mode == "--scaling") Throughput(rows, quick);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rows.ExitCode();
}
