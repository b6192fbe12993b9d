// The bus engine's costs as the programs meet them: one command's round trip
// and one record's way to a client's callback, with the engine in the
// program's process and with zelqbusd in its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "ApiRequests.h"
#include "RecordDispatch.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/control_socket.h"

// Times calls through the client API against two backends: an engine installed in this process, or
// a daemon spawned for the length of one benchmark. The command benchmarks time calls that return
// their result, while the record benchmarks trigger a change and sleep until a counting callback
// has run. Sessions end before the engine is uninstalled or the daemon is told to shut down. The
// scratch root is put in the environment before any benchmark runs, and a spawned daemon inherits
// it from there.
extern char** environ;

namespace {

// A notification callback that counts and can be awaited.
class Counter {
 public:
  // The object's address travels as an integer and comes back as the callback's context, so a
  // Counter must stay in place until EndApiSession.
  CallbackDescriptor Descriptor() { return {CallbackAddress(&Counter::Notify), reinterpret_cast<uintptr_t>(this), 0}; }
  // Take the count before triggering the event: with seen at 4, a callback that makes it 5 before
  // the wait starts still satisfies the test. There is no timeout, so an event without a callback
  // blocks here.
  void AwaitAbove(uint64_t seen) {
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return count_ > seen; });
  }
  uint64_t Count() {
    std::lock_guard<std::mutex> g(lock_);
    return count_;
  }

 private:
  static uint32_t Notify(void* context, uint32_t, uint32_t, uint32_t) {
    auto* c = static_cast<Counter*>(context);
    std::lock_guard<std::mutex> g(c->lock_);
    ++c->count_;
    c->changed_.notify_all();
    return 0;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t count_ = 0;
};

// readlink writes no terminator, hence the byte held back. If it fails the path is empty and the
// program's bare name is left, relative to the working directory.
std::filesystem::path Beside(const char* program) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  return std::filesystem::path(self).parent_path() / program;
}

// zelqbusd for the length of one benchmark.
class Daemon {
 public:
  Daemon() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string path = Beside("zelqbusd").string();
    char* argv[] = {path.data(), const_cast<char*>("--manual-clock"), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end, a child that exits without printing a line would never
    // give the read below its end of file.
    close(out[1]);
    char c;
    // The daemon's first full line of output is the sign to go on; its text is dropped.
    while (read(out[0], &c, 1) == 1 && c != '\n') {
    }
    close(out[0]);
  }
  ~Daemon() {
    std::string reply;
    zelqbus::SendControl("shutdown", &reply);
    // Reaps the child, so that the next benchmark's daemon does not overlap with this one.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The caller pairs this with Uninstall, once its session has ended.
std::shared_ptr<zelqbus::BusEngine> InProcessEngine() {
  std::string error;
  auto engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  engine->Install();
  return engine;
}

void RoundTrip(benchmark::State& state) {
  ApiStatus status{};
  // One call ahead of the loop keeps first-call costs out of the timing.
  GetSampleRate(&status);
  for (auto _ : state) benchmark::DoNotOptimize(GetSampleRate(&status));
  if (status.code) state.SkipWithError("the command failed");
  EndApiSession();
}

void BM_CommandInProcess(benchmark::State& state) {
  auto engine = InProcessEngine();
  RoundTrip(state);
  engine->Uninstall();
}
BENCHMARK(BM_CommandInProcess);

void BM_CommandThroughDaemon(benchmark::State& state) {
  Daemon daemon;
  if (!daemon.ok()) return state.SkipWithError("zelqbusd did not start");
  RoundTrip(state);
}
// The work happens in another process, which this thread's CPU time would miss.
BENCHMARK(BM_CommandThroughDaemon)->UseRealTime();

// Meters are computed from the signals on every read: the heaviest command.
void BM_MetersInProcess(benchmark::State& state) {
  auto engine = InProcessEngine();
  uint64_t id = engine->With([](zelqbus::SimMachine& m) {
    auto* d = m.Devices().At(0);
    for (uint32_t i = 0; i < 20; ++i) d->Signals().Set(i, {zelqbus::SignalKind::kNoise, 0x2000, 0});
    return d->Id();
  });
  ApiStatus status{};
  uint32_t request[2] = {0, 1}, meters[24];
  for (auto _ : state) {
    engine->Advance(33000);  // a new block each time, as the console's poll sees
    GetBusMeters(&status, id, ApiAddress(request), ApiAddress(meters));
  }
  EndApiSession();
  engine->Uninstall();
}
BENCHMARK(BM_MetersInProcess);

// From the driver's event (a pedal edge) to the client's callback.
void BM_RecordInProcess(benchmark::State& state) {
  auto engine = InProcessEngine();
  Counter counter;
  ApiStatus status{};
  OpenApiClient(&status, 2, counter.Descriptor());
  SetPedalEnabled(&status, 1);
  bool down = false;
  for (auto _ : state) {
    uint64_t seen = counter.Count();
    // Flipping down makes each pass an edge: press, release, press.
    engine->With([&](zelqbus::SimMachine& m) { (down = !down) ? m.PressPedal() : m.ReleasePedal(); });
    counter.AwaitAbove(seen);
  }
  EndApiSession();
  engine->Uninstall();
}
BENCHMARK(BM_RecordInProcess)->UseRealTime();

// Through zelqbusd: another session's change, to this session's callback.
void BM_RecordThroughDaemon(benchmark::State& state) {
  Daemon daemon;
  if (!daemon.ok()) return state.SkipWithError("zelqbusd did not start");
  Counter counter;
  ApiStatus status{};
  OpenApiClient(&status, 1, counter.Descriptor());
  auto other = Audio_ClientModeApiSession::Create();
  other->Call(0, kApiVersion);
  ApiStatus otherStatus{};
  ApiArgBlock::SetClockSource change{};
  change.status = ApiAddress(&otherStatus);
  uint32_t sources[2] = {GetClockSourceId(&status, 0), GetClockSourceId(&status, 1)};
  int i = 0;
  for (auto _ : state) {
    uint64_t seen = counter.Count();
    // Alternates between the two sources, starting with index 1, so no request repeats the one
    // before it when they differ.
    change.id = sources[++i % 2];
    other->Call(static_cast<uint32_t>(ApiOpcode::SetClockSource), ApiAddress(&change));
    counter.AwaitAbove(seen);
  }
  // Both sessions close while the daemon still runs; its destructor comes last, as it was declared
  // first.
  other.reset();
  EndApiSession();
}
BENCHMARK(BM_RecordThroughDaemon)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A writable array, because mkdtemp replaces the X's in place.
  char root[] = "/tmp/zelqbus-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("ZELQ_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
