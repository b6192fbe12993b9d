// The per-model arithmetic of the wrappers: trim ranges, bus count and the
// shown names of mixer inputs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "I_FWCoreIO.h"

// Full trim span in decibels for one input. Pairs not listed get 1, so TrimDecibels then yields
// just 0 or 1.
int32_t TrimRange(uint32_t modelCode, int32_t input) {
  if (modelCode == 7) {
    if (input == 0 || input == 1) return 24;
    if (input >= 2 && input <= 7) return 18;
    if (input == 8 || input == 9) return 12;
  }
  if (modelCode == 4 && input >= 0 && input <= 3) return 53;
  return 1;
}

// Maps the knob linearly from 0 at kTrimKnobMin to the full range at kTrimKnobMax, rounded to the
// nearest whole decibel. Model 7, input 0 has range 24: the knob's midpoint gives 12.
uint32_t TrimDecibels(uint32_t modelCode, int32_t input, int32_t knobPosition) {
  const double range = TrimRange(modelCode, input);
  const double position = std::clamp(knobPosition, kTrimKnobMin, kTrimKnobMax);
  const double step = range / (kTrimKnobMax - kTrimKnobMin);
  double value = range - kTrimKnobMax * step + position * step;
  // Rounding error could leave a tiny negative value, which must not reach the unsigned cast.
  value = std::clamp(value, 0.0, range);
  return static_cast<uint32_t>(value + 0.5);
}

// The condition groups as (model 4 or rate up to 96000): model 7 has 4 buses at 96000 and 2 at
// 192000, model 4 has 4 at both.
int32_t BusCountFor(uint32_t modelCode, int32_t sampleRate) { return modelCode == 4 || sampleRate <= 96000 ? 4 : 2; }

namespace {

enum class Kind { Analog, Mic, Toslink, Spdif, Adat, Aes };

struct InputKind {
  Kind kind;
  const char* prefix;  // of the driver's name, case-sensitive
  const char* longForm;
  const char* shortForm;
};

// Prefixes are three characters, the length FormatChannelName compares, and each format must take
// exactly one int.
constexpr InputKind kInputKinds[] = {
    {Kind::Analog, "Ana", "Anlg %d", "Anl%d"}, {Kind::Mic, "Mic", "Mic %d", "Mic%d"},
    {Kind::Toslink, "TOS", "TOS %d", "TOS%d"}, {Kind::Spdif, "SPD", "SPDF %d", "SPD%d"},
    {Kind::Adat, "ADA", "ADAT %d", "ADT%d"},   {Kind::Aes, "AES", "AES %d", "AES%d"},
};

// The number shown for input i: each kind counts from its own first input,
// which lies at a different index on each model.
int32_t ShownNumber(Kind kind, int32_t i, uint32_t modelCode) {
  // For example, Spdif index 8 on model 7 shows 1, while on model 2 it is index 10 that shows 1.
  // Indices below a kind's first input are not caught and give zero or less.
  switch (kind) {
    case Kind::Analog:
      return i + 1;
    case Kind::Mic:
    case Kind::Aes:
      return i - 7;
    case Kind::Toslink:
      return i - 9;
    case Kind::Spdif:
      return modelCode == 7 ? i - 7 : i - 9;
    case Kind::Adat:
      if (modelCode == 2 || modelCode == 4) return i - 11;
      return modelCode == 8 ? i - 7 : i - 9;
  }
  return i;
}

}  // namespace

void FormatChannelName(const char* driverName, int32_t input, uint32_t modelCode, int32_t style, char* text,
                       size_t size) {
  if (!text || size == 0) return;
  // Emptied first, so the early returns below leave a terminated string.
  text[0] = 0;
  if (!driverName) return;
  const InputKind* kind = nullptr;
  for (const InputKind& k : kInputKinds)
    if (std::strncmp(driverName, k.prefix, 3) == 0) {
      kind = &k;
      break;
    }
  if (style == kChannelNameDriver) {
    // A name of unknown kind keeps its raw index here; the other styles leave the text empty for
    // it.
    int32_t n = kind ? ShownNumber(kind->kind, input, modelCode) : input;
    std::snprintf(text, size, "%s %d", driverName, n);
    return;
  }
  if (!kind || (style != kChannelNameLong && style != kChannelNameShort)) return;
  const char* format = style == kChannelNameLong ? kind->longForm : kind->shortForm;
  std::snprintf(text, size, format, ShownNumber(kind->kind, input, modelCode));
}
