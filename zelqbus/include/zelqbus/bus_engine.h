// The stand-in bus driver as a device: it serves "ZelqFWA64" to every
// program, in this process (tests) or through zelqbusd (everyone else).
//
// Each open handle is a connection. On it a program starts its session
// (the shared block it allocated, with the event the driver sets after each
// ring record), asks the session's cookie, and sends commands; every
// command's argument block is decoded through the protocol's command table
// and handled on the simulated machine. A connection that closes takes its
// sessions and their clients along.
//
// Thread-safe: requests of many connections, the front panel and the clock
// take one lock in turn, and only while the machine changes: the callers'
// memory is read before and written after, and records reach the sessions'
// rings after the change, in order per session, through the courier, which
// a request sets off once it is answered.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "zelq/device.h"
#include "zelqbus/client_registry.h"
#include "zelqbus/session_ring.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {

class BusConnection;

class BusEngine : public zelq::DeviceProvider, public std::enable_shared_from_this<BusEngine> {
 public:
  // Null with a reason when the configuration does not describe a machine.
  static std::shared_ptr<BusEngine> Create(const SimConfig& config, std::string* error);

  // Serves the bus device in this process until Uninstall.
  void Install();
  void Uninstall();

  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t* error) override;
  // A command's argument block and the status record it opens with travel
  // with the command.
  zelq::CarryPlan Carried() const override;

  // Runs fn(SimMachine&) under the lock and answers what it answers: the
  // front panel's and the tests' way to the hardware.
  template <class Fn>
  auto With(Fn&& fn) {
    struct Records {
      BusEngine* engine;
      ~Records() { engine->courier_.Wake(); }
    } records{this};
    std::lock_guard<std::mutex> g(lock_);
    // Most calls neither follow real time nor have ticks to want: the checks
    // stay here, without a call each.
    if (realTime_) CatchUp();
    struct After {
      BusEngine* engine;
      ~After() {
        if (engine->ticksWanted_) engine->AfterChange();
      }
    } after{this};
    return fn(*machine_);
  }

  // Moves the sample clock on.
  void Advance(uint64_t microseconds);

  // From now on the sample clock keeps up with real time: it is brought to
  // the present before every request, so nothing needs to move it while
  // nobody asks, unless NeedsTicks.
  void FollowRealTime();
  // Brings a clock that follows real time to the present.
  void Tick();
  // Whether something runs on the clock that must be told as it moves
  // (timecode positions, audio periods). Once false, `wake` is called
  // (under the lock) when a change makes it true, and once when the
  // interfaces change.
  bool NeedsTicks();
  void SetTicksWanted(std::function<void()> wake);

  size_t Connections() const;

 private:
  friend class BusConnection;
  friend class KernelPort;
  explicit BusEngine(std::unique_ptr<SimMachine> machine) : machine_(std::move(machine)) {
    machine_->Clients().SetOutbox(&courier_);
  }

  uint32_t Control(BusConnection& connection, uint32_t code, uint64_t in, uint32_t inSize, uint64_t out,
                   uint32_t outSize, uint32_t* returned);
  void CatchUp();         // under the lock
  void AfterChange();     // under the lock
  bool MustTick() const;  // under the lock
  void Closed(BusConnection& connection);

  // The answer of each control request, under the lock; false when the
  // request cannot be answered at all (*error set).
  bool StartSession(BusConnection& connection, uint64_t block, uint64_t mark, uint32_t* answer);
  void EndSession(BusConnection& connection, uint64_t block);
  // A session of the kernel entry (mark 0xCCCC): records go to the sink.
  bool StartKernelSession(BusConnection& connection, uint64_t block, uint64_t mark, std::unique_ptr<RecordSink> sink,
                          uint32_t* answer);
  bool QuerySession(BusConnection& connection, uint64_t block, uint64_t buffer, uint32_t* error);
  // Takes the lock itself, around the handler only.
  bool CallApi(BusConnection& connection, uint64_t block, uint32_t opcode, uint64_t argument, uint32_t* answer,
               uint32_t* error);

  RecordCourier courier_;
  mutable std::mutex lock_;
  std::unique_ptr<SimMachine> machine_;
  std::set<BusConnection*> connections_;
  uint64_t ownersMade_ = 0;  // owners of sessions: one per connection, one per kernel session
  bool realTime_ = false;
  bool ticking_ = false;
  uint64_t deviceChangesSeen_ = 0;
  std::function<void()> ticksWanted_;
  std::chrono::steady_clock::time_point clockAt_;  // where real time was when the clock last moved
};

}  // namespace zelqbus
