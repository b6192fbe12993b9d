// The samples of a period: 16-sample blocks between the bus's period area,
// where each block holds every channel's 16 samples, and the host's
// buffers, one run of blocks between two wraps at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brolvane {

// A channel as the period moves it: the host's buffer and where the
// channel's 16 samples lie in each block. Kept flat, beside the channels, so
// the moves load no channel object.
struct BlockLane {
  int32_t* buffer;
  size_t offset;
};

struct BlockRun {
  const int32_t* inputPart;  // the first block's input channels
  int32_t* outputPart;       // the first block's output channels
  size_t stride;             // samples from one block to the next
  size_t position;           // where the run starts in the host's buffers
  size_t blocks;
};

// Copies each input channel's blocks into its buffer and adds each output
// channel's buffer into its blocks, wrapping as 32-bit integers.
using MoveRunFn = void (*)(const BlockRun& run, const BlockLane* inputs, size_t inputCount, const BlockLane* outputs,
                           size_t outputCount);

// The same move in 16-, 32- and 64-byte vectors; the wider only where the
// processor has them.
void MoveRunSse2(const BlockRun& run, const BlockLane* inputs, size_t inputCount, const BlockLane* outputs,
                 size_t outputCount);
void MoveRunAvx2(const BlockRun& run, const BlockLane* inputs, size_t inputCount, const BlockLane* outputs,
                 size_t outputCount);
void MoveRunAvx512(const BlockRun& run, const BlockLane* inputs, size_t inputCount, const BlockLane* outputs,
                   size_t outputCount);
bool HasAvx2();
bool HasAvx512();
// The widest this processor runs.
MoveRunFn ChooseMover();

}  // namespace brolvane
