/*
 * Delivers records to sessions by writing them into a ring in each session's memory and then
 * setting its event. Send and Post only queue work for the courier's thread, and WakeQueued wakes
 * it. That thread hands each change to its recipients, whose rings queue the record and post
 * themselves, and then flushes the posted rings together with one transfer per process. Within a
 * ring, queueLock_ guards the pending records and flushLock_ the write to the session. Where both
 * are needed, flushLock_ is taken first.
 */
#include "zelqbus/session_ring.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "DriverProtocol.h"
#include "RecordDispatch.h"
#include "zelqbus/caller_memory.h"

#if defined(__SANITIZE_THREAD__)
#define ZELQBUS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELQBUS_TSAN 1
#endif
#endif
#ifdef ZELQBUS_TSAN
extern "C" void __tsan_release(void* address);
#endif

namespace zelqbus {

namespace {

constexpr uint64_t kRingOffset = offsetof(SessionBlock, ring);
constexpr uint64_t kWriteIndexOffset = offsetof(SessionBlock, writeIndex);
constexpr uint64_t kReadIndexOffset = offsetof(SessionBlock, readIndex);
constexpr size_t kDataOffset = kPayloadDataOffset;

#pragma pack(push, 1)
struct NotifyData {
  uint32_t flags;
  uint32_t second;
  uint32_t third;
};
// 8 + 4 + 4 + 16 bytes make up the 32 asserted below; the encoder zeroes the struct first, so
// unused goes out as zeros.
struct PositionBytes {
  uint64_t position;
  uint32_t state;
  uint32_t frames;
  uint8_t unused[16];
};
#pragma pack(pop)
static_assert(sizeof(PositionBytes) == 32);
static_assert(kDataOffset + sizeof(PositionBytes) <= sizeof(DriverRecord::payload));

// The caller's memory is written by a system call, which the thread sanitizer
// does not see; publishing the write index is the release the session's
// acquiring load pairs with.
void Published(zelq::DeviceCaller& caller, uint64_t address) {
#ifdef ZELQBUS_TSAN
  // The address means something to this process's sanitizer only when the session lives in the
  // same process.
  if (caller.ProcessId() == static_cast<uint32_t>(getpid())) __tsan_release(reinterpret_cast<void*>(address));
#else
  (void)caller;
  (void)address;
#endif
}

}  // namespace

// Lays out the callback descriptor at the front and the data at kDataOffset. A position fills 32
// bytes there, any other type three words, 12 bytes; the rest of the payload is left as the caller
// had it.
void EncodeRecordPayload(const BusRecord& r, uint8_t* payload) {
  CallbackDescriptor d{r.callback.function, r.callback.context, r.callback.context2};
  std::memcpy(payload, &d, sizeof d);
  if (r.type == kRecordPosition) {
    PositionBytes p{};
    p.position = r.position.position;
    p.state = r.position.state;
    p.frames = r.position.frames;
    std::memcpy(payload + kDataOffset, &p, sizeof p);
  } else {
    NotifyData n{r.words[0], r.words[1], r.words[2]};
    std::memcpy(payload + kDataOffset, &n, sizeof n);
  }
}

// The thread starts inside the initializer, so the members Run uses have to be declared before
// thread_.
RecordCourier::RecordCourier() : thread_([this] { Run(); }) {}

// Sets the flag under the lock so that the courier cannot miss it between testing its condition
// and going to sleep. Run returns only once both queues are empty, so work already queued is still
// carried out before the join ends.
RecordCourier::~RecordCourier() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

// Queues the change without waking the courier, so several changes can share one wakeup;
// WakeQueued has to follow. The recipient whose cookie equals except is passed over.
void RecordCourier::Send(std::shared_ptr<const Recipients> to, const BusRecord& record, uint64_t except) {
  std::lock_guard<std::mutex> g(lock_);
  changes_.push_back({std::move(to), record, except});
  queued_.store(true, std::memory_order_relaxed);
}

void RecordCourier::Post(std::shared_ptr<SessionRing> ring) {
  std::lock_guard<std::mutex> g(lock_);
  rings_.push_back(std::move(ring));
  queued_.store(true, std::memory_order_relaxed);
}

// The thread that posted reads its own store here, unless the courier
// already took the rings.
void RecordCourier::WakeQueued() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // An empty pair of queues means the courier has already taken the work and needs no wakeup.
    if (rings_.empty() && changes_.empty()) return;
  }
  posted_.notify_one();
}

