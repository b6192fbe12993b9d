// The wave door run/wave.sock: zelqwave's way to the wave devices (`list`,
// `play`, `record`, read by ParseWaveRequest). One pin per connection: the
// port's intersection with the client's format, then the pin; a refusal
// names what the device takes. A stream's connection waits on its peer and
// on the periods, never on a timer.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver_host.h"
#include "zelqbus/door_server.h"
#include "zelqbus/door_wake.h"
#include "zelqbusd/wave_request.h"

namespace zelq::pc {
class Pin;
}

namespace zelqbus {

class WaveDoor {
 public:
  explicit WaveDoor(DriverHost& devices);
  // Ends every stream and stops listening.
  ~WaveDoor();
  WaveDoor(const WaveDoor&) = delete;
  WaveDoor& operator=(const WaveDoor&) = delete;

  bool Start(std::string* error);
  // Under the driver host's lock, before the wave devices go or stop.
  void EndStreams(const std::string& why);
  // After periods ran: the streams' pins took bytes or have some.
  void PeriodsRan();

 private:
  // An open pin and who ends it: its connection's thread, or the host when
  // the pin's device goes (`ended` then says why).
  struct Stream {
    std::mutex lock;
    std::unique_ptr<zelq::pc::Pin> pin;
    std::string ended;
    DoorWake wake;
  };

  void Serve(int fd, const std::string& line);
  bool Find(const std::string& wanted, bool capture, DriverHost::WaveDevice* device, bool* other);
  std::string OpenStream(PDEVICE_OBJECT adapter, const DriverHost::WaveDevice& device, const WaveRequest& request,
                         const std::shared_ptr<Stream>& stream);
  void Play(int fd, Stream& stream, size_t secondBytes);
  void Capture(int fd, Stream& stream, uint64_t bytes, size_t limit);
  bool Stopping() { return door_.Stopping(); }

  DriverHost& devices_;
  std::mutex streamsLock_;
  std::vector<std::shared_ptr<Stream>> streams_;
  DoorServer door_;  // last: its threads use the rest
};

}  // namespace zelqbus
