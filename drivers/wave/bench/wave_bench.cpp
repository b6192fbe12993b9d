// The wave driver's hot paths against their limits, measured in one run:
// one 16-sample period delivered to four running streams (limit: 5% of the
// period at 48 kHz), and the sample engines (limit: 1.5 times a memcpy of
// the same bytes, below). Each line prints the ratio to its limit; below 1
// passes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../src/wavecycstrm.h"
#include "ostrelin/driver.h"
#include "zelq/machine.h"
#include "zelq/nt_host.h"
#include "zelq/pc_host.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of rounds of `count` calls, in nanoseconds per call.
double Best(int rounds, int count, const std::function<void()>& fn) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) fn();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
    best = std::min(best, ns);
  }
  return best;
}

// A path and its reference in the same rounds, one batch of each by turns,
// so that a neighbour's load falls on both alike. A series of rounds gives
// each its best batch; further series run only while the path looks over
// its limit, and each keeps its best, so that a row fails only when it
// misses in every series.
struct Pair {
  double path = 1e30, reference = 1e30;
};
Pair BestInTurns(const std::function<void()>& path, const std::function<void()>& reference, double limitFactor) {
  constexpr int kRounds = 15, kCount = 20000, kSeries = 5;
  Pair best;
  for (int series = 0; series < kSeries && !(series > 0 && best.path <= limitFactor * best.reference); ++series) {
    Pair these;
    for (int r = 0; r < kRounds; ++r) {
      if (r % 2) {
        these.path = std::min(these.path, Best(1, kCount, path));
        these.reference = std::min(these.reference, Best(1, kCount, reference));
      } else {
        these.reference = std::min(these.reference, Best(1, kCount, reference));
        these.path = std::min(these.path, Best(1, kCount, path));
      }
    }
    if (series == 0 || these.path / these.reference < best.path / best.reference) best = these;
  }
  return best;
}

int Report(const char* what, double measured, double limit) {
  double ratio = measured / limit;
  std::printf("%-52s %9.1f ns  limit %9.1f ns  ratio %.2f %s\n", what, measured, limit, ratio,
              ratio <= 1 ? "ok" : "OVER");
  return ratio <= 1 ? 0 : 1;
}

int PeriodFanOut() {
  constexpr char kMachine[] = "[driver]\nbuffer-sizes = 1\nbuffer-size = 1\n[interface]\nmodel = 7\n";
  zelqbus::SimConfig config;
  std::string error;
  zelqbus::SimConfig::Parse(kMachine, &config, &error);
  auto engine = zelqbus::BusEngine::Create(config, &error);
  auto bus = zelqbus::KernelBus::Load(engine);
  uint64_t id = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(0)->Id(); });
  PDEVICE_OBJECT pdo = bus->CreatePhysicalDevice(id);
  {
    UNICODE_STRING name, value;
    RtlInitUnicodeString(&name, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64\\Enum");
    RtlInitUnicodeString(&value, u"0");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key;
    ULONG how;
    ZwCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_VOLATILE, &how);
    char16_t instance[] = u"ZELQBUS\\FWA\\1";
    ZwSetValueKey(key, &value, 0, REG_SZ, instance, sizeof instance);
    ZwClose(key);
  }
  PDRIVER_OBJECT driver;
  zelq::nt::LoadDriver(u"Ostrelin64", OstrelinDriverEntry, &driver);
  zelq::nt::AddDevice(driver, pdo);
  zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE);
  PDEVICE_OBJECT fdo = pdo->AttachedDevice;
  std::vector<std::unique_ptr<zelq::pc::Pin>> pins;
  for (const char16_t* name : {u"ZIZirovAOutput1", u"ZIZirovAOutput2", u"ZIZirovAInput1", u"ZIZirovAInput2"}) {
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat = {
        sizeof f, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    f.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 8, 8, 32, 0};
    std::unique_ptr<zelq::pc::Pin> pin;
    if (!NT_SUCCESS(zelq::pc::Pin::Open(fdo, name, 0, &f.DataFormat, &pin))) {
      std::printf("bench_wave: cannot open the streams\n");
      return 1;
    }
    pin->SetState(KSSTATE_RUN);
    pins.push_back(std::move(pin));
  }
  zelqbus::PeriodRunner runner(engine);
  std::vector<uint8_t> sink(1 << 16);
  double ns = Best(5, 2000, [&] {
    runner.RunPeriod();
    // The clients keep up, as a player and a recorder would.
    for (auto& pin : pins) {
      if (pin->Capture())
        pin->Read(sink.data(), sink.size());
      else
        pin->Write(sink.data(), 16 * 8);
    }
  });
  int result = Report("one 16-sample period, four running streams", ns, 0.05 * 16 / 48000.0 * 1e9);
  pins.clear();
  zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
  zelq::nt::UnloadDriver(driver);
  bus->DeletePhysicalDevice(pdo);
  return result;
}

