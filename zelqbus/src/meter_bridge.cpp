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

double PreGain(const InputSettings& in) {
  double g = std::pow(10.0, in.trim / 20.0);
  if (in.pad) g *= kPadGain;
  if (in.boost) g *= kBoostGain;
  if (in.phaseInvert) g = -g;
  return g;
}

uint32_t ToQ15(double peak) {
  double v = std::min(peak, 1.0) * kFullScale;
  return static_cast<uint32_t>(std::lround(v));
}

double Peak(const std::vector<float>& x, double gain) {
  float m = 0.0f;
  for (float s : x) m = std::max(m, std::fabs(s));
  return m * std::fabs(gain);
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
  return ToQ15(Peak(signals.Samples(input), PreGain(mix.inputs[input])));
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
    if (b < activeBuses)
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

  const size_t n = inputs ? signals.Samples(0).size() : played ? played->Length() : 0;
  if (played && played->Length() < n) computerOut[0] = computerOut[1] = nullptr;
  const bool computer = computerOut[0] || computerOut[1];
  double peakL = 0.0, peakR = 0.0;
  if (((fed > 0 || computer) && scale != 0.0) || micCount > 0) {
    left_.assign(n, 0.0);
    right_.assign(n, 0.0);
    double* __restrict l = left_.data();
    double* __restrict r = right_.data();
    for (size_t f = 0; f < fed; ++f) {
      const float* __restrict x = signals.Samples(feeds[f].input).data();
      const double gl = feeds[f].left, gr = feeds[f].right;
      for (size_t k = 0; k < n; ++k) {
        l[k] += x[k] * gl;
        r[k] += x[k] * gr;
      }
    }
    for (int side = 0; side < 2; ++side) {
      const float* __restrict x = computerOut[side];
      double* __restrict to = side ? r : l;
      if (x)
        for (size_t k = 0; k < n; ++k) to[k] += x[k];
    }
    for (size_t k = 0; k < n; ++k) {
      double lk = l[k] * busGain * dim, rk = r[k] * busGain * dim;
      for (size_t m = 0; m < micCount; ++m) {
        double s = signals.Samples(mics[m])[k] * PreGain(mix.inputs[mics[m]]);
        lk += s;
        rk += s;
      }
      peakL = std::max(peakL, std::fabs(lk));
      peakR = std::max(peakR, std::fabs(rk));
    }
  }
  words[kMeterLeft] = ToQ15(peakL);
  words[kMeterRight] = ToQ15(peakR);
  words[kClipLeft] = peakL > kClipThreshold ? kClipNow : kClipOff;
  words[kClipRight] = peakR > kClipThreshold ? kClipNow : kClipOff;
  return words;
}

}  // namespace zelqbus
