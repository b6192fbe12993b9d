// The timecode reader. A timecode signal arrives at the chosen source port
// (the front panel plays one); while it runs the reader is locked and its
// position advances with the sample clock. When the signal stops the reader
// freewheels: on for the address freewheel time, then on clock alone until
// the clock freewheel time has passed since the stop.
#pragma once
#include <cstdint>

namespace zelqbus {

enum ReaderState : uint32_t {
  kReaderIdle = 0,            // no source port chosen
  kReaderLocked = 1,          // address and clock
  kReaderSearching = 2,       // a port, but no signal
  kReaderFreewheel = 3,       // signal lost, address and clock carried on
  kReaderClockFreewheel = 4,  // signal lost, clock carried on
  kReaderClockOnly = 5,       // a signal without address
};

inline constexpr uint32_t kFreewheelInfinite = 0xFFFFFFFF;

class TimecodeReader {
 public:
  // A signal starts at the sample position; withAddress false is clock only.
  void StartSignal(uint64_t position, bool withAddress);
  void StopSignal();

  void SetPortChosen(bool chosen);
  // Freewheel times in milliseconds; shortening them can end a freewheel.
  void SetFreewheel(uint32_t addressMs, uint32_t clockMs);
  uint32_t FreewheelAddress() const { return addressMs_; }
  uint32_t FreewheelClock() const { return clockMs_; }

  void Advance(uint64_t samples, uint32_t rate);

  uint32_t State() const;
  uint64_t Position() const { return position_; }
  // The position moves in this state.
  bool Moving() const;

 private:
  uint64_t FreewheelMs() const;

  bool chosen_ = false;
  bool signal_ = false;
  bool address_ = true;
  bool freewheeling_ = false;
  uint64_t position_ = 0;
  uint64_t freewheelSamples_ = 0;
  uint32_t rate_ = 48000;
  uint32_t addressMs_ = 1000;
  uint32_t clockMs_ = 5000;
};

}  // namespace zelqbus
