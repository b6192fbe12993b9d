#include "zelqbus/meter_bridge.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// Chunks of a fixed length the compiler turns into vector code at any
// optimisation level that vectorises at all.
constexpr size_t kChunk = 16;

void AddScaled(float g, const float* __restrict x, float* __restrict to, size_t n) {
  size_t k = 0;
  for (; k + kChunk <= n; k += kChunk)
    for (size_t j = 0; j < kChunk; ++j) to[k + j] += g * x[k + j];
  for (; k < n; ++k) to[k] += g * x[k];
}

// The largest magnitude of (centre + side) * scale + mic.
float SidePeak(const float* __restrict centre, const float* __restrict side, const float* __restrict mic, float scale,
               size_t n) {
  std::array<float, kChunk> m{};
  size_t k = 0;
  for (; k + kChunk <= n; k += kChunk)
    for (size_t j = 0; j < kChunk; ++j)
      m[j] = std::max(m[j], std::fabs((centre[k + j] + side[k + j]) * scale + mic[k + j]));
  for (; k < n; ++k) m[0] = std::max(m[0], std::fabs((centre[k] + side[k]) * scale + mic[k]));
  float peak = 0.0f;
  for (float v : m) peak = std::max(peak, v);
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

  const size_t n = inputs ? signals.Length() : played ? played->Length() : 0;
  if (played && played->Length() < n) computerOut[0] = computerOut[1] = nullptr;
  const bool computer = computerOut[0] || computerOut[1];
  double peakL = 0.0, peakR = 0.0;
  if (((fed > 0 || computer) && scale != 0.0) || micCount > 0) {
    // A centred input reaches both sides alike: it is summed once.
    // Sides nothing reaches read a block of zeros instead of being cleared.
    if (zero_.size() != n) zero_.assign(n, 0.0f);
    const float* side[2] = {zero_.data(), zero_.data()};
    const float* mic = zero_.data();
    auto own = [&](std::vector<float>& v) {
      v.assign(n, 0.0f);
      return v.data();
    };
    float* centre = own(centre_);
    float* sides[2] = {nullptr, nullptr};
    auto sideBlock = [&](int s) {
      if (!sides[s]) side[s] = sides[s] = own(s ? right_ : left_);
      return sides[s];
    };
    for (size_t f = 0; f < fed; ++f) {
      const uint32_t x = feeds[f].input;
      const float gl = static_cast<float>(feeds[f].left), gr = static_cast<float>(feeds[f].right);
      if (gl == gr) {
        signals.AddScaled(x, gl, centre);
        continue;
      }
      if (gl != 0.0f) signals.AddScaled(x, gl, sideBlock(0));
      if (gr != 0.0f) signals.AddScaled(x, gr, sideBlock(1));
    }
    for (int s = 0; s < 2; ++s)
      if (computerOut[s]) AddScaled(1.0f, computerOut[s], sideBlock(s), n);
    if (micCount > 0) {
      float* to = own(mic_);
      for (size_t m = 0; m < micCount; ++m)
        signals.AddScaled(mics[m], static_cast<float>(PreGain(mix.inputs[mics[m]])), to);
      mic = to;
    }
    const float s = static_cast<float>(scale);
    peakL = SidePeak(centre, side[0], mic, s, n);
    peakR = SidePeak(centre, side[1], mic, s, n);
  }
  words[kMeterLeft] = ToQ15(peakL);
  words[kMeterRight] = ToQ15(peakR);
  words[kClipLeft] = peakL > kClipThreshold ? kClipNow : kClipOff;
  words[kClipRight] = peakR > kClipThreshold ? kClipNow : kClipOff;
  return words;
}

}  // namespace zelqbus
