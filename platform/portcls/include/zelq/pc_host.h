// What the host of the port-class stand-in does as the system's audio
// stack: finds the subdevices an adapter registered, asks a pin for a
// format, opens pins and runs their streams, moves the client's audio, and
// tells miniports of power changes.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portcls.h"

namespace zelq::pc {

// The names registered on the adapter's functional device, in order.
std::vector<std::u16string> Subdevices(PDEVICE_OBJECT functionalDevice);
// The filter descriptor of a subdevice; null when there is none.
const PCFILTER_DESCRIPTOR* Description(PDEVICE_OBJECT functionalDevice, const std::u16string& subdevice);
// The miniport's answer for the client's range against each of the pin's
// ranges: the size probe first, then the answer. STATUS_NO_MATCH when none.
NTSTATUS Intersect(PDEVICE_OBJECT functionalDevice, const std::u16string& subdevice, ULONG pin,
                   const KSDATARANGE* clientRange, std::vector<uint8_t>* answer);
// Every miniport of the device is told (IPowerNotify).
void SetPowerState(PDEVICE_OBJECT functionalDevice, DEVICE_POWER_STATE state);

// An open pin: the miniport's stream behind the port. Render: what the
// client writes fills the cyclic buffer at RUN and behind each position the
// stream reports; capture: what the stream has written up to its position
// is handed to the client. States change one step at a time.
class Pin {
 public:
  // Refuses a pin that does not stream, a format outside the pin's ranges
  // (STATUS_NO_MATCH) and a pin already open as often as it may be.
  static NTSTATUS Open(PDEVICE_OBJECT functionalDevice, const std::u16string& subdevice, ULONG pin,
                       const KSDATAFORMAT* format, std::unique_ptr<Pin>* opened);
  // Steps down to STOP and releases the stream.
  ~Pin();

  // Steps from the current state to the one asked, one state at a time.
  NTSTATUS SetState(KSSTATE state);
  KSSTATE State() const { return state_; }
  bool Capture() const { return capture_; }
  ULONG BufferBytes() const { return bufferBytes_; }
  ULONG FramingBytes() const { return framing_; }
  // The stream's format call, as the system makes it on a running pin.
  NTSTATUS SetFormat(const KSDATAFORMAT* format);

  // Render: bytes the client hands over; capture: bytes it takes.
  void Write(const void* data, size_t bytes);
  size_t Read(void* data, size_t bytes);
  // Render bytes still waiting; capture bytes ready.
  size_t Pending() const;
  // Render bytes the stream wanted when the client had none (silence went).
  uint64_t Underrun() const;
  // Bytes the pin holds for the client, taken or not yet.
  size_t Held() const;
  // Periods the port serviced.
  uint64_t Serviced() const;

  // The port's service: called after the stream notified.
  void Service();

 private:
  Pin() = default;
  void Fill(ULONG from, ULONG to);
  void Forget();

  class Sink;
  PDEVICE_OBJECT device_ = nullptr;
  PUNKNOWN port_ = nullptr;
  ULONG pinId_ = 0;
  bool taken_ = false;  // counted as an open instance of the pin
  bool capture_ = false;
  PMINIPORTWAVECYCLICSTREAM stream_ = nullptr;
  PDMACHANNEL dma_ = nullptr;
  PSERVICEGROUP group_ = nullptr;
  Sink* sink_ = nullptr;
  KSSTATE state_ = KSSTATE_STOP;
  ULONG bufferBytes_ = 0;
  ULONG framing_ = 0;
  ULONG last_ = 0;  // position the port has moved data up to

  mutable std::mutex lock_;  // the client's side against the service
  std::vector<uint8_t> queue_;
  size_t queueHead_ = 0;
  uint64_t underrun_ = 0;
  uint64_t serviced_ = 0;
};

}  // namespace zelq::pc
