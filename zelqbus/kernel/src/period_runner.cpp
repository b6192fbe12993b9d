/*
 * Runs one audio period at a time under the engine's lock. The areas are filled, the kernel
 * clients are called on them, and what they left in the output area goes first to the interfaces'
 * PlayedAudio, then through the mix and on to the output sink. Frames count from the runner's
 * start, and origin_ turns them into sample clock positions for the devices.
 */
#include "zelqbus/period_runner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zelqbus/kernel_bus.h"

namespace zelqbus {

namespace {

constexpr double kFullScaleSample = 2147483648.0;

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Runs f(device, channel on the device, channel on the bus) over the bus's
// channels, which lie interface after interface.
template <typename F>
void ByDevice(const std::vector<std::pair<SimDevice*, const AudioChannel*>>& channels, F f) {
  // Channels of devices A, A, B give (A, 0, 0), (A, 1, 1), (B, 0, 2). The callers do their work
  // per device when the device changes, which relies on its channels being adjacent.
  SimDevice* device = nullptr;
  uint32_t first = 0;
  for (uint32_t c = 0; c < channels.size(); ++c) {
    if (channels[c].first != device) device = channels[c].first, first = c;
    f(*device, c - first, c);
  }
}

}  // namespace

PeriodRunner::PeriodRunner(std::shared_ptr<BusEngine> engine) : engine_(std::move(engine)) {
  origin_ = engine_->With([](SimMachine& m) { return m.Clock().Samples(); });
}

void PeriodRunner::Shape(const PeriodShape& shape) {
  shape_ = shape;
  size_t area = size_t{shape.blocks} * shape.Stride();
  // With 2 inputs, 2 outputs and 1 block the area is 64 samples and the vector 192, canaries at
  // both ends.
  in_.assign(area + 2 * kGuard, kCanary);
  out_.assign(area + 2 * kGuard, kCanary);
}

bool PeriodRunner::Check(const PeriodArea& area) const {
  auto guard = [](auto from, auto to) { return std::all_of(from, to, [](int32_t v) { return v == kCanary; }); };
  return guard(area.begin(), area.begin() + kGuard) && guard(area.end() - kGuard, area.end());
}

uint32_t PeriodRunner::RunPeriod() {
  return engine_->With([&](SimMachine& m) {
    PeriodShape shape;
    shape.outputs = static_cast<uint32_t>(m.Devices().Channels(true).size());
    shape.inputs = static_cast<uint32_t>(m.Devices().Channels(false).size());
    // At least one block, so that frame_ moves on even with a buffer size of 0.
    shape.blocks = std::max<uint32_t>(1, m.Rates().BufferSize());
    // A new shape can move the areas, so addresses from an earlier period's record may no longer
    // hold.
    if (!(shape == shape_) || in_.empty()) Shape(shape);
    int32_t* in = in_.data() + kGuard;
    int32_t* out = out_.data() + kGuard;
    for (uint32_t b = 0; b < shape.blocks; ++b)
      for (uint32_t c = 0; c < shape.outputs; ++c) std::fill_n(out + shape.Output(b, c, 0), kFramesPerBlock, prefill_);
    FillInputs(m, in);
    lastCalled_ = DeliverPeriod(m, frame_, in, out);
    canariesHeld_ = canariesHeld_ && Check(in_) && Check(out_);
    // Before the mix, which changes the same area: PlayedAudio must get only what was played.
    HearOutputs(m, out);
    MixOutputs(m, out);
    if (outputs_) outputs_(frame_, shape, out);
    frame_ += shape.Frames();
    return shape.Frames();
  });
}

void PeriodRunner::FillInputs(SimMachine& m, int32_t* in) {
  const PeriodShape& shape = shape_;
  const uint32_t frames = shape.Frames();
  const uint32_t rate = m.Clock().Rate();
  SimDevice* rendered = nullptr;
  ByDevice(m.Devices().Channels(false), [&](SimDevice& d, uint32_t local, uint32_t c) {
    if (&d != rendered) {
      rendered = &d;
      d.RenderInputs(origin_ + frame_, frames, rate);
    }
    // Mixer input i is the interface's input channel i.
    const float* signal = d.InputSpan(local);
    for (uint32_t b = 0; b < shape.blocks; ++b) {
      for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
        const uint32_t k = b * kFramesPerBlock + f;
        // Summed in 64 bits and clamped once: 2000000000 plus a signal of 0.5 is 3073741824 and
        // ends as 2147483647, without wrapping.
        int64_t v = inputs_ ? inputs_(frame_ + k, c) : 0;
        if (signal) v += std::llround(double{signal[k]} * kFullScaleSample);
        in[shape.Input(b, c, f)] = Saturate(v);
      }
    }
  });
}

void PeriodRunner::HearOutputs(SimMachine& m, const int32_t* out) {
  const PeriodShape& shape = shape_;
  const uint64_t start = origin_ + frame_;
  SimDevice* begun = nullptr;
  ByDevice(m.Devices().Channels(true), [&](SimDevice& d, uint32_t local, uint32_t c) {
    PlayedAudio& played = d.Played();
    if (&d != begun) {
      // Closes the previous interface's period when the next one begins; the last is closed after
      // the walk, if there was any.
      if (begun) begun->Played().Played(start + shape.Frames());
      begun = &d;
      played.Resize(static_cast<uint32_t>(d.Outputs().size()));
      played.Begin(start);
    }
    for (uint32_t b = 0; b < shape.blocks; ++b)
      played.Write(local, start + uint64_t{b} * kFramesPerBlock, out + shape.Output(b, c, 0), kFramesPerBlock);
  });
  if (begun) begun->Played().Played(start + shape.Frames());
}

void PeriodRunner::MixOutputs(SimMachine& m, int32_t* out) {
  const PeriodShape& shape = shape_;
  const uint32_t rate = m.Clock().Rate();
  SimDevice* mixed = nullptr;
  ByDevice(m.Devices().Channels(true), [&](SimDevice& d, uint32_t local, uint32_t c) {
    if (&d != mixed) {
      mixed = &d;
      // mix_ is shared by all interfaces and holds the current one's outputs until the next call
      // replaces them.
      d.MixOutputs(origin_ + frame_, shape.Frames(), rate, &mix_);
    }
    if (local >= mix_.size()) return;
    const OutputMix& o = mix_[local];
    if (o.added.empty() && o.computer == 1.0) return;
    for (uint32_t b = 0; b < shape.blocks; ++b) {
      int32_t* v = out + shape.Output(b, c, 0);
      for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
        // A sample of 1000 with computer at 0.25 and 0.5 added becomes 250 + 1073741824 =
        // 1073742074.
        double s = v[f] * o.computer;
        if (!o.added.empty()) s += double{o.added[b * kFramesPerBlock + f]} * kFullScaleSample;
        v[f] = Saturate(std::llround(s));
      }
    }
  });
}

}  // namespace zelqbus
