/*
 * Moves a run of sample blocks between the bus's period area and the host's buffers, copying
 * inputs out and adding outputs in. One macro holds the loop, and three functions expand it with
 * 16-, 32- or 64-byte vector helpers, each moving exactly one block of 16 samples. ChooseMover
 * picks among them by what the processor supports. Nothing is kept between calls, and all three
 * give the same samples, since integer adds do not depend on the vector width.
 */
#include "BlockMover.h"

#include <immintrin.h>

namespace brolvane {

namespace {

// A block is 16 samples: four 16-byte or two 32-byte vectors, whole, so no
// sample needs a test of its own. Unrolled over blocks: the loop's own
// work would otherwise cost about as much as the moves.

inline void Copy128(int32_t* to, const int32_t* from) {
  // The unaligned loads and stores here and in the other helpers let a block start at any sample
  // address. All four loads come before the first store.
  __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
  __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), v1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), v2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), v3);
}

// Adds one block of host samples into the area in place, so whatever the area already holds stays
// in the sum.
inline void Add128(int32_t* to, const int32_t* from) {
  for (int k = 0; k < 16; k += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + k));
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    // The add wraps and does not saturate: 0x7FFFFFFF + 1 gives 0x80000000. A saturating add here
    // would make this path differ from the wider ones.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_add_epi32(a, h));
  }
}

// The target attribute allows AVX2 instructions in this function alone, while the rest of the file
// stays runnable on processors without them. Such a helper can be inlined only into a function
// whose target covers it, which is why MoveRunAvx2 carries the same attribute.
__attribute__((target("avx2"))) inline void Copy256(int32_t* to, const int32_t* from) {
  __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), v1);
}

__attribute__((target("avx2"))) inline void Add256(int32_t* to, const int32_t* from) {
  __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
  __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
  __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + 8));
  // Both halves were loaded before this first store. The sum goes back to the area; the host's
  // buffer is only read.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi32(a0, h0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), _mm256_add_epi32(a1, h1));
}

// A block is one 64-byte vector, as a memcpy of the same bytes moves it.
__attribute__((target("avx512f"))) inline void Copy512(int32_t* to, const int32_t* from) {
  _mm512_storeu_si512(to, _mm512_loadu_si512(from));
}

// Needs no more than avx512f, the one feature HasAvx512 tests. An instruction from another AVX-512
// subset would need its own test there.
__attribute__((target("avx512f"))) inline void Add512(int32_t* to, const int32_t* from) {
  _mm512_storeu_si512(to, _mm512_add_epi32(_mm512_loadu_si512(to), _mm512_loadu_si512(from)));
}

