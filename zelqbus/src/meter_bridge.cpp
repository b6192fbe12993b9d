#include "zelqbus/meter_bridge.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sample_lanes.h"

namespace zelqbus {

namespace {

// Above full scale; a full-scale sine touches 1.0 itself and is no clip.
constexpr double kClipThreshold = 1.0 + 1e-6;

uint32_t ToQ15(double peak) {
  const double v = std::min(peak, 1.0) * kFullScale;
  // Halves round up, as lround does for v >= 0; v - whole is exact.
  const auto whole = static_cast<uint32_t>(v);
  return whole + (v - whole >= 0.5 ? 1 : 0);
}

constexpr std::array<float, kNoiseRun> kZeroRun{};

// The largest magnitude of (centre + side) * scale + mic.
float SidePeak(const float* centre, const float* side, const float* mic, float scale, size_t n) {
  using namespace lanes;
  const Lanes s = Splat(scale);
  Lanes m0{}, m1{};
  size_t k = 0;
  for (; k + 2 * kWidth <= n; k += 2 * kWidth) {
    m0 = Max(m0, Abs((Load(centre + k) + Load(side + k)) * s + Load(mic + k)));
    m1 = Max(m1, Abs((Load(centre + k + kWidth) + Load(side + k + kWidth)) * s + Load(mic + k + kWidth)));
  }
  float peak = Largest(Max(m0, m1));
  for (; k < n; ++k) peak = std::max(peak, std::fabs((centre[k] + side[k]) * scale + mic[k]));
  return peak;
}

}  // namespace

uint32_t MeterBlockLength(uint32_t rate) { return std::max<uint32_t>(64, rate / 30); }

uint32_t MeterBridge::InputPeak(uint32_t input, const MixerSettings& mix, const MixerLimits& limits,
                                SignalBank& signals, uint64_t position, uint32_t rate) {
  if (input >= limits.inputCount || input >= signals.Count()) return 0;
  signals.Render(position, MeterBlockLength(rate), rate);
  return ToQ15(signals.Peak(input) * std::fabs(PreGain(mix.inputs[input])));
}

MeterWords MeterBridge::Read(uint32_t bus, uint32_t destination, uint32_t activeBuses, const MixerSettings& mix,
                             const MixerLimits& limits, const Talkback& talk, SignalBank& signals, uint64_t position,
                             uint32_t rate, PlayedAudio* played) {
  MeterWords words{};
  if (bus >= kBusCount) return words;
  signals.Render(position, MeterBlockLength(rate), rate);
  if (!mix.includeComputerOutput) played = nullptr;
  if (played) played->Select(position, MeterBlockLength(rate));
  // Every bus runs, so every bus can clip, whichever one is being watched.
  for (uint32_t b = 0; b < kBusCount; ++b) {
    MeterWords w{};
    // Another bus whose lamps are both held has nothing left to show.
    const bool settled = b != bus && held_[b][0] && held_[b][1];
    if (b < activeBuses && !settled)
      w = BusMeters(b, b == bus ? destination : mix.buses[b].destination, mix, limits, talk, signals, played, b != bus);
    for (int side = 0; side < 2; ++side) {
      bool clipping = w[kClipLeft + side] == kClipNow;
      held_[b][side] = held_[b][side] || clipping;
      w[kClipLeft + side] = clipping ? kClipNow : held_[b][side] ? kClipHeld : kClipOff;
    }
    if (b == bus) words = w;
  }
  return words;
}

MeterWords MeterBridge::BusMeters(uint32_t bus, uint32_t destination, const MixerSettings& mix,
                                  const MixerLimits& limits, const Talkback& talk, const SignalBank& signals,
                                  PlayedAudio* played, bool clipsOnly) {
  MeterWords words{};
  const uint32_t inputs = std::min(limits.inputCount, signals.Count());
  uint32_t heard = 0;
  for (uint32_t i = 0; i < inputs; ++i) heard |= (signals.Peak(i) != 0.0 ? 1u : 0u) << i;
  const BusGains gains = GainsOf(mix, bus, destination, inputs, heard, talk);

  // What each input adds to the sides; a silent one or one at no gain adds
  // nothing and is not mixed. The sum of what can reach a side bounds it.
  struct Feed {
    uint32_t input;
    double left, right;
  };
  std::array<Feed, kMaxMixInputs> feeds;
  size_t fed = 0;
  double boundL = 0.0, boundR = 0.0;
  for (uint32_t i = 0; i < inputs; ++i) {
    const double peak = signals.Peak(i);
    // A silent input reads 0 and is not mixed.
    if (peak == 0.0 || gains.input[i] == 0.0) continue;
    if (!clipsOnly) words[i] = ToQ15(peak * std::fabs(gains.input[i]));
    const double gl = gains.left[i], gr = gains.right[i];
    if (gl == 0.0 && gr == 0.0) continue;
    feeds[fed++] = {i, gl, gr};
    boundL += std::fabs(gl) * peak;
    boundR += std::fabs(gr) * peak;
  }

  // The computer's output into the destination's pair of outputs.
  if (played && destination > 0)
    for (uint32_t side = 0; side < 2; ++side) (side ? boundR : boundL) += played->Peak(2 * (destination - 1) + side);

  const size_t micCount = gains.micCount;
  double micBound = 0.0;
  for (size_t m = 0; m < micCount; ++m) micBound += signals.Peak(gains.mics[m]) * std::fabs(gains.micGain[m]);
  const double scale = gains.sum;
  if (clipsOnly && boundL * scale + micBound < kClipThreshold - 1e-9 &&
      boundR * scale + micBound < kClipThreshold - 1e-9)
    return words;

  const uint32_t n = inputs ? signals.Length() : played ? played->Length() : 0;
  const float* computerOut[2] = {nullptr, nullptr};
  if (played && destination > 0 && played->Length() >= n)
    for (uint32_t side = 0; side < 2; ++side) computerOut[side] = played->Block(2 * (destination - 1) + side);
  const bool computer = computerOut[0] || computerOut[1];
  double peakL = 0.0, peakR = 0.0;
  if (((fed > 0 || computer) && scale != 0.0) || micCount > 0) {
    // What reaches both sides alike (summed once), each side's own, and the
    // microphones added after the bus level, each in the order they add.
    struct Source {
      SignalBank::Reading samples;
      float gain;
      float peak;  // of factor * samples over the block
    };
    std::array<Source, kMaxMixInputs> centreSources, micSources;
    std::array<Source, kMaxMixInputs + 1> sideSources[2];
    size_t centreCount = 0, sideCount[2] = {0, 0}, micSourceCount = 0;
    for (size_t f = 0; f < fed; ++f) {
      const float gl = static_cast<float>(feeds[f].left), gr = static_cast<float>(feeds[f].right);
      if (gl == gr) {
        centreSources[centreCount++] = {signals.Read(feeds[f].input), gl, signals.Peak(feeds[f].input)};
        continue;
      }
      if (gl != 0.0f) sideSources[0][sideCount[0]++] = {signals.Read(feeds[f].input), gl, signals.Peak(feeds[f].input)};
      if (gr != 0.0f) sideSources[1][sideCount[1]++] = {signals.Read(feeds[f].input), gr, signals.Peak(feeds[f].input)};
    }
    for (int at = 0; at < 2; ++at)
      if (computerOut[at])
        sideSources[at][sideCount[at]++] = {
            {computerOut[at], nullptr, 1.0f}, 1.0f, played->Peak(2 * (destination - 1) + at)};
    for (size_t m = 0; m < micCount; ++m)
      micSources[micSourceCount++] = {signals.Read(gains.mics[m]), static_cast<float>(gains.micGain[m]),
                                      signals.Peak(gains.mics[m])};
    float peak[2] = {0.0f, 0.0f};

    // A side that hears one source and no microphone peaks where the source
    // does: rounding keeps the order of magnitudes through each product, so
    // the source's peak taken through them is the mix's.
    const Source* only[2] = {nullptr, nullptr};
    bool single = micSourceCount == 0;
    for (int at = 0; at < 2 && single; ++at) {
      const size_t heard = centreCount + sideCount[at];
      single = heard <= 1;
      if (heard == 1) only[at] = centreCount ? &centreSources[0] : &sideSources[at][0];
    }
    const float s = static_cast<float>(scale);
    for (int at = 0; at < 2 && single; ++at)
      if (only[at]) peak[at] = std::fabs(only[at]->gain) * only[at]->peak * s;

    // The block is mixed a clock run at a time, in which every input's
    // samples lie together wherever they come from.
    const uint64_t start = signals.Start();
    std::array<SampleTerm, kMaxMixInputs + 1> terms;
    std::array<float, kNoiseRun> centre, sides[2], mic;
    for (uint32_t from = single ? n : 0; from < n;) {
      const uint32_t count =
          std::min<uint32_t>(n - from, kNoiseRun - static_cast<uint32_t>((start + from) % kNoiseRun));
      const uint64_t frame = start + from;
      const uint64_t run = frame / kNoiseRun - start / kNoiseRun;
      auto sum = [&](const Source* sources, size_t number, float* out) {
        for (size_t k = 0; k < number; ++k) {
          const SignalBank::Reading& r = sources[k].samples;
          terms[k] = {r.runs ? r.runs[run] + frame % kNoiseRun : r.block + from, r.factor, sources[k].gain};
        }
        SumTerms(terms.data(), number, count, out);
        return out;
      };
      // Sides nothing reaches read the zero run instead of being summed.
      sum(centreSources.data(), centreCount, centre.data());
      const float* side[2] = {kZeroRun.data(), kZeroRun.data()};
      for (int at = 0; at < 2; ++at)
        if (sideCount[at]) side[at] = sum(sideSources[at].data(), sideCount[at], sides[at].data());
      const float* micSum = micSourceCount ? sum(micSources.data(), micSourceCount, mic.data()) : kZeroRun.data();
      const float left = SidePeak(centre.data(), side[0], micSum, s, count);
      peak[0] = std::max(peak[0], left);
      peak[1] = std::max(peak[1], side[1] == side[0] ? left : SidePeak(centre.data(), side[1], micSum, s, count));
      from += count;
      // Past full scale a side reads full scale and clips, whatever follows.
      if (peak[0] > kClipThreshold && peak[1] > kClipThreshold) break;
    }
    peakL = peak[0];
    peakR = peak[1];
  }
  words[kMeterLeft] = ToQ15(peakL);
  words[kMeterRight] = ToQ15(peakR);
  words[kClipLeft] = peakL > kClipThreshold ? kClipNow : kClipOff;
  words[kClipRight] = peakR > kClipThreshold ? kClipNow : kClipOff;
  return words;
}

}  // namespace zelqbus