void RecordCourier::Run() {
  std::vector<Change> changes;
  std::vector<std::shared_ptr<SessionRing>> rings;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      posted_.wait(g, [&] { return stopping_ || !rings_.empty() || !changes_.empty(); });
      // Reached with nothing queued only when stopping_ is set, as the wait lets no other empty
      // state through.
      if (rings_.empty() && changes_.empty()) return;
      changes.swap(changes_);
    }
    // In the order the changes were made; each ring posts itself once.
    for (const Change& c : changes) {
      // Delivered without holding lock_, because a ring's Deliver calls Post, which takes that
      // lock.
      BusRecord r = c.record;
      for (const Recipient& to : *c.to) {
        if (to.cookie == c.except) continue;
        r.callback = to.callback;
        to.sink->Deliver(r);
      }
    }
    changes.clear();
    {
      std::lock_guard<std::mutex> g(lock_);
      // Taken only after the deliveries above, so rings posted by these changes are flushed in the
      // same pass.
      rings.swap(rings_);
      // Clearing the flag loses nothing: a change sent since the swap is still in changes_, and
      // the next wait sees it and does not sleep.
      queued_.store(false, std::memory_order_relaxed);
    }
    SessionRing::FlushTogether(rings);
    rings.clear();
  }
}

SessionRing::SessionRing(std::shared_ptr<zelq::DeviceCaller> caller, uint64_t block, uint64_t event,
                         RecordCourier& courier)
    : caller_(std::move(caller)), block_(block), event_(event), courier_(courier) {}

// Queues the record and posts the ring to the courier only if it is not posted already; Prepare
// resets posted_ when it takes the queue. Returns false once the ring is closed.
bool SessionRing::Deliver(const BusRecord& record) {
  std::lock_guard<std::mutex> g(queueLock_);
  if (closed_) return false;
  queue_.push_back(record);
  if (!posted_) {
    posted_ = true;
    courier_.Post(shared_from_this());
  }
  return true;
}

void SessionRing::Close() {
  // A batch holds this lock until its transfer is over, so Close waits for a flush under way, and
  // nothing is written to the session after it returns.
  std::lock_guard<std::mutex> f(flushLock_);
  std::lock_guard<std::mutex> g(queueLock_);
  closed_ = true;
  queue_.clear();
}

// Takes the queued records and turns as many as fit into a batch, which keeps flushLock_ held
// until the batch is destroyed or reset. Returns false when there is nothing to write; the caller
// must then reset the batch to release the lock.
bool SessionRing::Prepare(Batch* batch) {
  batch->hold = std::unique_lock<std::mutex>(flushLock_);
  std::vector<BusRecord> records;
  {
    std::lock_guard<std::mutex> g(queueLock_);
    records.swap(queue_);
    posted_ = false;
    if (closed_) return false;
  }
  if (records.empty()) return false;
  // One slot stays empty so that a full ring differs from an empty one. With 8 slots, read index 2
  // and write index 5, room is (2 + 8 - 5 - 1) % 8 = 4.
  auto room = [&] { return (knownRead_ + kRingRecords - write_ - 1) % kRingRecords; };
  if (records.size() > room()) {
    // The reader has moved on since it was last looked at, if at all.
    uint32_t read = 0;
    // The index comes from the session's memory, so a failed read or a value outside the ring
    // drops the whole batch and counts it.
    if (!caller_->ReadMemory(block_ + kReadIndexOffset, &read, sizeof read) || read >= kRingRecords) {
      dropped_ += records.size();
      return false;
    }
    knownRead_ = read;
  }
  size_t fits = std::min<size_t>(records.size(), room());
  // The oldest records go in first; the newest ones that do not fit are dropped and counted.
  dropped_ += records.size() - fits;
  if (fits == 0) return false;

  batch->ring = this;
  batch->entries.resize(fits);
  for (size_t i = 0; i < fits; ++i) {
    // Payload bytes the encoder does not fill reach the session as zeros.
    std::memset(&batch->entries[i], 0, sizeof batch->entries[i]);
    batch->entries[i].block = block_;
    batch->entries[i].type = records[i].type;
    EncodeRecordPayload(records[i], batch->entries[i].payload);
  }
  // write_ itself moves only in Finish, once the transfer has succeeded.
  batch->next = static_cast<uint32_t>((write_ + fits) % kRingRecords);
  return true;
}

