#include "zelqbus/period_runner.h"

#include <algorithm>

#include "zelqbus/kernel_bus.h"

namespace zelqbus {

void PeriodRunner::Shape(const PeriodShape& shape) {
  shape_ = shape;
  size_t area = size_t{shape.blocks} * shape.Stride();
  in_.assign(area + 2 * kGuard, kCanary);
  out_.assign(area + 2 * kGuard, kCanary);
}

bool PeriodRunner::Check(const std::vector<int32_t>& area) const {
  auto guard = [](auto from, auto to) { return std::all_of(from, to, [](int32_t v) { return v == kCanary; }); };
  return guard(area.begin(), area.begin() + kGuard) && guard(area.end() - kGuard, area.end());
}

uint32_t PeriodRunner::RunPeriod() {
  return engine_->With([&](SimMachine& m) {
    PeriodShape shape;
    shape.outputs = static_cast<uint32_t>(m.Devices().Channels(true).size());
    shape.inputs = static_cast<uint32_t>(m.Devices().Channels(false).size());
    shape.blocks = std::max<uint32_t>(1, m.Rates().BufferSize());
    if (!(shape == shape_) || in_.empty()) Shape(shape);
    int32_t* in = in_.data() + kGuard;
    int32_t* out = out_.data() + kGuard;
    for (uint32_t b = 0; b < shape.blocks; ++b) {
      for (uint32_t c = 0; c < shape.outputs; ++c)
        std::fill_n(out + shape.Output(b, c, 0), kFramesPerBlock, prefill_);
      for (uint32_t c = 0; c < shape.inputs; ++c)
        for (uint32_t f = 0; f < kFramesPerBlock; ++f)
          in[shape.Input(b, c, f)] = inputs_ ? inputs_(frame_ + uint64_t{b} * kFramesPerBlock + f, c) : 0;
    }
    lastCalled_ = DeliverPeriod(m, frame_, in, out);
    canariesHeld_ = canariesHeld_ && Check(in_) && Check(out_);
    if (outputs_) outputs_(frame_, shape, out);
    frame_ += shape.Frames();
    return shape.Frames();
  });
}

}  // namespace zelqbus
