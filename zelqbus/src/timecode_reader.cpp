/*
 * Turns signal events and elapsed samples into a reader state and a position. After a signal
 * stops, the state is worked out from the time freewheeled, so Advance must be called for it to
 * run out.
 */
#include "zelqbus/timecode_reader.h"

namespace zelqbus {

void TimecodeReader::StartSignal(uint64_t position, bool withAddress) {
  signal_ = true;
  address_ = withAddress;
  freewheeling_ = false;
  if (withAddress) position_ = position;
}

void TimecodeReader::StopSignal() {
  if (!signal_) return;
  signal_ = false;
  freewheeling_ = chosen_;
  freewheelSamples_ = 0;
}

void TimecodeReader::SetPortChosen(bool chosen) {
  chosen_ = chosen;
  if (!chosen) freewheeling_ = false;
}

void TimecodeReader::SetFreewheel(uint32_t addressMs, uint32_t clockMs) {
  addressMs_ = addressMs;
  clockMs_ = clockMs;
}

uint64_t TimecodeReader::FreewheelMs() const { return rate_ ? freewheelSamples_ * 1000 / rate_ : 0; }

uint32_t TimecodeReader::State() const {
  if (!chosen_) return kReaderIdle;
  if (signal_) return address_ ? kReaderLocked : kReaderClockOnly;
  if (!freewheeling_) return kReaderSearching;
  uint64_t ms = FreewheelMs();
  // Both times run from the loss of the signal. With 500 and 2000 ms, an address signal freewheels
  // below 500, its clock below 2000, then the reader searches.
  if (address_ && (addressMs_ == kFreewheelInfinite || ms < addressMs_)) return kReaderFreewheel;
  if (clockMs_ == kFreewheelInfinite || ms < clockMs_) return kReaderClockFreewheel;
  return kReaderSearching;
}

bool TimecodeReader::Moving() const {
  uint32_t s = State();
  return s == kReaderLocked || s == kReaderFreewheel || s == kReaderClockFreewheel;
}

void TimecodeReader::Advance(uint64_t samples, uint32_t rate) {
  rate_ = rate;
  if (Moving()) position_ += samples;
  if (freewheeling_) {
    freewheelSamples_ += samples;
    // Ends the freewheel for good, so longer times set later do not revive it.
    if (State() == kReaderSearching) freewheeling_ = false;
  }
}

}  // namespace zelqbus
