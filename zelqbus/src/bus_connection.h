// One open handle of the bus device and the sessions started on it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "zelq/device.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/session_ring.h"

namespace zelqbus {

class BusConnection : public zelq::DeviceConnection {
 public:
  BusConnection(std::shared_ptr<BusEngine> engine, std::shared_ptr<zelq::DeviceCaller> caller);
  ~BusConnection() override;

  uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned) override {
    return engine_->Control(*this, code, in, inSize, out, outSize, returned);
  }
  // The records a request made set off once its answer is on its way.
  void Answered() override { engine_->courier_.Wake(); }

  zelq::DeviceCaller& Caller() { return *caller_; }
  const std::shared_ptr<zelq::DeviceCaller>& SharedCaller() { return caller_; }
  // The calling program's name, shown as the owner of what it controls.
  const std::string& Name() const { return name_; }

  struct SessionEntry {
    uint64_t cookie = 0;
    std::shared_ptr<RecordSink> sink;   // the ring of a user session, the routine of a kernel one
    std::shared_ptr<SessionRing> ring;  // of a user session
  };
  // Sessions by the address of their block; touched under the engine's lock.
  std::map<uint64_t, SessionEntry> sessions;
  uint64_t owner = 0;  // of its user sessions and their clients; 0 until the first

  // The cookie of the session of a block, 0 when none was started on it.
  uint64_t CookieOf(uint64_t block) const;

 private:
  std::shared_ptr<BusEngine> engine_;
  std::shared_ptr<zelq::DeviceCaller> caller_;
  std::string name_;
};

}  // namespace zelqbus