void SessionRing::AddSpans(const Batch& batch, std::vector<zelq::DeviceCaller::Span>* spans) const {
  // The entries up to the ring's end, those wrapping to its start, then the
  // index that publishes them.
  size_t fits = batch.entries.size();
  // With 8 slots, write_ at 6 and 4 entries, two go to slots 6 and 7 and two to slots 0 and 1, and
  // the index becomes 2. Without a wrap the second span has length zero.
  size_t first = std::min<size_t>(fits, kRingRecords - write_);
  spans->push_back({block_ + kRingOffset + uint64_t{write_} * sizeof(DriverRecord), batch.entries.data(),
                    first * sizeof(DriverRecord)});
  spans->push_back({block_ + kRingOffset, batch.entries.data() + first, (fits - first) * sizeof(DriverRecord)});
  spans->push_back({block_ + kWriteIndexOffset, &batch.next, sizeof batch.next});
}

void SessionRing::Finish(const Batch& batch, bool written) {
  // write_ stays put after a failure, so the next batch uses the same slots again.
  if (!written) {
    dropped_ += batch.entries.size();
    return;
  }
  Published(*caller_, block_ + kWriteIndexOffset);
  write_ = batch.next;
  // The event is looked up once, after the first successful write; if that gives nothing, later
  // flushes do not try again.
  if (!keptTried_) {
    kept_ = caller_->KeepEvent(event_);
    keptTried_ = true;
  }
  if (kept_) kept_->Set();
}

// A ring may appear only once in the list, since a second Prepare would wait for the flushLock_
// its first batch holds.
void SessionRing::FlushTogether(const std::vector<std::shared_ptr<SessionRing>>& rings) {
  std::vector<Batch> batches(rings.size());
  size_t taken = 0;
  for (const auto& ring : rings) {
    if (ring->Prepare(&batches[taken]))
      ++taken;
    else
      batches[taken] = Batch{};
  }
  batches.resize(taken);
  auto callerOf = [](const Batch& b) { return b.ring->caller_.get(); };
  // Brings the rings of one process next to each other. The sort has to come before AddSpans,
  // because the spans point at each batch's next field and sorting moves the batches.
  std::sort(batches.begin(), batches.end(),
            [&](const Batch& a, const Batch& b) { return std::less<>()(callerOf(a), callerOf(b)); });
  std::vector<zelq::DeviceCaller::Span> spans;
  for (size_t from = 0; from < batches.size();) {
    size_t to = from;
    zelq::DeviceCaller* caller = callerOf(batches[from]);
    spans.clear();
    for (; to < batches.size() && callerOf(batches[to]) == caller; ++to)
      batches[to].ring->AddSpans(batches[to], &spans);
    // One transfer for a process's rings; should it fail, each ring on its
    // own, so that one bad block costs no other session its records.
    bool together = caller->WriteMemoryList(spans.data(), spans.size());
    for (size_t i = from; i < to; ++i) {
      bool written = together;
      if (!together) {
        spans.clear();
        batches[i].ring->AddSpans(batches[i], &spans);
        written = caller->WriteMemoryList(spans.data(), spans.size());
      }
      batches[i].ring->Finish(batches[i], written);
    }
    from = to;
  }
}

}  // namespace zelqbus
