/*
 * Writes the console settings to a stream as 4-byte integers and terminated bus names, and reads
 * them back in the same order. ReadMixer must run before ReadPreamps, since each continues at the
 * stream's position and the model word opens the preamp part. Each fixed-size run is checked for
 * length before it is read.
 */
#include "ConsoleSettingsBody.h"

#include "CFString.h"
#include "CStream.h"

namespace {

constexpr uint32_t kSwitchBytes = 4 * 2 * kSwitchInputs;
constexpr uint32_t kBusBytes = 4 * (3 + 4 * kMixerInputs);  // after the name
constexpr uint32_t kPreampBytes = 4 * (1 + 2 * kPreampInputs);
// Ties the block sizes checked on reading to the declared total, which leaves out the
// variable-length names.
static_assert(kSwitchBytes + kMixerBuses * kBusBytes + kPreampBytes == ConsoleSettingsBody::kFixedSize);

// Whether the stream still holds n bytes; a short stream would read as zeros.
bool Holds(CStream& stream, uint32_t n) {
  // The position is compared first because the unsigned subtraction would wrap if it lay past the
  // end.
  uint32_t length = stream.GetLength(), position = stream.GetPosition();
  return position <= length && length - position >= n;
}

}  // namespace

void ConsoleSettingsBody::Write(CStream& stream) const {
  for (int i = 0; i < kSwitchInputs; ++i) {
    stream.WriteInt(boost[i]);
    stream.WriteInt(inputLevel[i]);
  }
  for (const Bus& bus : buses) {
    // Cut to what the name buffer in ReadMixer can hold with its terminator.
    stream.WriteCString(bus.name.substr(0, CFString::kMaxChars).c_str());
    stream.WriteInt(bus.word);
    stream.WriteInt(bus.mute);
    stream.WriteInt(bus.level);
    for (const Input& input : bus.inputs) {
      stream.WriteInt(input.solo);
      stream.WriteInt(input.mute);
      stream.WriteInt(input.fader);
      stream.WriteInt(input.pan);
    }
  }
  stream.WriteInt(model);
  for (const Preamp& preamp : preamps) {
    stream.WriteInt(preamp.pad);
    stream.WriteInt(preamp.trim);
  }
}

bool ConsoleSettingsBody::ReadMixer(CStream& stream) {
  if (!Holds(stream, kSwitchBytes)) return false;
  for (int i = 0; i < kSwitchInputs; ++i) {
    boost[i] = stream.ReadInt();
    inputLevel[i] = stream.ReadInt();
  }
  for (Bus& bus : buses) {
    char name[CFString::kMaxChars + 1];
    if (stream.ReadCString(name, sizeof name) == 0) return false;  // ended before the NUL
    bus.name = name;
    // Failing here leaves the switches and earlier buses already overwritten, so a false result
    // means a partly changed body.
    if (!Holds(stream, kBusBytes)) return false;
    bus.word = stream.ReadInt();
    bus.mute = stream.ReadInt();
    bus.level = stream.ReadInt();
    for (Input& input : bus.inputs) {
      input.solo = stream.ReadInt();
      input.mute = stream.ReadInt();
      input.fader = stream.ReadInt();
      input.pan = stream.ReadInt();
    }
  }
  return true;
}

bool ConsoleSettingsBody::ReadPreamps(CStream& stream) {
  if (!Holds(stream, kPreampBytes)) return false;
  model = stream.ReadInt();
  for (Preamp& preamp : preamps) {
    preamp.pad = stream.ReadInt();
    preamp.trim = stream.ReadInt();
  }
  return true;
}
