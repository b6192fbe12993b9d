// The body of a console settings file: the whole hardware mixer as the
// console last read it. Written and read with CStream's encodings, every
// number an int32, the bus names C strings; no gaps, no length, no checksum.
// Stored files rely on this order, so it never changes:
//
//   8 x {boost, input level}          the switch word masked with the input's bit
//   4 x {name, word, mute, level,     a bus
//        20 x {solo, mute, fader, pan}}
//   model code
//   4 x {pad, trim}                   the preamp block (trim as a knob position)
#pragma once
#include <cstdint>
#include <string>

#include "MixerSnapshot.h"

class CStream;

struct ConsoleSettingsBody {
  struct Input {
    int32_t solo = 0, mute = 0, fader = 0, pan = 0;
  };
  struct Bus {
    std::string name;
    int32_t word = 0, mute = 0, level = 0;
    Input inputs[kMixerInputs];
  };
  struct Preamp {
    int32_t pad = 0, trim = 0;
  };

  int32_t boost[kSwitchInputs] = {};
  int32_t inputLevel[kSwitchInputs] = {};
  Bus buses[kMixerBuses];
  int32_t model = 0;
  Preamp preamps[kPreampInputs];

  // Bytes of a body besides its four names and their NULs.
  static constexpr uint32_t kFixedSize = 1428;

  void Write(CStream& stream) const;

  // Reads the switches and buses; false when the stream ends inside them.
  // A name is read to its NUL and keeps its first 255 characters.
  bool ReadMixer(CStream& stream);
  // Reads the model word and the preamp block; false when the stream ends
  // inside them.
  bool ReadPreamps(CStream& stream);
};