// Inputs: area blocks (stride apart) into the host's buffer (16 apart);
// outputs: the host's buffer added into the area blocks. Four blocks of
// every channel a turn, then the one to three left, block by block. An
// input's copies and an output's adds go side by side: copies only load
// and store while adds also take the vector adders, and mixed they keep
// the processor busier than one kind after the other, least slowed where
// the core is shared.
#define BROLVANE_MOVE_RUN(copy, add)                                                   \
  const size_t s = run.stride, position = run.position;                                \
  const int32_t* inputPart = run.inputPart;                                            \
  int32_t* outputPart = run.outputPart;                                                \
  size_t done = 0;                                                                     \
  const size_t both = inputCount < outputCount ? inputCount : outputCount;             \
  for (; run.blocks - done >= 4; done += 4, inputPart += 4 * s, outputPart += 4 * s) { \
    size_t i = 0;                                                                      \
    for (; i < both; ++i) {                                                            \
      int32_t* to = inputs[i].buffer + position + done * 16;                           \
      const int32_t* from = inputPart + inputs[i].offset;                              \
      int32_t* area = outputPart + outputs[i].offset;                                  \
      const int32_t* host = outputs[i].buffer + position + done * 16;                  \
      copy(to, from);                                                                  \
      add(area, host);                                                                 \
      copy(to + 16, from + s);                                                         \
      add(area + s, host + 16);                                                        \
      copy(to + 32, from + 2 * s);                                                     \
      add(area + 2 * s, host + 32);                                                    \
      copy(to + 48, from + 3 * s);                                                     \
      add(area + 3 * s, host + 48);                                                    \
    }                                                                                  \
    for (size_t k = i; k < inputCount; ++k) {                                          \
      int32_t* to = inputs[k].buffer + position + done * 16;                           \
      const int32_t* from = inputPart + inputs[k].offset;                              \
      copy(to, from);                                                                  \
      copy(to + 16, from + s);                                                         \
      copy(to + 32, from + 2 * s);                                                     \
      copy(to + 48, from + 3 * s);                                                     \
    }                                                                                  \
    for (size_t k = i; k < outputCount; ++k) {                                         \
      int32_t* to = outputPart + outputs[k].offset;                                    \
      const int32_t* from = outputs[k].buffer + position + done * 16;                  \
      add(to, from);                                                                   \
      add(to + s, from + 16);                                                          \
      add(to + 2 * s, from + 32);                                                      \
      add(to + 3 * s, from + 48);                                                      \
    }                                                                                  \
  }                                                                                    \
  if (const size_t left = run.blocks - done) {                                         \
    for (size_t i = 0; i < inputCount; ++i) {                                          \
      int32_t* to = inputs[i].buffer + position + done * 16;                           \
      const int32_t* from = inputPart + inputs[i].offset;                              \
      for (size_t b = 0; b < left; ++b) copy(to + b * 16, from + b * s);               \
    }                                                                                  \
    for (size_t i = 0; i < outputCount; ++i) {                                         \
      int32_t* to = outputPart + outputs[i].offset;                                    \
      const int32_t* from = outputs[i].buffer + position + done * 16;                  \
      for (size_t b = 0; b < left; ++b) add(to + b * s, from + b * 16);                \
    }                                                                                  \
  }

}  // namespace

// The caller must end a run before the host's buffer wraps, because position only grows here: a
// run touches samples position to position + blocks * 16 - 1 of every lane. With no blocks,
// neither loop does anything. Since outputs are added, moving the same run twice would add them
// twice.
void MoveRunSse2(const BlockRun& run, const BlockLane* inputs, size_t inputCount, const BlockLane* outputs,
                 size_t outputCount) {
  // Example with stride 128, position 64, 6 blocks and an input lane at offset 16: the first turn
  // copies area samples 16, 144, 272 and 400 onward to buffer samples 64, 80, 96 and 112. Then
  // done is 4 and 2 blocks are left, copied from 528 and 656 to 128 and 144.
  BROLVANE_MOVE_RUN(Copy128, Add128)
}

// With 2 inputs and 5 outputs, a turn of four blocks handles two input and output pairs side by
// side, then the other three outputs alone. The lanes in a pair share nothing but their index.
__attribute__((target("avx2"))) void MoveRunAvx2(const BlockRun& run, const BlockLane* inputs, size_t inputCount,
                                                 const BlockLane* outputs, size_t outputCount) {
  BROLVANE_MOVE_RUN(Copy256, Add256)
}

__attribute__((target("avx512f"))) void MoveRunAvx512(const BlockRun& run, const BlockLane* inputs, size_t inputCount,
                                                      const BlockLane* outputs, size_t outputCount) {
  // The macro gets the helpers by name, so they are called directly and can be inlined; a function
  // pointer would cost a call for every block.
  BROLVANE_MOVE_RUN(Copy512, Add512)
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
// Must be true before MoveRunAvx512 is called: on a processor without the feature its instructions
// fault.
bool HasAvx512() { return __builtin_cpu_supports("avx512f"); }

// Tested from the widest down, as a processor with AVX-512 has AVX2 too. SSE2 needs no test
// because every x86-64 processor has it.
MoveRunFn ChooseMover() { return HasAvx512() ? &MoveRunAvx512 : HasAvx2() ? &MoveRunAvx2 : &MoveRunSse2; }

}  // namespace brolvane
