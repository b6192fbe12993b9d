// zelqgsif: a GSIF host on the simulated interface. It plays a WAV file
// into the interface's outputs and records its inputs into one, through
// Brolvane, finding the driver as any GSIF host does.
//
// The kernel it talks to runs in this process: the bus driver's kernel side
// over the machine's simulated interface, Brolvane loaded on its device,
// and audio periods on the interface's sample clock in real time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brolvane/driver.h"
#include "gsifhost/host.h"
#include "gsifhost/wav.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: zelqgsif [--play FILE.wav] [--record FILE.wav] [--heard FILE.wav]\n"
               "                [--outputs A,B] [--inputs A,B] [--seconds N]\n"
               "  --play     plays the file into the outputs (default 0,1)\n"
               "  --record   records the inputs (default 0,1; a 440 Hz tone on the simulated inputs)\n"
               "  --heard    writes what came out of the outputs\n"
               "  --seconds  how long to record when nothing is played (default 2)\n");
}

std::vector<ULONG> Channels(const char* text) {
  std::vector<ULONG> out;
  for (const char* p = text; *p;) {
    out.push_back(static_cast<ULONG>(std::strtoul(p, nullptr, 10)));
    p = std::strchr(p, ',');
    if (!p) break;
    ++p;
  }
  return out;
}

ULONG RateFlag(uint32_t rate) {
  switch (rate) {
    case 44100: return gsif::kRate44100;
    case 48000: return gsif::kRate48000;
    case 88200: return gsif::kRate88200;
    case 96000: return gsif::kRate96000;
    case 176400: return gsif::kRate176400;
    case 192000: return gsif::kRate192000;
    default: return 0;
  }
}

class Streamer : public gsifhost::BufferClient {
 public:
  Streamer(const gsifhost::Wav* play, size_t outputs, gsifhost::Wav* record, size_t inputs)
      : play_(play), outputs_(outputs), record_(record), inputs_(inputs) {}
  void OnBuffer(int32_t* const* outputs, const int32_t* const* inputs, uint32_t samples) override {
    for (uint32_t k = 0; k < samples; ++k, ++played_)
      for (size_t c = 0; c < outputs_; ++c)
        outputs[c][k] = play_ && played_ < play_->Frames() && c < play_->channels
                            ? play_->samples[played_ * play_->channels + c]
                            : 0;
    if (!inputs || !record_) return;
    for (uint32_t k = 0; k < samples; ++k)
      for (size_t c = 0; c < inputs_; ++c) record_->samples.push_back(inputs[c][k]);
  }

 private:
  const gsifhost::Wav* play_;
  size_t outputs_;
  gsifhost::Wav* record_;
  size_t inputs_;
  size_t played_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char *play = nullptr, *record = nullptr, *heard = nullptr;
  std::vector<ULONG> outs{0, 1}, ins{0, 1};
  double seconds = 2;
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) {
      Usage();
      return 2;
    }
    if (a == "--play") play = v;
    else if (a == "--record") record = v;
    else if (a == "--heard") heard = v;
    else if (a == "--outputs") outs = Channels(v);
    else if (a == "--inputs") ins = Channels(v);
    else if (a == "--seconds") seconds = std::atof(v);
    else {
      Usage();
      return 2;
    }
  }
  if (!play && !record) {
    Usage();
    return 2;
  }
  std::string error;
  gsifhost::Wav toPlay;
  if (play && !gsifhost::ReadWav(play, &toPlay, &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    return 1;
  }

  zelqbus::SimConfig config;
  if (!zelqbus::SimConfig::ForThisMachine(&config, &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    return 1;
  }
  auto engine = zelqbus::BusEngine::Create(config, &error);
  if (!engine) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    return 1;
  }
  auto bus = zelqbus::KernelBus::Load(engine);
  uint64_t id = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(0)->Id(); });
  PDEVICE_OBJECT pdo = bus->CreatePhysicalDevice(id);
  PDRIVER_OBJECT driver = nullptr;
  if (!NT_SUCCESS(zelq::nt::LoadDriver(u"Brolvane64", BrolvaneDriverEntry, &driver)) ||
      !NT_SUCCESS(zelq::nt::AddDevice(driver, pdo)) || !NT_SUCCESS(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE))) {
    std::fprintf(stderr, "zelqgsif: the GSIF driver did not start\n");
    return 1;
  }

  int result = 0;
  gsifhost::Wav recorded, out;
  {
    auto host = gsifhost::Host::Find(0, &error);
    gsif::HwCapsRecord caps{};
    if (!host || host->Capabilities(&caps) != gsif::kResultOk) {
      std::fprintf(stderr, "zelqgsif: %s\n", host ? "the interface refused its capabilities" : error.c_str());
      return 1;
    }
    uint32_t rate = play ? toPlay.rate : engine->With([](zelqbus::SimMachine& m) { return m.Rates().Rate(); });
    std::printf("%s: %u outputs, %u inputs, buffers of %u samples, %u Hz\n", caps.name, caps.outputs, caps.inputs,
                host->BufferSize(), rate);
    recorded.channels = static_cast<uint16_t>(record ? ins.size() : 0);
    recorded.rate = rate;
    Streamer streamer(play ? &toPlay : nullptr, outs.size(), record ? &recorded : nullptr, ins.size());
    ULONG answer = host->Open(play ? outs : std::vector<ULONG>{}, record ? ins : std::vector<ULONG>{},
                              RateFlag(rate), &streamer);
    if (answer != gsif::kResultOk || host->Start() != gsif::kResultOk) {
      std::fprintf(stderr, "zelqgsif: the interface refused the stream (%lu)\n", static_cast<unsigned long>(answer));
      return 1;
    }
    zelqbus::PeriodRunner runner(engine);
    runner.SetInputs([rate](uint64_t frame, uint32_t channel) {
      double t = static_cast<double>(frame) / rate;
      return static_cast<int32_t>(std::sin(2 * M_PI * 440 * (channel + 1) * t) * 0x20000000);
    });
    out.channels = static_cast<uint16_t>(outs.size());
    out.rate = rate;
    runner.SetOutputs([&](uint64_t, const zelqbus::PeriodShape& shape, const int32_t* area) {
      for (uint32_t b = 0; b < shape.blocks; ++b)
        for (uint32_t f = 0; f < zelqbus::kFramesPerBlock; ++f)
          for (ULONG c : outs) out.samples.push_back(c < shape.outputs ? area[shape.Output(b, c, f)] : 0);
    });
    uint64_t frames = play ? toPlay.Frames() : static_cast<uint64_t>(seconds * rate);
    auto next = std::chrono::steady_clock::now();
    while (runner.Frame() < frames + host->BufferSize()) {
      uint32_t covered = runner.RunPeriod();
      next += std::chrono::nanoseconds(uint64_t{covered} * 1'000'000'000 / rate);
      std::this_thread::sleep_until(next);
    }
    host->Stop();
  }
  if (record && !gsifhost::WriteWav(record, recorded, &error)) result = 1;
  if (heard && !gsifhost::WriteWav(heard, out, &error)) result = 1;
  if (result) std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
  zelq::nt::RemoveDevice(pdo);
  zelq::nt::UnloadDriver(driver);
  bus->DeletePhysicalDevice(pdo);
  return result;
}
