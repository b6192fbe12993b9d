/*
 * Converts fader positions to gains on a curve of 40 dB per factor of ten, and gains to decibel
 * text. A position's level is rounded to the coarsest listed step that still tells it from both
 * neighbours, so that readouts tend to be round numbers.
 */
#include "FaderToGain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

double LinearDb(int64_t k, int64_t n) {
  if (k <= 0) return kMinusInfinity;
  if (k >= n) return 0;
  return GainToDb(static_cast<int32_t>((k * kUnityGain + n / 2) / n));
}

// The number of steps of size s nearest to db (half up); minus infinity
// stays minus infinity.
double Steps(double db, double s) { return std::floor(db / s + 0.5); }

}  // namespace

double GainToDb(int32_t gain) {
  if (gain <= 0) return kMinusInfinity;
  return 40 * std::log10(static_cast<double>(gain) / kUnityGain);
}

int32_t FaderToGain(int32_t position, int32_t steps) {
  if (position <= 0) return 0;
  if (position >= steps) return kUnityGain;
  const double db = LinearDb(position, steps);
  const double below = LinearDb(position - 1, steps);
  const double above = LinearDb(position + 1, steps);
  double q = Steps(db, 0.02) * 0.02;
  // Position 80 of 160 lies at -12.04 dB, between -12.26 and -11.83: at 1.0 and 0.5 it shares a
  // rounded level with a neighbour, at 0.2 it stands alone, giving -12.0 dB and a gain of 16422.
  for (double s : {1.0, 0.5, 0.2, 0.1}) {
    const double mine = Steps(db, s);
    if (mine != Steps(below, s) && mine != Steps(above, s)) {
      q = mine * s;
      break;
    }
  }
  return static_cast<int32_t>(std::pow(10.0, std::min(q, 0.0) / 40) * kUnityGain);
}

std::string GainDbText(int32_t gain) {
  const double x = GainToDb(gain);
  char text[32];
  if (x <= -90) return "-inf";
  // Caught before formatting, as the sign flag would print zero as +0.0.
  if (std::fabs(x) < 0.1) return "0.0";
  std::snprintf(text, sizeof text, std::fabs(x) < 40 ? "%+.1f" : "%+.0f", x);
  return text;
}
