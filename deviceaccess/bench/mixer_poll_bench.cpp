// One idle pass of the mixer model (poll, meters, state read with its diff,
// talkback inputs) over 20 inputs on 4 buses, all 20 strips registered:
// with nothing changed, and with every value changed at each pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "zelq/clock.h"

namespace {

// Times the mixer model against a fake bus driver, with clients that count calls instead of
// drawing. StateOf builds the states the fake serves. IdlePass registers the counting clients,
// takes one state read before timing starts, then times the loop and reports client calls per
// pass; a second benchmark sends the reads without a model as a baseline. Both end the
// process-wide session before uninstalling the fake, and the next run installs its own.
struct CountingStrip : ChannelClient {
  void SetMeter(uint32_t) override { ++calls; }
  void SetSolo(bool) override { ++calls; }
  void SetMute(bool) override { ++calls; }
  void SetBoost(bool) override { ++calls; }
  void SetInputLevel(bool) override { ++calls; }
  void SetPan(int32_t) override { ++calls; }
  void SetFader(uint32_t) override { ++calls; }
  void SetTalkbackMic(bool) override { ++calls; }
  void SetListenbackMic(bool) override { ++calls; }
  void SetTrim(int32_t, bool) override { ++calls; }
  void SetPad(bool) override { ++calls; }
  void SetPhaseInvert(bool) override { ++calls; }
  int64_t calls = 0;
};

// Only the overrides that add to calls show up in the reported counter; the empty ones exist to
// satisfy the interface.
struct CountingConsole : BusClient {
  void RefreshLayout() override {}
  void SetInputRange(int32_t, int32_t, int32_t) override {}
  void SetMasterFader(uint32_t) override {}
  void SetMasterClip(uint32_t, uint32_t) override { ++calls; }
  void SetMasterMeters(uint32_t, uint32_t) override { ++calls; }
  void RefreshAll() override { ++calls; }
  void SetSoloActive(bool) override { ++calls; }
  void ShowIncludeComputerOutput(bool) override { ++calls; }
  void ShowTalkback(bool) override {}
  void ShowListenback(bool) override {}
  void ShowTalkbackLink(bool) override {}
  int64_t calls = 0;
};

// Every field of the block set from seed, so two seeds differ everywhere.
MixerSnapshot StateOf(uint32_t seed) {
  MixerSnapshot s{};
  for (int b = 0; b < kMixerBuses; ++b) {
    for (int i = 0; i < kMixerInputs; ++i) {
      // Input 5 gets 105, 6, 1 from seed 1 and 205, 7, 2 from seed 2.
      s.buses[b].inputs[i] = {
          seed * 100 + static_cast<uint32_t>(i), static_cast<uint8_t>(seed + i), static_cast<uint8_t>(seed & 3), {}};
    }
    s.buses[b].level = seed * 7;
    s.buses[b].destinationMute = static_cast<uint8_t>(seed & 0x1F);
  }
  // Depends on the seed's parity alone: seed 1 sets the low 17 bits and seed 2 clears them, so a
  // pair of seeds must mix odd and even to differ here.
  s.switches = seed & 1 ? 0x0001FFFF : 0;
  // The model does not apply an out-of-sync state, so without this no change would reach the
  // clients.
  s.status = MixerSnapshot::kInSync;
  for (int i = 0; i < kMixerInputs; ++i) s.inputWords[i][1] = static_cast<uint8_t>((seed + i) & 0x3F);
  return s;
}

void IdlePass(benchmark::State& state, bool changeAll) {
  zelq::SetTickCountOverride(1'000'000);
  auto driver = FakeBusDriver::Install();
  auto fake = std::make_unique<FakeMixer>(*driver);
  fake->SetInputCount(20);
  fake->SetLogging(false);
  // Built ahead of the loop, so a changing pass pays for handing a state over but not for filling
  // it.
  const MixerSnapshot states[2] = {StateOf(1), StateOf(2)};
  fake->SetState(states[0]);
  {
    FWMediator model;
    CountingStrip strips[20];
    CountingConsole console;
    model.SetBusClient(&console);
    // Meters go to visible strips only, so the range has to cover all 20.
    model.SetVisibleInputs(0, 20);
    for (int i = 0; i < 20; ++i) model.SetChannelClient(i, &strips[i]);
    zelq::AdvanceTickCount(1000);
    uint32_t status = 0;
    // A new model has a full refresh pending; this read uses it up, so the timed passes push only
    // differences.
    model.ReadMixerState(&status);
    int64_t passes = 0;
    for (auto _ : state) {
      // The first pass picks states[1], since the setup read already applied states[0]; after that
      // the two alternate, and no pass sees the state before it again.
      if (changeAll) fake->SetState(states[(passes + 1) & 1]);
      model.PollDevice();
      model.ReadMeters();
      if (model.ReadMixerState(&status)) model.ReadTalkbackInputs();
      // True on every 1024th pass, which bounds the fake's stored requests however long the run.
      if ((++passes & 1023) == 0) driver->ClearRequests();  // the fake keeps every request
    }
    int64_t calls = console.calls;
    for (const CountingStrip& s : strips) calls += s.calls;
    state.counters["client calls/pass"] = benchmark::Counter(static_cast<double>(calls) / state.iterations());
  }
  // The model is already destroyed here, at the end of the inner block, while session and fake
  // still existed.
  EndApiSession();
  driver->Uninstall();
  zelq::ClearTickCountOverride();
}

// The same three reads sent bare: what the pass costs in transport alone.
void BM_DriverReadsAlone(benchmark::State& state) {
  auto driver = FakeBusDriver::Install();
  auto fake = std::make_unique<FakeMixer>(*driver);
  fake->SetLogging(false);
  fake->SetState(StateOf(1));
  MixerSnapshot block{};
  MeterRequest request{};
  BusMeters meters{};
  TalkbackInputs talkback{};
  ApiStatus status{};
  int64_t passes = 0;
  for (auto _ : state) {
    GetBusMeters(&status, 0x1000, ApiAddress(&request), ApiAddress(&meters));
    GetMixerState(&status, 0x1000, ApiAddress(&block));
    GetTalkbackInputs(&status, 0x1000, ApiAddress(&talkback));
    if ((++passes & 1023) == 0) driver->ClearRequests();
  }
  // Makes the block count as used, so the optimizer cannot discard it.
  benchmark::DoNotOptimize(block);
  EndApiSession();
  driver->Uninstall();
}

// A registered benchmark function takes only the state, so these wrappers fix the changeAll
// argument.
void BM_IdlePassNothingChanged(benchmark::State& state) { IdlePass(state, false); }
void BM_IdlePassEverythingChanged(benchmark::State& state) { IdlePass(state, true); }
BENCHMARK(BM_DriverReadsAlone);
BENCHMARK(BM_IdlePassNothingChanged);
BENCHMARK(BM_IdlePassEverythingChanged);

}  // namespace

BENCHMARK_MAIN();
