// The per-buffer path: one period record from the bus through Brolvane to
// the host's buffers and its callback, samples copied both ways, against
// memcpy of the same bytes plus one callback, measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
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

void BM_MemcpySameBytes(benchmark::State& state) {
  zelqbus::PeriodArea from(kMovedBytes / 4, 1), to(kMovedBytes / 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kMovedBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMovedBytes));
}
BENCHMARK(BM_MemcpySameBytes);

void BM_OneCallback(benchmark::State& state) {
  Silent client;
  gsifhost::BufferClient* volatile target = &client;
  for (auto _ : state) target->OnBuffer(nullptr, nullptr, 64);
  benchmark::DoNotOptimize(client.calls);
}
BENCHMARK(BM_OneCallback);

// Keeps each benchmark's time per iteration for the ratio.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  char root[] = "/tmp/gsif-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("ZELQ_ROOT", root, 1);
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double period = reporter.times["BM_PeriodToHost"];
  double limit = reporter.times["BM_MemcpySameBytes"] + reporter.times["BM_OneCallback"];
  if (period > 0 && limit > 0)
    std::printf("GSIF per-buffer path: %.2fx of memcpy of the same bytes plus one callback (limit 1.5x)\n",
                period / limit);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
