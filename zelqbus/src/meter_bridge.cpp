#include "zelqbus/meter_bridge.h"

#include <algorithm>
#include <cmath>
#include <array>

#include "sample_lanes.h"

namespace zelqbus {

namespace {

constexpr double kPadGain = 0.1;    // -20 dB
constexpr double kBoostGain = 2.0;  // +6 dB
// Above full scale; a full-scale sine touches 1.0 itself and is no clip.
constexpr double kClipThreshold = 1.0 + 1e-6;

// Trims are whole dB in a byte: their gains are worked out once.
double TrimGain(uint8_t trim) {
  static const std::array<double, 256> gains = [] {
    std::array<double, 256> g{};
    for (size_t t = 0; t < g.size(); ++t) g[t] = std::pow(10.0, static_cast<double>(t) / 20.0);
    return g;
  }();
  return gains[trim];
}

double PreGain(const InputSettings& in) {
  double g = TrimGain(in.trim);
  if (in.pad) g *= kPadGain;
  if (in.boost) g *= kBoostGain;
  if (in.phaseInvert) g = -g;
  return g;
}

uint32_t ToQ15(double peak) {
  double v = std::min(peak, 1.0) * kFullScale;
  return static_cast<uint32_t>(std::lround(v));
}

// Samples of the bus mixed at once.
constexpr uint32_t kSegment = 256;
constexpr std::array<float, kSegment> kZeroSegment{};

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

double GainOf(uint32_t q15) {
  double g = static_cast<double>(std::min(q15, kUnityGain)) / kUnityGain;
  return g * g;
}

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
  const BusSettings& b = mix.buses[bus];
  const uint32_t inputs = std::min(limits.inputCount, signals.Count());
  bool anySolo = false;
  for (uint32_t i = 0; i < inputs; ++i) anySolo |= b.inputs[i].solo;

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
    const InputOnBus& in = b.inputs[i];
    if (in.mute || (anySolo && !in.solo)) continue;
    double g = PreGain(mix.inputs[i]) * GainOf(in.fader);
    double peak = signals.Peak(i);
    words[i] = ToQ15(peak * std::fabs(g));
    double gl = g * std::min(1.0, (kPanMax - in.pan) / 64.0);
    double gr = g * std::min(1.0, in.pan / 64.0);
    if (peak == 0.0 || (gl == 0.0 && gr == 0.0)) continue;
    feeds[fed++] = {i, gl, gr};
    boundL += std::fabs(gl) * peak;
    boundR += std::fabs(gr) * peak;
  }

  // The computer's output into the destination's pair of outputs.
  const float* computerOut[2] = {nullptr, nullptr};
  if (played && destination > 0) {
    for (uint32_t side = 0; side < 2; ++side) {
      const uint32_t output = 2 * (destination - 1) + side;
      computerOut[side] = played->Block(output);
      (side ? boundR : boundL) += played->Peak(output);
    }
  }

  double busGain = b.mute ? 0.0 : GainOf(b.level);
  double dim = 1.0;
  std::array<uint32_t, 2> mics{};
  size_t micCount = 0;
  for (TalkPath p : {TalkPath::kTalkback, TalkPath::kListenback}) {
    if (!talk.On(p) || !talk.FeedsDestinationNumber(p, destination)) continue;
    dim = std::min(dim, GainOf(talk.Dim(p) * (kUnityGain / kDimMax)));
    if (talk.MicInput(p) < inputs) mics[micCount++] = talk.MicInput(p);
  }
  double micBound = 0.0;
  for (size_t m = 0; m < micCount; ++m) micBound += signals.Peak(mics[m]) * std::fabs(PreGain(mix.inputs[mics[m]]));
  const double scale = busGain * dim;
  if (clipsOnly && boundL * scale + micBound < kClipThreshold - 1e-9 &&
      boundR * scale + micBound < kClipThreshold - 1e-9)
    return words;

  const uint32_t n = inputs ? signals.Length() : played ? played->Length() : 0;
  if (played && played->Length() < n) computerOut[0] = computerOut[1] = nullptr;
  const bool computer = computerOut[0] || computerOut[1];
  double peakL = 0.0, peakR = 0.0;
  if (((fed > 0 || computer) && scale != 0.0) || micCount > 0) {
    const float s = static_cast<float>(scale);
    // The block is mixed a segment at a time, in segments aligned on the
    // clock so noise is read in whole runs.
    std::array<float, kSegment> centre, sides[2], mic;
    const uint64_t start = signals.Start();
    float peak[2] = {0.0f, 0.0f};
    for (uint32_t from = 0; from < n;) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(n - from, kSegment - (start + from) % kSegment));
      // Sides nothing reaches read the zero segment instead of being cleared.
      const float* side[2] = {kZeroSegment.data(), kZeroSegment.data()};
      const float* micSum = kZeroSegment.data();
      bool owned[2] = {false, false};
      auto sideBlock = [&](int at) {
        if (!owned[at]) {
          std::fill_n(sides[at].data(), count, 0.0f);
          side[at] = sides[at].data();
          owned[at] = true;
        }
        return sides[at].data();
      };
      std::fill_n(centre.data(), count, 0.0f);
      for (size_t f = 0; f < fed; ++f) {
        const uint32_t x = feeds[f].input;
        const float gl = static_cast<float>(feeds[f].left), gr = static_cast<float>(feeds[f].right);
        // A centred input reaches both sides alike: it is summed once.
        if (gl == gr) {
          signals.AddScaled(x, gl, from, count, centre.data());
          continue;
        }
        if (gl != 0.0f) signals.AddScaled(x, gl, from, count, sideBlock(0));
        if (gr != 0.0f) signals.AddScaled(x, gr, from, count, sideBlock(1));
      }
      for (int at = 0; at < 2; ++at)
        if (computerOut[at]) MixInto(1.0f, computerOut[at] + from, sideBlock(at), count);
      if (micCount > 0) {
        std::fill_n(mic.data(), count, 0.0f);
        for (size_t m = 0; m < micCount; ++m)
          signals.AddScaled(mics[m], static_cast<float>(PreGain(mix.inputs[mics[m]])), from, count, mic.data());
        micSum = mic.data();
      }
      for (int at = 0; at < 2; ++at) peak[at] = std::max(peak[at], SidePeak(centre.data(), side[at], micSum, s, count));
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