// The bytes an engine must move in one period, and memcpys that move as
// many. N is the period's bytes in the cyclic buffer, S the device's slots
// of the area: N for 32-bit samples, 2N for 16-bit ones, which are widened.
// A memcpy of B bytes loads B and stores B, so the copies come to half the
// bytes the engine must load and store.
//  - Render loads the period and the slots, adds, stores the slots and
//    clears the period, so that a client that falls behind plays silence:
//    N + S both ways, as a memcpy into the slots and one into the period.
//  - Capture loads the slots and stores the period: a memcpy of (S + N) / 2,
//    which is N for 32-bit samples. For 16-bit ones it is 1.5N, between
//    the N it stores and the 2N it loads.
// The copies are made within the cache, as the engine's are, and every
// buffer starts on a cache line, as the cyclic buffer and the kernel host's
// areas do.
struct Copy {
  std::vector<uint8_t, zelqbus::CacheLineAllocator<uint8_t>> from, to;
  explicit Copy(size_t bytes) : from(bytes, 3), to(bytes) {}
  void operator()() {
    std::memcpy(to.data(), from.data(), from.size());
    asm volatile("" ::"r"(to.data()) : "memory");
  }
};

int Engines() {
  int result = 0;
  // A stereo device in an interface of 18 outputs and 20 inputs.
  constexpr ULONG kInputs = 20, kOutputs = 18, kMultiple = 16;  // the driver's default buffer
  zelqbus::PeriodArea area(size_t{kMultiple} * (kInputs + kOutputs) * 16, 7);
  for (ULONG size : {4u, 2u}) {
    for (bool capture : {false, true}) {
      std::unique_ptr<ostrelin::SampleEngine> engine;
      if (size == 4)
        engine.reset(new ostrelin::SampleEngine32);
      else
        engine.reset(new ostrelin::SampleEngine16);
      engine->Configure(2, 2, size, capture, kInputs, kOutputs, kMultiple);
      ostrelin::SoftDmaChannel* dma = nullptr;
      engine->AllocateBuffer(&dma);
      const size_t period = engine->PeriodBytes(), slots = period * 4 / size;
      Copy toSlots(slots), toPeriod(period), captured((slots + period) / 2);
      std::function<void()> copy = [&] { captured(); };
      if (!capture)
        copy = [&] {
          toSlots();
          toPeriod();
        };
      const Pair best = BestInTurns(
          [&] {
            engine->Transfer(area.data(), area.data());
            asm volatile("" ::"r"(area.data()) : "memory");
          },
          copy, 1.5);
      char what[80];
      if (capture)
        std::snprintf(what, sizeof what, "%d-bit engine, capture, memcpy %zu bytes", size == 4 ? 32 : 16,
                      (slots + period) / 2);
      else
        std::snprintf(what, sizeof what, "%d-bit engine, render, memcpy %zu + %zu bytes", size == 4 ? 32 : 16, slots,
                      period);
      result |= Report(what, best.path, 1.5 * best.reference);
      if (dma) dma->Release();
    }
  }
  return result;
}

}  // namespace

int main() {
  zelq::SetMachineSetting("windows.version", "10.0.19045");
  int result = PeriodFanOut();
  result |= Engines();
  return result;
}
