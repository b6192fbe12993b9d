/*
 * Moves audio one period at a time between a client's cyclic buffer and the bus driver's areas,
 * behind the stream object that the port talks to. SetFormat settles the sample size, Init builds
 * the matching SampleEngine and hands out its DMA channel and a service group, and SetState counts
 * the stream in or out. A served period passes from ServicePeriod through Transfer to the walk
 * chosen for the geometry, after which the position flips to the other half and the port is
 * notified. Streams of one direction share counters that hold them back until as many run as are
 * prepared.
 */
#include "wavecycstrm.h"

#include <immintrin.h>

#include "Interrupter.h"
#include "Wavecyc.h"

namespace ostrelin {

// One set of counters for every output stream in the driver. Static storage starts at zero, so the
// first stream finds nothing prepared, nothing running and the flag down.
SyncCounters& OutputSync() {
  static SyncCounters counters;
  return counters;
}
// Separate from the output set, so capture streams never wait for render streams or the other way
// round.
SyncCounters& InputSync() {
  static SyncCounters counters;
  return counters;
}

// SampleEngine

SampleEngine::~SampleEngine() {
  // Gives back the engine's own reference only. The second one, taken in AllocateBuffer, belongs
  // to whoever received the channel.
  if (dma_) dma_->Release();
}

// Asks the bus driver for the geometry and rejects what cannot work before anything is stored by
// Configure. A render engine is bounded by the output count, a capture engine by the input count.
NTSTATUS SampleEngine::Construct(ULONG firstChannel, ULONG channels, ULONG sampleSize, bool capture) {
  // Cleared first because the check after the three queries reads this same field.
  status_.code = 0;
  ULONG inputs = busclient::GetInputCount(&status_);
  ULONG outputs = busclient::GetOutputCount(&status_);
  ULONG multiple = busclient::GetBufferSize(&status_);
  // A refused query or no blocks would give a buffer of nothing; channels
  // past the interface's would reach another device's slots.
  ULONG available = capture ? inputs : outputs;
  if (status_.code != 0 || multiple == 0 || channels == 0 || firstChannel + channels > available) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  Configure(firstChannel, channels, sampleSize, capture, inputs, outputs, multiple);
  DbgPrint(sampleSize == 4 ? "Using 32 bit engine\n" : "Using 16 bit engine\n");
  return STATUS_SUCCESS;
}

// Derives all sizes from the counts. With 2 channels, a multiple of 2 and 4-byte samples, a period
// is 2 * 2 * 16 = 64 samples or 256 bytes, and the cyclic buffer is two periods, 128 samples or
// 512 bytes. Sizes named in samples count single channel samples, not frames.
void SampleEngine::Configure(ULONG firstChannel, ULONG channels, ULONG sampleSize, bool capture, ULONG inputs,
                             ULONG outputs, ULONG multiple) {
  capture_ = capture;
  channels_ = channels;
  multiple_ = multiple;
  fSampleSize = sampleSize;
  periodSamples_ = channels * multiple * 16;
  periodBytes_ = periodSamples_ * sampleSize;
  fDmaSizeSamples = 2 * periodSamples_;
  // Counted in 32-bit words: a 16-bit sample fills half a word, so a stereo block is 32 words at 4
  // bytes a sample and 16 words at 2.
  blockWords_ = sampleSize == 4 ? channels * 16 : channels * 8;
  blockBytes_ = blockWords_ * 4;
  // Distance in words from one block of the area to the next. Each block carries 16 samples for
  // every channel of the interface, outputs and inputs together, so 10 outputs and 10 inputs give
  // 320.
  stride_ = (inputs + outputs) * 16;
  // Within a block the outputs come first and the inputs follow. With 10 outputs, the capture
  // device that begins at input 2 starts at word (10 + 2) * 16 = 192, while a render device at
  // output 2 starts at word 32.
  channelOffset_ = capture ? (outputs + firstChannel) * 16 : firstChannel * 16;
  // Has to stay last: the choice of walks reads channels_ and fSampleSize, which were set above.
  SetWideVectors(true);
}

// Creates the DMA channel, has it allocate both halves of the cyclic buffer and returns it with a
// reference for the caller. It needs Configure's sizes. The caller's pointer stays null on each
// failure, and a channel that was created before a later step failed stays in dma_ until the
// destructor releases it.
NTSTATUS SampleEngine::AllocateBuffer(SoftDmaChannel** channel) {
  *channel = nullptr;
  // One buffer per engine: a second call would overwrite dma_ and lose the first channel's
  // reference.
  if (dma_) return STATUS_INVALID_PARAMETER;
  DbgPrint("fSampleSize %d fDmaSizeSamples %d\n", static_cast<int>(fSampleSize), static_cast<int>(fDmaSizeSamples));
  NTSTATUS status = SoftDmaChannel::Create(&dma_);
  if (!NT_SUCCESS(status)) {
    dma_ = nullptr;
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  DbgPrint("Max buffer size = %d, requesting %d\n", static_cast<int>(dma_->MaximumBufferSize()),
           static_cast<int>(fDmaSizeSamples * fSampleSize));
  status = dma_->AllocateBuffer(fDmaSizeSamples * fSampleSize, nullptr);
  if (!NT_SUCCESS(status)) {
    OSTRELIN_FAILED();
    return status;
  }
  buffer_ = static_cast<uint8_t*>(dma_->SystemAddress());
  if (!buffer_) {
    OSTRELIN_FAILED();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  // From here two references exist, the engine's and the caller's, so either may let go first.
  dma_->AddRef();
  *channel = dma_;
  // Playback and capture both start from silence instead of whatever the memory held.
  Clear();
  return STATUS_SUCCESS;
}

void SampleEngine::Clear() {
  if (buffer_) std::memset(buffer_, 0, fDmaSizeSamples * fSampleSize);
}

// Tells which half the engine will touch next, as a byte offset that is either 0 or periodBytes_.
// The acquire load pairs with the release store in Advance, so a reader that sees the new half
// also sees the samples moved before it.
ULONG SampleEngine::PositionBytes() const {
  return __atomic_load_n(&position_, __ATOMIC_ACQUIRE) >= periodSamples_ ? periodBytes_ : 0;
}

// The walks, one per layout, chosen when the engine is configured. A block
// holds 16 frames: interleaved in the cyclic buffer, channel after channel
// in the area. Stereo is every device on newer systems and has walks of its
// own: straight-line code per block (short inner loops cost a mispredicted
// exit per block), all loads of a step before its stores, and on processors
// that have them 256-bit steps of 8 frames. A period is one half of the
// cyclic buffer, so no walk wraps. The cyclic buffer and the bus driver's
// areas start on cache lines, where a step's vectors never straddle two;
// other areas only cost more.
namespace {

#define OSTRELIN_STEP __attribute__((always_inline)) inline
// Lets a single function use AVX2 whatever instruction set the rest of the file is built for. Such
// code may run only after the processor check in SetWideVectors, and its always-inline helpers can
// be inlined only into functions with the same target.
#define OSTRELIN_WIDE __attribute__((target("avx2")))

OSTRELIN_STEP __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
OSTRELIN_STEP void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Takes words 0 and 2 of each operand. For interleaved stereo L0 R0 L1 R1 and L2 R2 L3 R3 the
// result is L0 L1 L2 L3; Odds gives the right channel the same way.
OSTRELIN_STEP __m128i Evens(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
OSTRELIN_STEP __m128i Odds(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
OSTRELIN_STEP __m128i High16() { return _mm_set1_epi32(static_cast<int>(0xFFFF0000u)); }

OSTRELIN_WIDE OSTRELIN_STEP __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
OSTRELIN_WIDE OSTRELIN_STEP void Store8(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// Frames f, f+1 of the cyclic buffer in the low lanes and f+4, f+5 in the
// high lanes, so that the lane-wise shuffles give a channel's frames in order.
OSTRELIN_WIDE OSTRELIN_STEP __m256i Pairs(const uint32_t* s) {
  // For s at frame 0 this loads words 0..3 and 8..11. The caller's second call, four words
  // further, loads 4..7 and 12..15.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(s)), Load(s + 8), 1);
}
// The shuffle works inside each 128-bit lane. Fed by two Pairs results it yields words 0, 2, 4, 6
// in the low lane and 8, 10, 12, 14 in the high one, which are the left samples of eight frames in
// order. Plain consecutive loads would give them out of order.
OSTRELIN_WIDE OSTRELIN_STEP __m256i Evens8(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
OSTRELIN_WIDE OSTRELIN_STEP __m256i Odds8(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
OSTRELIN_WIDE OSTRELIN_STEP __m256i High16x8() { return _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)); }

// Steps over frames f..f+3 (Step4) or f..f+7 (Step8) of one stereo block:
// s is the block in the cyclic buffer, h the left channel's samples in the
// area, the right channel's 16 samples further.

OSTRELIN_STEP void Render32Step4(uint32_t* __restrict s, uint32_t* __restrict h, ULONG f) {
  // A 32-bit stereo frame is two words, hence 2 * f in the cyclic buffer against f in the area.
  __m128i x = Load(s + 2 * f), y = Load(s + 2 * f + 4);
  __m128i l = Load(h + f), r = Load(h + 16 + f);
  // Added, not stored, so samples already in the area stay in the mix. The sum wraps on overflow;
  // nothing clamps it.
  Store(h + f, _mm_add_epi32(l, Evens(x, y)));
  Store(h + 16 + f, _mm_add_epi32(r, Odds(x, y)));
  // The rendered samples are wiped, so a half that the client does not refill plays as silence the
  // next time round instead of repeating.
  Store(s + 2 * f, _mm_setzero_si128());
  Store(s + 2 * f + 4, _mm_setzero_si128());
}
OSTRELIN_WIDE OSTRELIN_STEP void Render32Step8(uint32_t* __restrict s, uint32_t* __restrict h, ULONG f) {
  __m256i x = Pairs(s + 2 * f), y = Pairs(s + 2 * f + 4);
  __m256i l = Load8(h + f), r = Load8(h + 16 + f);
  Store8(h + f, _mm256_add_epi32(l, Evens8(x, y)));
  Store8(h + 16 + f, _mm256_add_epi32(r, Odds8(x, y)));
  Store8(s + 2 * f, _mm256_setzero_si256());
  Store8(s + 2 * f + 8, _mm256_setzero_si256());
}

OSTRELIN_STEP void Capture32Step4(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG f) {
  __m128i l = Load(h + f), r = Load(h + 16 + f);
  // Capture overwrites the cyclic buffer, as there is nothing to mix with. Interleaving the low
  // halves gives L0 R0 L1 R1, the high halves L2 R2 L3 R3.
  Store(s + 2 * f, _mm_unpacklo_epi32(l, r));
  Store(s + 2 * f + 4, _mm_unpackhi_epi32(l, r));
}
OSTRELIN_WIDE OSTRELIN_STEP void Capture32Step8(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG f) {
  __m256i l = Load8(h + f), r = Load8(h + 16 + f);
  // Unpacking also stays inside the lanes: low holds frames 0, 1, 4, 5 and high holds 2, 3, 6, 7.
  // The two permutes then join the low lanes into frames 0..3 and the high lanes into 4..7.
  __m256i low = _mm256_unpacklo_epi32(l, r), high = _mm256_unpackhi_epi32(l, r);
  Store8(s + 2 * f, _mm256_permute2x128_si256(low, high, 0x20));
  Store8(s + 2 * f + 8, _mm256_permute2x128_si256(low, high, 0x31));
}

// 16-bit: each word of the cyclic buffer is one frame, left in its low half.
OSTRELIN_STEP void Render16Step4(uint32_t* __restrict s, uint32_t* __restrict h, ULONG f) {
  __m128i w = Load(s + f);
  __m128i l = Load(h + f), r = Load(h + 16 + f);
  // The area holds 32-bit samples, so a 16-bit one goes into the upper half. A word of 0x22221111
  // adds 0x11110000 to the left channel and 0x22220000 to the right.
  Store(h + f, _mm_add_epi32(l, _mm_slli_epi32(w, 16)));
  Store(h + 16 + f, _mm_add_epi32(r, _mm_and_si128(w, High16())));
  Store(s + f, _mm_setzero_si128());
}
OSTRELIN_WIDE OSTRELIN_STEP void Render16Step8(uint32_t* __restrict s, uint32_t* __restrict h, ULONG f) {
  __m256i w = Load8(s + f);
  __m256i l = Load8(h + f), r = Load8(h + 16 + f);
  Store8(h + f, _mm256_add_epi32(l, _mm256_slli_epi32(w, 16)));
  Store8(h + 16 + f, _mm256_add_epi32(r, _mm256_and_si256(w, High16x8())));
  Store8(s + f, _mm256_setzero_si256());
}

// Logical shifts: the left channel's sign must not spill into the right.
OSTRELIN_STEP void Capture16Step4(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG f) {
  // Keeps the upper 16 bits of each sample and drops the rest without rounding. Left 0xFFFE0000
  // becomes 0x0000FFFE, right 0x12345678 becomes 0x12340000, and together they make the frame
  // 0x1234FFFE.
  Store(s + f, _mm_or_si128(_mm_srli_epi32(Load(h + f), 16), _mm_and_si128(Load(h + 16 + f), High16())));
}
OSTRELIN_WIDE OSTRELIN_STEP void Capture16Step8(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG f) {
  // The mask 0xAA picks the odd 16-bit units, the upper half of each word, from the right channel
  // and the even ones from the shifted left channel. This does the work of the mask and OR in the
  // 4-frame step.
  Store8(s + f, _mm256_blend_epi16(_mm256_srli_epi32(Load8(h + f), 16), Load8(h + 16 + f), 0xAA));
}

// A stereo period's walk over the blocks in steps of 4 frames or, where the
// processor has them, of 8. A block is 16 frames of the cyclic buffer.
#define OSTRELIN_STEREO_WALK(Name, Area, Words)                                                                   \
  void Name##Walk4(uint32_t* __restrict s, Area* __restrict h, ULONG blocks, ULONG stride, ULONG) {               \
    for (ULONG b = 0; b < blocks; ++b, s += Words, h += stride) {                                                 \
      Name##Step4(s, h, 0);                                                                                       \
      Name##Step4(s, h, 4);                                                                                       \
      Name##Step4(s, h, 8);                                                                                       \
      Name##Step4(s, h, 12);                                                                                      \
    }                                                                                                             \
  }                                                                                                               \
  OSTRELIN_WIDE void Name##Walk8(uint32_t* __restrict s, Area* __restrict h, ULONG blocks, ULONG stride, ULONG) { \
    for (ULONG b = 0; b < blocks; ++b, s += Words, h += stride) {                                                 \
      Name##Step8(s, h, 0);                                                                                       \
      Name##Step8(s, h, 8);                                                                                       \
    }                                                                                                             \
  }

// The last argument is how many cyclic-buffer words a block takes: 16 frames of two words at 32
// bits, of one word at 16 bits. The walks leave the channel count unnamed, as it is always 2 here,
// but keep the parameter so that they fit the same function pointer types as the general walks.
OSTRELIN_STEREO_WALK(Render32, uint32_t, 32)
OSTRELIN_STEREO_WALK(Capture32, const uint32_t, 32)
OSTRELIN_STEREO_WALK(Render16, uint32_t, 16)
OSTRELIN_STEREO_WALK(Capture16, const uint32_t, 16)

#undef OSTRELIN_STEREO_WALK
#undef OSTRELIN_WIDE
#undef OSTRELIN_STEP

// Mono, an odd group's last channel: a block is the same 16 samples in both.
void Render32Mono(uint32_t* __restrict s, uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG) {
  for (ULONG b = 0; b < blocks; ++b, s += 16, h += stride)
    for (ULONG f = 0; f < 16; ++f) {
      // Mixes and wipes like the stereo walks, but one channel needs no reordering.
      h[f] += s[f];
      s[f] = 0;
    }
}
void Capture32Mono(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG) {
  for (ULONG b = 0; b < blocks; ++b, s += 16, h += stride) std::memcpy(s, h, 16 * 4);
}

// Wider group devices, sample by sample.
void Render32Any(uint32_t* __restrict s, uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG channels) {
  for (ULONG b = 0; b < blocks; ++b, s += channels * 16, h += stride) {
    // Turns frame order into channel order. With 4 channels, channel 2 of frame 3 is read from s[3
    // * 4 + 2] = s[14] and added to h[2 * 16 + 3] = h[35].
    for (ULONG c = 0; c < channels; ++c)
      for (ULONG f = 0; f < 16; ++f) h[c * 16 + f] += s[f * channels + c];
    // Wiped only when the whole block has been read, since the loops jump across it channel by
    // channel.
    std::memset(s, 0, size_t{channels} * 16 * 4);
  }
}
void Capture32Any(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG channels) {
  for (ULONG b = 0; b < blocks; ++b, s += channels * 16, h += stride)
    for (ULONG c = 0; c < channels; ++c)
      for (ULONG f = 0; f < 16; ++f) s[f * channels + c] = h[c * 16 + f];
}
// Each word of the cyclic buffer holds a pair of channels of one frame.
void Render16Any(uint32_t* __restrict s, uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG channels) {
  // Needs an even channel count, which SetFormat enforces for 2-byte samples; an odd last channel
  // would not be covered. Six channels make 3 pairs, so a block is 48 words.
  const ULONG pairs = channels / 2;
  for (ULONG b = 0; b < blocks; ++b, s += pairs * 16, h += stride) {
    for (ULONG p = 0; p < pairs; ++p) {
      uint32_t* even = h + 2 * p * 16;
      uint32_t* odd = even + 16;
      for (ULONG f = 0; f < 16; ++f) {
        // With 3 pairs, pair 1 of frame 2 is s[2 * 3 + 1] = s[7]. Its low half goes to channel 2
        // and its high half to channel 3.
        uint32_t w = s[f * pairs + p];
        even[f] += w << 16;
        odd[f] += w & 0xFFFF0000u;
      }
    }
    std::memset(s, 0, size_t{pairs} * 16 * 4);
  }
}
void Capture16Any(uint32_t* __restrict s, const uint32_t* __restrict h, ULONG blocks, ULONG stride, ULONG channels) {
  const ULONG pairs = channels / 2;
  for (ULONG b = 0; b < blocks; ++b, s += pairs * 16, h += stride)
    for (ULONG p = 0; p < pairs; ++p) {
      const uint32_t* even = h + 2 * p * 16;
      const uint32_t* odd = even + 16;
      // The inverse of Render16Any's split, with the same logical shift as the stereo steps so
      // that the even channel's sign stays out of the odd one.
      for (ULONG f = 0; f < 16; ++f) s[f * pairs + p] = (even[f] >> 16) | (odd[f] & 0xFFFF0000u);
    }
}

}  // namespace

// Sets both walk pointers from the channel count and sample size, so those must be set first.
// Calling it again only swaps the walks and leaves buffer and position alone.
void SampleEngine::SetWideVectors(bool wide) {
  wide_ = wide && __builtin_cpu_supports("avx2");
  const bool stereo = channels_ == 2;
  if (fSampleSize == 4) {
    renderWalk_ = stereo ? (wide_ ? Render32Walk8 : Render32Walk4) : channels_ == 1 ? Render32Mono : Render32Any;
    captureWalk_ = stereo ? (wide_ ? Capture32Walk8 : Capture32Walk4) : channels_ == 1 ? Capture32Mono : Capture32Any;
  } else {
    // There is no mono walk for 2-byte samples because a lone 16-bit channel never gets past
    // SetFormat.
    renderWalk_ = stereo ? (wide_ ? Render16Walk8 : Render16Walk4) : Render16Any;
    captureWalk_ = stereo ? (wide_ ? Capture16Walk8 : Capture16Walk4) : Capture16Any;
  }
}

// The period's place in the cyclic buffer and the device's first channel in
// the area's first block; the walk takes the geometry in registers.
void SampleEngine32::Render(int32_t* area) {
  // position_ counts samples, so it is scaled by 4 here and by 2 in the 16-bit engine. In the
  // second half of a 64-sample period the walk starts at byte 256 or 128.
  renderWalk_(reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 4),
              reinterpret_cast<uint32_t*>(area) + channelOffset_, multiple_, stride_, channels_);
  // Only after the walk, so PositionBytes never reports a half as finished while it is still being
  // moved.
  Advance();
}

void SampleEngine32::Capture(const int32_t* area) {
  captureWalk_(reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 4),
               reinterpret_cast<const uint32_t*>(area) + channelOffset_, multiple_, stride_, channels_);
  Advance();
}

void SampleEngine16::Render(int32_t* area) {
  renderWalk_(reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 2),
              reinterpret_cast<uint32_t*>(area) + channelOffset_, multiple_, stride_, channels_);
  Advance();
}

void SampleEngine16::Capture(const int32_t* area) {
  captureWalk_(reinterpret_cast<uint32_t*>(buffer_ + size_t{position_} * 2),
               reinterpret_cast<const uint32_t*>(area) + channelOffset_, multiple_, stride_, channels_);
  Advance();
}

// CZelqWaveCyclicStream

NTSTATUS CZelqWaveCyclicStream::Create(CZelqWaveCyclicStream** stream, PUNKNOWN outer) {
  auto* s = new CZelqWaveCyclicStream(outer);
  *stream = s;
  if (!s) return STATUS_INSUFFICIENT_RESOURCES;
  // Held for the stream's whole life and released at the end of the destructor. It may be null, so
  // its uses are guarded.
  s->interrupter_ = Interrupter::Acquire();
  s->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (iid == IID_IUnknown) {
    *object = static_cast<IMiniportWaveCyclicStream*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

// Builds the stream in dependency order: format, service group, engine, buffer, then registration
// for periods. A failure returns at once and leaves what was already taken in the members, where
// the destructor finds it.
NTSTATUS CZelqWaveCyclicStream::Init(WaveCyclicMiniport* miniport, ULONG firstChannel, ULONG channels, bool capture,
                                     ULONG bypassSync, PKSDATAFORMAT format, PSERVICEGROUP* serviceGroup,
                                     PDMACHANNEL* dmaChannel, NoisyStartCludge* keeper) {
  bypassSync_ = bypassSync;
  channels_ = channels;
  capture_ = capture;
  firstChannel_ = firstChannel;
  miniport_ = miniport;
  // Must follow the assignments above, since SetFormat compares against channels_ and sets the
  // rate through miniport_.
  NTSTATUS status = SetFormat(format);
  if (!NT_SUCCESS(status)) {
    // No reference has been taken yet, so the pointer is dropped to keep the destructor from
    // releasing one.
    miniport_ = nullptr;
    return status;
  }
  miniport_->AddRef();
  status = PcNewServiceGroup(&serviceGroup_, nullptr);
  if (!NT_SUCCESS(status)) {
    serviceGroup_ = nullptr;
    OSTRELIN_FAILED();
    return status;
  }
  // The second reference goes with the caller's pointer; the first stays with the stream.
  serviceGroup_->AddRef();
  *serviceGroup = serviceGroup_;
  // bits_ was just set by SetFormat. 24-bit samples arrive in 4-byte containers and so use the
  // 32-bit engine.
  ULONG sampleSize = bits_ <= 16 ? 2 : 4;
  if (sampleSize == 4)
    engine_ = new SampleEngine32;
  else
    engine_ = new SampleEngine16;
  if (!engine_) {
    OSTRELIN_FAILED();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  status = engine_->Construct(firstChannel, channels, sampleSize, capture);
  SoftDmaChannel* dma = nullptr;
  if (NT_SUCCESS(status)) status = engine_->AllocateBuffer(&dma);
  if (!NT_SUCCESS(status)) {
    delete engine_;
    // ServicePeriod, Clear and the destructor all test engine_, so it must not keep pointing at
    // the deleted object.
    engine_ = nullptr;
    OSTRELIN_FAILED();
    return status;
  }
  *dmaChannel = dma;
  __atomic_store_n(&state_, KSSTATE_STOP, __ATOMIC_SEQ_CST);
  // Comes after the engine, buffer and stopped state are in place, because ServicePeriod may use
  // them once the interrupter knows the stream.
  if (interrupter_) interrupter_->MaybeStartAudio(this);
  // Stored only on full success, so the destructor reports StreamDestroyed just for streams that
  // were reported as created.
  keeper_ = keeper;
  if (keeper_) keeper_->StreamCreated();
  return STATUS_SUCCESS;
}

CZelqWaveCyclicStream::~CZelqWaveCyclicStream() {
  if (keeper_) keeper_->StreamDestroyed();
  // Ahead of the releases below, because ServicePeriod uses the engine, the service group and the
  // miniport.
  if (interrupter_) interrupter_->MaybeStopAudio(this);
  // A stream that goes while paused or running gives its place in the
  // start synchronisation back.
  if (__atomic_load_n(&state_, __ATOMIC_SEQ_CST) != KSSTATE_STOP) SetState(KSSTATE_ACQUIRE);
  if (miniport_) miniport_->Release();
  if (serviceGroup_) serviceGroup_->Release();
  delete engine_;
  if (interrupter_) interrupter_->Release();
}

// Accepts PCM of 16 to 32 bits with this device's channel count, in 2-byte or 4-byte containers,
// at a rate the miniport really sets. Some refusals write a workable value into the caller's
// format as a suggestion. rate_ and bits_ change only when everything has passed, so a refused
// format leaves the old one in force.
NTSTATUS CZelqWaveCyclicStream::SetFormat(PKSDATAFORMAT format) {
  // A running stream keeps its format, as periods are being moved with it.
  if (__atomic_load_n(&state_, __ATOMIC_SEQ_CST) == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
  if (!interrupter_ || !interrupter_->Registered()) return STATUS_NOT_IMPLEMENTED;
  if (!format || format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  // DirectSound answers carry their wave format after the buffer flags.
  bool dsound = format->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
  if (dsound && format->FormatSize < sizeof(KSDATAFORMAT_DSOUND)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  auto* wave = dsound ? &reinterpret_cast<KSDATAFORMAT_DSOUND*>(format)->BufferDesc.WaveFormatEx
                      : &reinterpret_cast<PKSDATAFORMAT_WAVEFORMATEX>(format)->WaveFormatEx;
  WAVEFORMATEX w;
  // The checks below read this copy, while suggestions are written through the pointer to the
  // caller's structure.
  std::memcpy(&w, wave, sizeof w);
  DbgPrint("FW Wave BlockAlign = %d, Channels = %d rate %d\n", w.nBlockAlign, w.nChannels,
           static_cast<int>(w.nSamplesPerSec));
  // The size is tested before SubFormat is read, because an extensible tag in a short structure
  // would lead past its end.
  bool pcmTag =
      w.wFormatTag == WAVE_FORMAT_PCM ||
      (w.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->FormatSize >= sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) &&
       reinterpret_cast<KSDATAFORMAT_WAVEFORMATEXTENSIBLE*>(format)->WaveFormatExt.SubFormat ==
           KSDATAFORMAT_SUBTYPE_PCM);
  if (format->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || format->SubFormat != KSDATAFORMAT_SUBTYPE_PCM ||
      (format->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX && !dsound) || !pcmTag || w.wBitsPerSample < 16 ||
      w.wBitsPerSample > 32) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  if (w.nChannels != channels_) {
    DbgPrint("FW Wave channels don't match\n");
    wave->nChannels = static_cast<USHORT>(channels_);
    return STATUS_NOT_IMPLEMENTED;
  }
  // Container size per channel. For stereo, a block align of 8 gives 4, 6 gives 3 and 5 gives 0;
  // only 2 and 4 get through the checks that follow.
  ULONG bytes = w.nBlockAlign % w.nChannels == 0 ? w.nBlockAlign / w.nChannels : 0;
  if (bytes == 2 && w.wBitsPerSample != 16) {
    DbgPrint("FW Wave block align does not match n channels %d\n", w.wBitsPerSample);
    wave->wBitsPerSample = 16;
    return STATUS_NOT_IMPLEMENTED;
  }
  // 24 bits in 4 bytes pass, 20 bits in 4 bytes are refused with 32 as the suggestion.
  if (bytes == 4 && w.wBitsPerSample < 24) {
    DbgPrint("FW Wave block align does not match n channels %d\n", w.wBitsPerSample);
    wave->wBitsPerSample = 32;
    return STATUS_NOT_IMPLEMENTED;
  }
  if (bytes != 2 && bytes != 4) {
    DbgPrint("FW Wave block align does not match n channels\n");
    // Suggests 4-byte containers, which is 8 for stereo. Packed 24-bit audio ends up here.
    wave->nBlockAlign = static_cast<USHORT>(channels_ * 4);
    wave->nChannels = static_cast<USHORT>(channels_);
    return STATUS_NOT_IMPLEMENTED;
  }
  // Two 16-bit channels share each word of the engine.
  if (bytes == 2 && channels_ % 2 != 0) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  // The engine and its buffer were made for the first format's sample size.
  if (engine_ && (bits_ <= 16) != (bytes == 2)) {
    DbgPrint("FW Wave Bad format\n");
    return STATUS_NOT_IMPLEMENTED;
  }
  ApiStatus status{};
  // The miniport answers with the rate in force, so anything but the requested one counts as a
  // refusal.
  if (miniport_->SetRate(&status, w.nSamplesPerSec) != w.nSamplesPerSec) {
    DbgPrint("FW Wave sample rate mismatch %d\n", static_cast<int>(w.nSamplesPerSec));
    return STATUS_NOT_IMPLEMENTED;
  }
  rate_ = w.nSamplesPerSec;
  bits_ = bytes == 2 ? 16 : w.wBitsPerSample;
  DbgPrint("FW Wave rate = %d, bits = %d\n", static_cast<int>(rate_), static_cast<int>(bits_));
  return STATUS_SUCCESS;
}

// The interval is returned unchanged and has no effect on the framing, which is fixed at one
// period, half of the cyclic buffer.
ULONG CZelqWaveCyclicStream::SetNotificationFreq(ULONG interval, PULONG framingSize) {
  if (engine_) *framingSize = engine_->PeriodBytes();
  return interval;
}

// Keeps the direction's shared counters in step with this stream. A paused stream counts as
// prepared, a running one as prepared and running, so each transition must undo exactly what the
// state held in now has added.
NTSTATUS CZelqWaveCyclicStream::SetState(KSSTATE state) {
  SyncCounters& sync = capture_ ? InputSync() : OutputSync();
  LONG now = __atomic_load_n(&state_, __ATOMIC_SEQ_CST);
  switch (state) {
    // Leaves counters and state_ alone. KSSTATE_ACQUIRE, which comes before this on the way down,
    // is the step that gives the counts back and stores KSSTATE_STOP.
    case KSSTATE_STOP:
      DbgPrint("FW Wave: Stop state\n");
      break;
    case KSSTATE_ACQUIRE:
      DbgPrint("FW Wave: Aquire state\n");
      if (now == KSSTATE_RUN) {
        DbgPrint("WaveQ60: Stop called from start state...");
        InterlockedDecrement(&sync.running);
        InterlockedDecrement(&sync.prepared);
      } else if (now == KSSTATE_PAUSE) {
        InterlockedDecrement(&sync.prepared);
      }
      // The last running stream to leave lowers the flag, so the next group waits for each other
      // again. An idle stream passing through here on its way up must not lower it, hence the test
      // of now.
      if (now != KSSTATE_STOP && __atomic_load_n(&sync.running, __ATOMIC_SEQ_CST) == 0)
        InterlockedExchange(&sync.synchronised, 0);
      InterlockedExchange(&state_, KSSTATE_STOP);
      break;
    case KSSTATE_PAUSE:
      DbgPrint("FW Wave: Pause state\n");
      // The buffer is wiped but position_ is not reset, so a later run continues with the half
      // where it paused, from silence.
      if (engine_ && interrupter_)
        interrupter_->ClearStream(this);
      else if (engine_)
        engine_->Clear();
      // Coming from running, the stream stays prepared and only stops running. Coming from
      // stopped, it becomes prepared. A repeated pause changes neither count.
      if (now == KSSTATE_RUN)
        InterlockedDecrement(&sync.running);
      else if (now == KSSTATE_STOP)
        InterlockedIncrement(&sync.prepared);
      InterlockedExchange(&state_, KSSTATE_PAUSE);
      break;
    case KSSTATE_RUN: {
      DbgPrint("FW Wave: Run state\n");
      // A second run request must not count the stream twice.
      if (now == KSSTATE_RUN) break;
      InterlockedExchange(&state_, KSSTATE_RUN);
      LONG running = InterlockedIncrement(&sync.running);
      // With two prepared streams, the first to run makes it 1 of 2 and the flag stays down; the
      // second makes it 2 of 2 and both are served from the same point on.
      if (running >= __atomic_load_n(&sync.prepared, __ATOMIC_SEQ_CST)) InterlockedExchange(&sync.synchronised, 1);
      DbgPrint(capture_ ? "run fStaticInputSyncronized = %d\n" : "run fStaticOutputSyncronized = %d\n",
               static_cast<int>(__atomic_load_n(&sync.synchronised, __ATOMIC_SEQ_CST)));
      break;
    }
    default:
      break;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::GetPosition(PULONG position) {
  if (engine_) *position = engine_->PositionBytes();
  return STATUS_SUCCESS;
}

NTSTATUS CZelqWaveCyclicStream::NormalizePhysicalPosition(PLONGLONG) {
  DbgPrint("CZelqWaveCyclicStream::NormalizePhysicalPosition\n");
  return STATUS_NOT_SUPPORTED;
}

// Moves one period and wakes the port, but only when the stream runs and its direction is
// synchronised. Otherwise it returns without advancing, so the position stands still while the
// stream waits.
void CZelqWaveCyclicStream::ServicePeriod(const int32_t* inputs, int32_t* outputs) {
  SyncCounters& sync = capture_ ? InputSync() : OutputSync();
  // A nonzero bypassSync_ lets this stream start without waiting for the others of its direction.
  bool served = __atomic_load_n(&sync.synchronised, __ATOMIC_SEQ_CST) || bypassSync_;
  if (!served || __atomic_load_n(&state_, __ATOMIC_SEQ_CST) != KSSTATE_RUN || !engine_) return;
  engine_->Transfer(inputs, outputs);
  // Notified after the transfer, so a port that asks for the position in response already gets the
  // new half.
  if (serviceGroup_ && miniport_->Port()) miniport_->Port()->Notify(serviceGroup_);
}

void CZelqWaveCyclicStream::Clear() {
  if (!engine_) return;
  DbgPrint("Clearing stream buffer %p %d %d", static_cast<void*>(this), static_cast<int>(channels_),
           static_cast<int>(capture_));
  engine_->Clear();
}

}  // namespace ostrelin
