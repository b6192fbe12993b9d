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

#include "DriverProtocol.h"
#include "zelq/device.h"
#include "zelqbus/client_registry.h"

namespace zelqbus {

// The payload of a record as every session receives it: the callback's
// descriptor, then the record's data (sizeof(DriverRecord::payload) bytes).
void EncodeRecordPayload(const BusRecord& record, uint8_t* payload);

class SessionRing;

// Takes records to the sessions' rings after the change that made them, on
// a thread of its own: the engine's lock covers only the hand-over of the
// change, and one change told to many sessions costs its maker nothing per
// session.
class RecordCourier : public RecordOutbox {
 public:
  RecordCourier();
  ~RecordCourier() override;  // delivers what is queued, then stops
  RecordCourier(const RecordCourier&) = delete;
  RecordCourier& operator=(const RecordCourier&) = delete;

  // Fanned out to the recipients' rings once Wake is called.
  void Send(std::shared_ptr<const Recipients> to, const BusRecord& record, uint64_t except) override;
  // The ring has records queued; it is flushed once Wake is called.
  void Post(std::shared_ptr<SessionRing> ring);
  // Sets off what was sent and posted: once per change, after the engine's
  // lock. Inline, as most changes (the audio periods) posted nothing.
  void Wake() {
    if (queued_.load(std::memory_order_relaxed)) WakeQueued();
  }

 private:
  struct Change {
    std::shared_ptr<const Recipients> to;
    BusRecord record;
    uint64_t except;
  };
  void Run();
  void WakeQueued();

  std::mutex lock_;
  std::condition_variable posted_;
  std::vector<Change> changes_;
  std::vector<std::shared_ptr<SessionRing>> rings_;
  // Whether rings_ or changes_ hold any: a change that posted nothing (an audio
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

  // Writes the rings' queued records and write indices, in one transfer for
  // the rings of one process, then sets each ring's event once. Records a
  // ring has no room for are dropped; so are all of a ring whose block
  // cannot be reached.
  static void FlushTogether(const std::vector<std::shared_ptr<SessionRing>>& rings);
  // The session ended: nothing more reaches its block, and a flush in
  // progress is waited for.
  void Close();

  uint64_t Block() const { return block_; }
  // Records that could not be written.
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  // A flush under way: the ring held, its records as they are written.
  struct Batch {
    SessionRing* ring = nullptr;
    std::unique_lock<std::mutex> hold;  // flushLock_
    std::vector<DriverRecord> entries;
    uint32_t next = 0;  // the write index once they are written
  };
  // False when there is nothing to write (hold then let go).
  bool Prepare(Batch* batch);
  void AddSpans(const Batch& batch, std::vector<zelq::DeviceCaller::Span>* spans) const;
  void Finish(const Batch& batch, bool written);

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
  uint32_t knownRead_ = 0;                               // the reader is at least this far
  std::unique_ptr<zelq::DeviceCaller::KeptEvent> kept_;  // the event, taken at the first flush
  bool keptTried_ = false;
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace zelqbus
