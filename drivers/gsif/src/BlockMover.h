// The samples of a period: 16-sample blocks between the bus's period area,
// where each block holds every channel's 16 samples, and the host's
// buffers, one run of blocks between two wraps at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brolvane {

struct GsifChannel;

struct BlockRun {
  const int32_t* inputPart;  // the first block's input channels
  int32_t* outputPart;       // the first block's output channels
  size_t stride;             // samples from one block to the next
  size_t position;           // where the run starts in the host's buffers
  size_t blocks;
};

// Copies each input channel's blocks into its buffer and adds each output
// channel's buffer into its blocks, wrapping as 32-bit integers.
using MoveRunFn = void (*)(const BlockRun& run, GsifChannel* const* inputs, size_t inputCount,
                           GsifChannel* const* outputs, size_t outputCount);

// The same move in 16-byte and in 32-byte vectors; the second only where
// the processor has them.
void MoveRunSse2(const BlockRun& run, GsifChannel* const* inputs, size_t inputCount, GsifChannel* const* outputs,
                 size_t outputCount);
void MoveRunAvx2(const BlockRun& run, GsifChannel* const* inputs, size_t inputCount, GsifChannel* const* outputs,
                 size_t outputCount);
bool HasAvx2();
// The widest this processor runs.
MoveRunFn ChooseMover();

}  // namespace brolvane
