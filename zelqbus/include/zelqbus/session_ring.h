// Delivery of records into a user-mode session: the ring of its shared
// block and its event. The driver owns the write index; a full ring refuses
// the record rather than overwrite one the worker has not read. Records of
// one session arrive in the order they were made.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zelq/device.h"
#include "zelqbus/client_registry.h"

namespace zelqbus {

// The payload of a record as every session receives it: the callback's
// descriptor, then the record's data (sizeof(DriverRecord::payload) bytes).
void EncodeRecordPayload(const BusRecord& record, uint8_t* payload);

class SessionRing;

// Takes records to the sessions' rings after the change that made them, on
// a thread of its own: the engine's lock covers only the queueing, and one
// change told to many sessions costs its maker nothing per session.
class RecordCourier {
 public:
  RecordCourier();
  ~RecordCourier();  // delivers what is queued, then stops
  RecordCourier(const RecordCourier&) = delete;
  RecordCourier& operator=(const RecordCourier&) = delete;

  // The ring has records queued; it is flushed once Wake is called.
  void Post(std::shared_ptr<SessionRing> ring);
  // Sets off what was posted: once per change, after the engine's lock.
  void Wake();

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable posted_;
  std::vector<std::shared_ptr<SessionRing>> rings_;
  // Whether rings_ holds any: a change that posted nothing (an audio
  // period) wakes nobody and takes no lock.
  std::atomic<bool> queued_{false};
  bool stopping_ = false;
  std::thread thread_;  // last: starts running in the constructor
};

class SessionRing : public RecordSink, public std::enable_shared_from_this<SessionRing> {
 public:
  // block: the session's SessionBlock in the caller's memory; event: the
  // handle the block carried when the session started.
  SessionRing(std::shared_ptr<zelq::DeviceCaller> caller, uint64_t block, uint64_t event, RecordCourier& courier);

  // Queues the record for the courier. False once the session has ended.
  bool Deliver(const BusRecord& record) override;

  // Writes the queued records and the write index in one transfer, then
  // sets the event once. Records the ring has no room for are dropped; so
  // are all when the block cannot be reached.
  void Flush();
  // The session ended: nothing more reaches its block, and a flush in
  // progress is waited for.
  void Close();

  uint64_t Block() const { return block_; }
  // Records that could not be written.
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  std::shared_ptr<zelq::DeviceCaller> caller_;
  const uint64_t block_;
  const uint64_t event_;
  RecordCourier& courier_;

  std::mutex queueLock_;  // the queue; under the engine's lock when queueing
  std::vector<BusRecord> queue_;
  bool posted_ = false;
  bool closed_ = false;

  std::mutex flushLock_;  // the ring's indices and the block itself
  uint32_t write_ = 0;
  uint32_t knownRead_ = 0;  // the reader is at least this far
  std::unique_ptr<zelq::DeviceCaller::KeptEvent> kept_;  // the event, taken at the first flush
  bool keptTried_ = false;
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace zelqbus
