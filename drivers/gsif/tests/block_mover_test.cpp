// The period's sample moves in each vector width this processor runs,
// against a sample-by-sample reference, with guards around every buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "BlockMover.h"
#include "GsifChannel.h"

namespace brolvane {
namespace {

constexpr int32_t kGuard = 0x5A5A5A5A;
// Sixteen samples are 64 bytes, one full line, so the guard in front of a buffer does not change
// its alignment to 64.
constexpr size_t kGuardSamples = 16;

struct Case {
  const char* name;
  std::vector<ULONG> inputs, outputs;  // channel indices
  size_t areaOutputs, areaInputs;      // channels in each block
  size_t blocks, position, bufferSamples;
  size_t skew;  // samples the area starts past a 64-byte boundary
};

// One run: area blocks and host buffers filled with distinct values, the
// outputs' sums crossing the 32-bit range.
class Areas {
 public:
  // The stride counts samples: 10 outputs and 10 inputs of 16 frames give 320 a block.
  explicit Areas(const Case& c)
      : c_(c), stride_((c.areaOutputs + c.areaInputs) * 16), area_(Padded(c.blocks * stride_ + c.skew)) {
    for (size_t k = 0; k < area_.size(); ++k) area_[k] = static_cast<int32_t>(0x7FFFFF00u + k * 2654435761u);
    // The fill above covers the whole vector, so the guards must be written after it.
    Guard(area_, c.skew, c.blocks * stride_);
    auto make = [&](const std::vector<ULONG>& indices, std::vector<GsifChannel>& channels,
                    std::vector<std::vector<int32_t>>& buffers, uint32_t seed) {
      channels.resize(indices.size());
      for (size_t i = 0; i < indices.size(); ++i) {
        std::vector<int32_t> b(Padded(c.bufferSamples));
        for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<int32_t>(seed * (i + 1) + k * 40503u);
        Guard(b, 0, c.bufferSamples);
        buffers.push_back(std::move(b));
        channels[i].index = indices[i];
        // Samples from the start of the channel's own part of the block: index 9 starts at 144.
        channels[i].offset = indices[i] * 16;
      }
    };
    make(c.inputs, inputs_, inputBuffers_, 0x10001u);
    make(c.outputs, outputs_, outputBuffers_, 0x7FFFFFF0u);
  }

  // Moves with `move`, or sample by sample without one.
  void Move(MoveRunFn move) {
    std::vector<BlockLane> ins, outs;
    for (size_t i = 0; i < inputs_.size(); ++i)
      ins.push_back({inputBuffers_[i].data() + kGuardSamples, inputs_[i].offset});
    for (size_t i = 0; i < outputs_.size(); ++i)
      outs.push_back({outputBuffers_[i].data() + kGuardSamples, outputs_[i].offset});
    // Past the guard and the skew, where the first block begins.
    int32_t* blockStart = area_.data() + kGuardSamples + c_.skew;
    // A block holds its outputs first and its inputs after them, so with 10 outputs the input part
    // starts 160 samples in.
    BlockRun run{blockStart + c_.areaOutputs * 16, blockStart, stride_, c_.position, c_.blocks};
    if (move) return move(run, ins.data(), ins.size(), outs.data(), outs.size());
    for (size_t b = 0; b < c_.blocks; ++b) {
      for (size_t f = 0; f < 16; ++f) {
        // The host's buffers run on without gaps while the area is interleaved by block: position
        // 16, block 2, frame 5 is sample 53.
        size_t sample = c_.position + b * 16 + f;
        for (const BlockLane& in : ins) in.buffer[sample] = run.inputPart[b * stride_ + in.offset + f];
        for (const BlockLane& out : outs) {
          int32_t& to = run.outputPart[b * stride_ + out.offset + f];
          // Outputs are added to what the area holds, not written over it. The sum is made
          // unsigned so that it wraps, since signed overflow is undefined.
          to = static_cast<int32_t>(static_cast<uint32_t>(to) + static_cast<uint32_t>(out.buffer[sample]));
        }
      }
    }
  }

