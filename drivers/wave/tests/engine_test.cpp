// The sample engines against a per-sample walk of the block layout: every
// channel count, buffer multiple, area alignment and vector width the
// engines choose between, with the bytes around the area left untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/wavecycstrm.h"

namespace ostrelin::testing {
namespace {

struct Geometry {
  ULONG sampleSize, channels, first, inputs, outputs, multiple;
  bool capture;
  ULONG PeriodSamples() const { return channels * multiple * 16; }
  ULONG Stride() const { return (inputs + outputs) * 16; }
  ULONG Offset() const { return capture ? (outputs + first) * 16 : first * 16; }
};

uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}

// One period as the layout describes it, sample by sample.
void Reference(const Geometry& g, std::vector<uint8_t>& cyclic, ULONG position, uint32_t* area) {
  for (ULONG b = 0; b < g.multiple; ++b) {
    for (ULONG c = 0; c < g.channels; ++c) {
      for (ULONG f = 0; f < 16; ++f) {
        uint32_t& h = area[b * g.Stride() + g.Offset() + c * 16 + f];
        size_t at = (position + (b * 16 + f) * g.channels + c) * size_t{g.sampleSize};
        if (g.sampleSize == 4) {
          uint32_t s;
          std::memcpy(&s, &cyclic[at], 4);
          if (g.capture)
            std::memcpy(&cyclic[at], &h, 4);
          else
            h += s;
        } else {
          uint16_t s;
          std::memcpy(&s, &cyclic[at], 2);
          if (g.capture) {
            uint16_t high = static_cast<uint16_t>(h >> 16);
            std::memcpy(&cyclic[at], &high, 2);
          } else {
            h += uint32_t{s} << 16;
          }
        }
      }
    }
  }
  if (!g.capture) std::memset(&cyclic[position * size_t{g.sampleSize}], 0, size_t{g.PeriodSamples()} * g.sampleSize);
}

struct EngineDeleter {
  void operator()(SampleEngine* e) const { delete e; }
};

// Three periods (both halves of the cyclic buffer, then the first again)
// through the engine and through the reference, compared after each.
void Check(const Geometry& g, size_t misalign, bool wide) {
  SCOPED_TRACE(::testing::Message() << g.sampleSize * 8 << "-bit " << (g.capture ? "capture" : "render") << ", "
                                    << g.channels << " channels from " << g.first << ", multiple " << g.multiple
                                    << ", area at +" << misalign << (wide ? ", wide" : ", narrow"));
  std::unique_ptr<SampleEngine, EngineDeleter> engine(g.sampleSize == 4 ? static_cast<SampleEngine*>(new SampleEngine32)
                                                                        : new SampleEngine16);
  ASSERT_TRUE(engine);
  engine->Configure(g.first, g.channels, g.sampleSize, g.capture, g.inputs, g.outputs, g.multiple);
  engine->SetWideVectors(wide);
  SoftDmaChannel* dma = nullptr;
  ASSERT_EQ(engine->AllocateBuffer(&dma), STATUS_SUCCESS);
  ASSERT_TRUE(dma);
  auto* buffer = static_cast<uint8_t*>(dma->SystemAddress());
  const size_t bufferBytes = 2 * size_t{g.PeriodSamples()} * g.sampleSize;
  ASSERT_EQ(dma->BufferSize(), bufferBytes);

  // The area with a guard of 64 words each side, placed `misalign` bytes
  // past a cache line.
  constexpr size_t kGuard = 64;
  const size_t words = size_t{g.multiple} * g.Stride() + 2 * kGuard;
  std::vector<uint32_t> backing(words + 32);
  auto line = (reinterpret_cast<uintptr_t>(backing.data()) + 63) & ~uintptr_t{63};
  auto* whole = reinterpret_cast<uint32_t*>(line + misalign);
  uint32_t seed = g.channels * 131 + g.multiple * 7 + static_cast<uint32_t>(misalign);
  for (size_t i = 0; i < words; ++i) whole[i] = Next(seed);
  for (size_t i = 0; i < bufferBytes; ++i) buffer[i] = static_cast<uint8_t>(Next(seed) >> 24);
  std::vector<uint32_t> wantArea(whole, whole + words);
  std::vector<uint8_t> wantCyclic(buffer, buffer + bufferBytes);

  ULONG position = 0;
  for (int period = 0; period < 3; ++period) {
    Reference(g, wantCyclic, position, wantArea.data() + kGuard);
    engine->Transfer(reinterpret_cast<const int32_t*>(whole + kGuard), reinterpret_cast<int32_t*>(whole + kGuard));
    position = position == 0 ? g.PeriodSamples() : 0;
    ASSERT_EQ(engine->PositionBytes(), position * g.sampleSize) << "period " << period;
    for (size_t i = 0; i < words; ++i)
      ASSERT_EQ(whole[i], wantArea[i]) << "period " << period << ", area word " << static_cast<long>(i - kGuard);
    for (size_t i = 0; i < bufferBytes; ++i)
      ASSERT_EQ(buffer[i], wantCyclic[i]) << "period " << period << ", buffer byte " << i;
    // The client refills the half just moved, as the port does.
    for (size_t i = 0; i < bufferBytes; ++i)
      if ((i < bufferBytes / 2) == (position != 0)) wantCyclic[i] = buffer[i] = static_cast<uint8_t>(Next(seed));
  }
  dma->Release();
}

TEST(SampleEngines, MoveEveryLayoutAsTheSampleWalkDoes) {
  struct Device {
    ULONG channels, first;
  };
  // Stereo (its own walks), mono (an odd group's last channel), and wider
  // group devices, on an interface of 18 outputs and 20 inputs.
  const Device devices32[] = {{2, 0}, {2, 2}, {2, 16}, {1, 17}, {3, 4}, {4, 0}, {8, 8}, {18, 0}};
  const Device devices16[] = {{2, 0}, {2, 4}, {2, 16}, {4, 2}, {6, 8}, {18, 0}};
  for (bool capture : {false, true}) {
    for (ULONG size : {4u, 2u}) {
      const Device* begin = size == 4 ? std::begin(devices32) : std::begin(devices16);
      const Device* end = size == 4 ? std::end(devices32) : std::end(devices16);
      for (const Device* d = begin; d != end; ++d) {
        for (ULONG multiple : {1u, 3u, 16u}) {
          for (size_t misalign : {0, 4, 16, 32, 48}) {
            for (bool wide : {false, true}) {
              Check({size, d->channels, d->first, 20, 18, multiple, capture}, misalign, wide);
              if (::testing::Test::HasFatalFailure()) return;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ostrelin::testing
