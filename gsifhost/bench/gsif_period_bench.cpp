// The per-buffer path: one period record from the bus through Brolvane to
// the host's buffers and its callback, samples copied both ways, against a
// plain memcpy of the same bytes, measured in the same rounds.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "brolvane/driver.h"
#include "gsifhost/host.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"

namespace {

// 10 outputs and 10 inputs, 4 blocks a period: 64-sample host buffers.
constexpr char kMachine[] = R"(
[driver]
sample-rates = 48000
sample-rate = 48000
buffer-sizes = 4
buffer-size = 4
[interface]
model = 7
)";
constexpr uint32_t kChannels = 10;
constexpr uint32_t kBlocks = 4;
constexpr size_t kAreaSamples = size_t{kBlocks} * 2 * kChannels * 16;
// What moves per period: every input into the host, every output out.
constexpr size_t kMovedBytes = size_t{kBlocks} * 16 * 4 * 2 * kChannels;

class Silent : public gsifhost::BufferClient {
 public:
  void OnBuffer(int32_t* const*, const int32_t* const*, uint32_t) override { ++calls; }
  uint64_t calls = 0;
};

struct Rig {
  bool Boot() {
    zelqbus::SimConfig config;
    std::string error;
    if (!zelqbus::SimConfig::Parse(kMachine, &config, &error)) return false;
    engine = zelqbus::BusEngine::Create(config, &error);
    if (!engine) return false;
    bus = zelqbus::KernelBus::Load(engine);
    uint64_t id = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(0)->Id(); });
    pdo = bus->CreatePhysicalDevice(id);
    if (!NT_SUCCESS(zelq::nt::LoadDriver(u"Brolvane64", BrolvaneDriverEntry, &driver))) return false;
    if (!NT_SUCCESS(zelq::nt::AddDevice(driver, pdo)) || !NT_SUCCESS(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE)))
      return false;
    host = gsifhost::Host::Find(0, &error);
    if (!host) return false;
    gsif::HwCapsRecord caps{};
    host->Capabilities(&caps);
    std::vector<ULONG> all;
    for (ULONG c = 0; c < kChannels; ++c) all.push_back(c);
    if (host->Open(all, all, gsif::kRate48000, &client) != 0 || host->Start() != 0) return false;
    in.assign(kAreaSamples, 1);
    out.assign(kAreaSamples, 0);
    return true;
  }
  void Period() {
    engine->With([&](zelqbus::SimMachine& m) { return zelqbus::DeliverPeriod(m, 0, in.data(), out.data()); });
  }
  ~Rig() {
    host.reset();
    if (driver) {
      zelq::nt::RemoveDevice(pdo);
      zelq::nt::UseVirtualClock(true);
      std::thread unload([this] { zelq::nt::UnloadDriver(driver); });
      while (zelq::nt::DelayingThreads() == 0) std::this_thread::yield();
      zelq::nt::AdvanceClock(10'000'000);
      unload.join();
      zelq::nt::UseVirtualClock(false);
    }
    if (pdo) bus->DeletePhysicalDevice(pdo);
  }
  std::shared_ptr<zelqbus::BusEngine> engine;
  std::unique_ptr<zelqbus::KernelBus> bus;
  PDEVICE_OBJECT pdo = nullptr;
  PDRIVER_OBJECT driver = nullptr;
  Silent client;
  std::unique_ptr<gsifhost::Host> host;
  // Cache-line aligned, as the kernel host's period areas are.
  zelqbus::PeriodArea in, out;
};

void BM_PeriodToHost(benchmark::State& state) {
  Rig rig;
  if (!rig.Boot()) {
    state.SkipWithError("the interface did not come up");
    return;
  }
  for (auto _ : state) {
    rig.Period();
    benchmark::DoNotOptimize(rig.out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMovedBytes));
}
BENCHMARK(BM_PeriodToHost);

// The reference: the same bytes in one memcpy.
struct Reference {
  zelqbus::PeriodArea from = zelqbus::PeriodArea(kMovedBytes / 4, 1), to = zelqbus::PeriodArea(kMovedBytes / 4);
  void Copy() {
    std::memcpy(to.data(), from.data(), kMovedBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
};

void BM_MemcpySameBytes(benchmark::State& state) {
  Reference r;
  for (auto _ : state) r.Copy();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMovedBytes));
}
BENCHMARK(BM_MemcpySameBytes);

// Nanoseconds per call of f over a batch.
template <class F>
double PerCall(int calls, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / calls;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The path and its reference measured in the same rounds, one batch of each
// after the other and the order turned every round, so a neighbour's load
// falls on both alike rather than on whichever ran while it lasted.
int CompareInRounds() {
  Rig rig;
  if (!rig.Boot()) {
    std::fprintf(stderr, "the interface did not come up\n");
    return 1;
  }
  Reference ref;
  constexpr int kRounds = 1001, kWarmRounds = 11, kBatch = 500;
  constexpr double kLimit = 1.3;
  std::vector<double> path, copy;
  for (int round = 0; round < kWarmRounds + kRounds; ++round) {
    double p = 0, m = 0;
    auto measurePath = [&] {
      p = PerCall(kBatch, [&] {
        rig.Period();
        benchmark::DoNotOptimize(rig.out.data());
      });
    };
    auto measureCopy = [&] { m = PerCall(kBatch, [&] { ref.Copy(); }); };
    if (round % 2) {
      measurePath(), measureCopy();
    } else {
      measureCopy(), measurePath();
    }
    if (round < kWarmRounds) continue;
    path.push_back(p), copy.push_back(m);
  }
  const double pathMedian = Median(path), copyMedian = Median(copy);
  const double pathMin = *std::min_element(path.begin(), path.end());
  const double copyMin = *std::min_element(copy.begin(), copy.end());
  const double ratio = pathMedian / copyMedian;
  std::printf(
      "over %d interleaved rounds of %d, median (minimum): path %.1f ns (%.1f), memcpy of %zu bytes %.1f ns "
      "(%.1f)\n",
      kRounds, kBatch, pathMedian, pathMin, kMovedBytes, copyMedian, copyMin);
  std::printf("GSIF per-buffer path: %.2fx a memcpy of the same bytes (limit %.1fx; minima %.2fx) %s\n", ratio, kLimit,
              pathMin / copyMin, ratio <= kLimit ? "ok" : "OVER");
  return ratio <= kLimit ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/gsif-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("ZELQ_ROOT", root, 1);
  // Asked for by name (a profile of one, say), the benchmarks run alone;
  // the verdict comes from the interleaved rounds.
  bool named = false;
  for (int i = 1; i < argc; ++i) named = named || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
  int answer = 0;
  if (named) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } else {
    answer = CompareInRounds();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return answer;
}
