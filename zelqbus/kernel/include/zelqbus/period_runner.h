// Audio periods of the simulated interfaces for the kernel drivers: the
// period's input and output block areas in the layout the drivers read
// (per block of 16 frames: every output channel's 16 samples, then every
// input channel's), guarded by canaries, and one delivery per period.
// The interfaces hear the periods: an input carries its test signal (what
// the meters hear) plus the runner's input source, and what the clients
// played reaches each interface's PlayedAudio, where the meters hear it.
// An interface's outputs then carry its mix as well: each bus's sum of the
// test signals at its destination, with what the clients played there.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "zelqbus/bus_engine.h"

namespace zelqbus {

inline constexpr uint32_t kFramesPerBlock = 16;

struct PeriodShape {
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  uint32_t blocks = 0;  // the buffer multiple
  uint32_t Frames() const { return blocks * kFramesPerBlock; }
  uint32_t Stride() const { return (inputs + outputs) * kFramesPerBlock; }
  // Index of (block, channel, frame) in an area.
  size_t Output(uint32_t block, uint32_t channel, uint32_t frame) const {
    return size_t{block} * Stride() + size_t{channel} * kFramesPerBlock + frame;
  }
  size_t Input(uint32_t block, uint32_t channel, uint32_t frame) const {
    return Output(block, outputs + channel, frame);
  }
  bool operator==(const PeriodShape&) const = default;
};

// Period areas start on a cache line, as DMA areas do: a channel's 16
// samples of a block then fill one line, and the drivers' walks never split
// a vector across two.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  CacheLineAllocator() = default;
  template <typename U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
  template <typename U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};
using PeriodArea = std::vector<int32_t, CacheLineAllocator<int32_t>>;

class PeriodRunner {
 public:
  // Input sample of a channel at a frame since the runner started.
  using InputSource = std::function<int32_t(uint64_t frame, uint32_t channel)>;
  // The outputs of one period, as the interfaces put them out.
  using OutputSink = std::function<void(uint64_t firstFrame, const PeriodShape& shape, const int32_t* area)>;

  // Frame 0 is where the sample clock stands now.
  explicit PeriodRunner(std::shared_ptr<BusEngine> engine);

  void SetInputs(InputSource source) { inputs_ = std::move(source); }
  void SetOutputs(OutputSink sink) { outputs_ = std::move(sink); }
  // What the output area holds before the clients add (0 normally).
  void SetPrefill(int32_t value) { prefill_ = value; }

  // One period at the current channel counts and buffer size: outputs set
  // to the prefill, inputs generated, the clients called, the canaries
  // checked, the interfaces' mix added, the outputs handed on. Answers the
  // frames it covered.
  uint32_t RunPeriod();

  uint64_t Frame() const { return frame_; }
  // The sample clock's position at frame 0.
  uint64_t Origin() const { return origin_; }
  // Moves on to a later frame without running the periods between, while
  // nobody streams.
  void SkipTo(uint64_t frame) { frame_ = std::max(frame_, frame); }
  const PeriodShape& Shape() const { return shape_; }
  // Every canary around both areas has held in every period so far.
  bool CanariesHeld() const { return canariesHeld_; }
  uint32_t LastCalled() const { return lastCalled_; }

 private:
  static constexpr size_t kGuard = 64;
  static_assert(kGuard * sizeof(int32_t) % 64 == 0, "the areas start on a cache line");
  static constexpr int32_t kCanary = 0x5A5AC3C3;
  void Shape(const PeriodShape& shape);
  bool Check(const PeriodArea& area) const;
  void FillInputs(SimMachine& m, int32_t* in);
  void HearOutputs(SimMachine& m, const int32_t* out);
  void MixOutputs(SimMachine& m, int32_t* out);

  std::shared_ptr<BusEngine> engine_;
  InputSource inputs_;
  OutputSink outputs_;
  int32_t prefill_ = 0;
  PeriodShape shape_;
  PeriodArea in_, out_;  // guard, area, guard
  uint64_t frame_ = 0;
  uint64_t origin_ = 0;         // the sample clock at frame 0
  std::vector<OutputMix> mix_;  // of one interface over a period
  bool canariesHeld_ = true;
  uint32_t lastCalled_ = 0;
};

}  // namespace zelqbus