  bool operator==(const Areas& other) const {
    // Whole vectors are compared, guards included, so a stray write fails the case just as a wrong
    // sample does.
    return area_ == other.area_ && inputBuffers_ == other.inputBuffers_ && outputBuffers_ == other.outputBuffers_;
  }

 private:
  static size_t Padded(size_t samples) { return samples + 2 * kGuardSamples; }
  static void Guard(std::vector<int32_t>& v, size_t from, size_t samples) {
    // The skewed samples count as guard too: a skew of 4 puts 20 guard samples in front of the
    // area and leaves 16 behind it.
    for (size_t k = 0; k < kGuardSamples + from; ++k) v[k] = kGuard;
    for (size_t k = kGuardSamples + from + samples; k < v.size(); ++k) v[k] = kGuard;
  }

  Case c_;
  size_t stride_;
  std::vector<int32_t> area_;
  std::vector<GsifChannel> inputs_, outputs_;
  std::vector<std::vector<int32_t>> inputBuffers_, outputBuffers_;
};

// Each row keeps position + blocks * 16 within bufferSamples and its indices below the area's
// channel counts. Five blocks from 48 end at 128, exactly the buffer's length.
const Case kCases[] = {
    {"one block", {0}, {0}, 1, 1, 1, 0, 32, 0},
    {"two blocks", {1, 3}, {0, 2}, 4, 4, 2, 0, 32, 0},
    {"three blocks, mid-buffer", {0, 9}, {2, 9}, 10, 10, 3, 16, 64, 0},
    {"four blocks, every channel", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 5, 5, 4, 0, 64, 0},
    {"five blocks up to the buffer's end", {7}, {5, 6}, 8, 8, 5, 48, 128, 0},
    {"seven blocks", {0, 1}, {1}, 2, 2, 7, 16, 128, 0},
    {"eight blocks", {1}, {0, 1}, 2, 2, 8, 0, 128, 0},
    {"inputs only", {0, 5}, {}, 10, 10, 3, 0, 64, 0},
    {"outputs only", {}, {1}, 10, 10, 3, 0, 64, 0},
    {"nothing open", {}, {}, 2, 2, 2, 0, 32, 0},
    {"more outputs than inputs", {0}, {0, 1, 2, 3, 4, 5}, 6, 1, 2, 0, 32, 0},
    {"area off its line by 16 bytes", {0, 2}, {1, 3}, 4, 4, 3, 0, 64, 4},
    {"area off its line by 4 bytes", {3}, {0}, 4, 4, 2, 16, 64, 1},
    {"area off its line by 48 bytes", {1}, {3}, 4, 4, 4, 0, 64, 12},
};

struct Width {
  const char* name;
  // Called only once available() has said yes, because an instruction the processor lacks would
  // fault.
  MoveRunFn move;
  bool (*available)();
};

bool Always() { return true; }

class BlockMover : public ::testing::TestWithParam<Width> {};

TEST_P(BlockMover, MovesEveryCaseAsTheReferenceDoesAndNothingElse) {
  if (!GetParam().available()) GTEST_SKIP() << "the processor lacks these vectors";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both are built from the same case and start out equal, so any difference afterwards comes
    // from the move.
    Areas expected(c), moved(c);
    expected.Move(nullptr);
    moved.Move(GetParam().move);
    EXPECT_TRUE(moved == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlockMover,
                         ::testing::Values(Width{"Sse2", &MoveRunSse2, &Always}, Width{"Avx2", &MoveRunAvx2, &HasAvx2},
                                           Width{"Avx512", &MoveRunAvx512, &HasAvx512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockMoverChoice, TheWidestTheProcessorRuns) {
  // The test asks from the widest down, since a processor with the wider vectors may well have the
  // narrower ones too.
  EXPECT_EQ(ChooseMover(), HasAvx512() ? &MoveRunAvx512 : HasAvx2() ? &MoveRunAvx2 : &MoveRunSse2);
}

}  // namespace
}  // namespace brolvane
