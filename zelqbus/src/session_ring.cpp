#include "zelqbus/session_ring.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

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
  if (caller.ProcessId() == static_cast<uint32_t>(getpid())) __tsan_release(reinterpret_cast<void*>(address));
#else
  (void)caller;
  (void)address;
#endif
}

}  // namespace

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

RecordCourier::RecordCourier() : thread_([this] { Run(); }) {}

RecordCourier::~RecordCourier() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

void RecordCourier::Post(std::shared_ptr<SessionRing> ring) {
  std::lock_guard<std::mutex> g(lock_);
  rings_.push_back(std::move(ring));
  queued_.store(true, std::memory_order_relaxed);
}

// The thread that posted reads its own store here, unless the courier
// already took the rings.
void RecordCourier::Wake() {
  if (!queued_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (rings_.empty()) return;
  }
  posted_.notify_one();
}

void RecordCourier::Run() {
  std::vector<std::shared_ptr<SessionRing>> rings;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      posted_.wait(g, [&] { return stopping_ || !rings_.empty(); });
      if (rings_.empty()) return;
      rings.swap(rings_);
      queued_.store(false, std::memory_order_relaxed);
    }
    for (auto& ring : rings) ring->Flush();
    rings.clear();
  }
}

SessionRing::SessionRing(std::shared_ptr<zelq::DeviceCaller> caller, uint64_t block, uint64_t event,
                         RecordCourier& courier)
    : caller_(std::move(caller)), block_(block), event_(event), courier_(courier) {}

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
  std::lock_guard<std::mutex> f(flushLock_);
  std::lock_guard<std::mutex> g(queueLock_);
  closed_ = true;
  queue_.clear();
}

void SessionRing::Flush() {
  std::lock_guard<std::mutex> f(flushLock_);
  std::vector<BusRecord> records;
  {
    std::lock_guard<std::mutex> g(queueLock_);
    records.swap(queue_);
    posted_ = false;
    if (closed_) return;
  }
  if (records.empty()) return;
  auto room = [&] { return (knownRead_ + kRingRecords - write_ - 1) % kRingRecords; };
  if (records.size() > room()) {
    // The reader has moved on since it was last looked at, if at all.
    uint32_t read = 0;
    if (!caller_->ReadMemory(block_ + kReadIndexOffset, &read, sizeof read) || read >= kRingRecords) {
      dropped_ += records.size();
      return;
    }
    knownRead_ = read;
  }
  size_t fits = std::min<size_t>(records.size(), room());
  dropped_ += records.size() - fits;
  if (fits == 0) return;

  std::vector<DriverRecord> entries(fits);
  for (size_t i = 0; i < fits; ++i) {
    std::memset(&entries[i], 0, sizeof entries[i]);
    entries[i].block = block_;
    entries[i].type = records[i].type;
    EncodeRecordPayload(records[i], entries[i].payload);
  }
  // The entries up to the ring's end, those wrapping to its start, then the
  // index that publishes them.
  size_t first = std::min<size_t>(fits, kRingRecords - write_);
  uint32_t next = static_cast<uint32_t>((write_ + fits) % kRingRecords);
  zelq::DeviceCaller::Span spans[3] = {
      {block_ + kRingOffset + uint64_t{write_} * sizeof(DriverRecord), entries.data(), first * sizeof(DriverRecord)},
      {block_ + kRingOffset, entries.data() + first, (fits - first) * sizeof(DriverRecord)},
      {block_ + kWriteIndexOffset, &next, sizeof next},
  };
  if (!caller_->WriteMemoryList(spans, 3)) {
    dropped_ += fits;
    return;
  }
  Published(*caller_, block_ + kWriteIndexOffset);
  write_ = next;
  if (!keptTried_) {
    kept_ = caller_->KeepEvent(event_);
    keptTried_ = true;
  }
  if (kept_) kept_->Set();
}

}  // namespace zelqbus
