#include "zelqbus/session_ring.h"

#include <unistd.h>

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

SessionRing::SessionRing(std::shared_ptr<zelq::DeviceCaller> caller, uint64_t block, uint64_t event)
    : caller_(std::move(caller)), block_(block), event_(event) {}

bool SessionRing::Deliver(const BusRecord& record) {
  CallerMemory memory(*caller_);
  uint32_t read = 0;
  if (!memory.Read(block_ + kReadIndexOffset, &read) || read >= kRingRecords) return false;
  uint32_t next = (write_ + 1) % kRingRecords;
  if (next == read) return false;
  DriverRecord entry;
  std::memset(&entry, 0, sizeof entry);
  entry.block = block_;
  entry.type = record.type;
  EncodeRecordPayload(record, entry.payload);
  if (!memory.Write(block_ + kRingOffset + uint64_t{write_} * sizeof entry, entry)) return false;
  if (!memory.Write(block_ + kWriteIndexOffset, next)) return false;
  Published(*caller_, block_ + kWriteIndexOffset);
  write_ = next;
  return caller_->SignalEvent(event_);
}

}  // namespace zelqbus
