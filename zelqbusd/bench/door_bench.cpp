// A door's answer to a good program while 2,000 idle peers hold connections
// to it, beside the same exchange with a bare socket and a thread of its own
// (the "bare" row), timed in the same run; "ratio" is the door's over bare.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zelq/bench_rows.h"
#include "zelq/machine.h"
#include "zelqbus/door_client.h"
#include "zelqbus/door_server.h"

namespace {

constexpr char kRequest[] = "list\n";
constexpr char kAnswer[] = "render\tdevice\n";

// Connect, ask, read the answer, hang up: what zelqwave list does.
bool Exchange(const std::string& door) {
  int fd = zelqbus::ConnectDoor(door);
  if (fd < 0) return false;
  std::string line, why;
  bool ok = zelqbus::WriteAll(fd, kRequest, sizeof kRequest - 1) && zelqbus::ReadDoorAnswer(fd, &line, &why);
  close(fd);
  return ok;
}

// The same exchange, served by one thread that accepts and answers.
class BareServer {
 public:
  BareServer() {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = (zelq::RunDir() / "bare.sock").string();
    unlink(path.c_str());
    std::strcpy(a.sun_path, path.c_str());
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, SOMAXCONN);
    thread_ = std::thread([this] {
      for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n') {
        }
        zelqbus::WriteAll(fd, kAnswer, sizeof kAnswer - 1);
        close(fd);
      }
    });
  }
  ~BareServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

 private:
  int listener_ = -1;
  std::thread thread_;
};

// The last run of each count of idle peers: the door's microseconds and the
// bare server's, for the rows printed at the end.
std::map<int64_t, zelq::bench::Round> g_rounds;

double Microseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

void BM_DoorWithIdlePeers(benchmark::State& state) {
  std::filesystem::create_directories(zelq::RunDir());
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  zelqbus::DoorServer door;
  std::string error;
  if (!door.Start("door.sock", "the bench door",
                  [](int fd, const std::string&) { zelqbus::WriteAll(fd, kAnswer, sizeof kAnswer - 1); }, &error,
                  {.connections = 4096, .timeout = std::chrono::hours(1)}))
    return state.SkipWithError(error.c_str());
  BareServer bare;
  std::vector<int> idle;
  for (int i = 0; i < state.range(0); ++i) idle.push_back(zelqbus::ConnectDoor("door.sock"));
  double doorUs = 0, bareUs = 0;
  for (auto _ : state) {
    // Interleaved, so both meet the same machine.
    auto start = std::chrono::steady_clock::now();
    if (!Exchange("door.sock")) state.SkipWithError("the door did not answer");
    auto between = std::chrono::steady_clock::now();
    Exchange("bare.sock");
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(Microseconds(start, between) / 1e6);
    doorUs += Microseconds(start, between);
    bareUs += Microseconds(between, end);
  }
  for (int fd : idle) close(fd);
  state.counters["bare_us"] = bareUs / static_cast<double>(state.iterations());
  state.counters["ratio"] = doorUs / bareUs;
  double n = static_cast<double>(state.iterations());
  g_rounds[state.range(0)] = {doorUs / n, bareUs / n};
}
BENCHMARK(BM_DoorWithIdlePeers)->Arg(0)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/zelq-door-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("ZELQ_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zelq::bench::Rows rows;
  for (auto& [peers, round] : g_rounds)
    rows.Show({"a door's exchange with " + std::to_string(peers) + " idle peers connected",
               "the same exchange with a bare socket served by a thread of its own", "us", 0},
              round);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rows.ExitCode();
}
