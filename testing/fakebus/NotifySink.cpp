/*
 * Builds a descriptor and payload that lead a notify record back to one sink, then stores each
 * delivered record under a mutex and wakes the tests waiting for it.
 */
#include "NotifySink.h"

#include <cstring>

#include "RecordDispatch.h"

CallbackDescriptor NotifySink::Descriptor() {
  // The context is a bare pointer, so the sink must outlive every record sent with it.
  return CallbackDescriptor{CallbackAddress(&NotifySink::Notify), reinterpret_cast<uintptr_t>(this), 0};
}

std::vector<uint8_t> NotifySink::Payload(uint32_t flags, uint32_t word2, uint32_t word3) {
  std::vector<uint8_t> payload(sizeof(DriverRecord::payload), 0);
  CallbackDescriptor descriptor = Descriptor();
  uint32_t words[3] = {flags, word2, word3};
  std::memcpy(payload.data(), &descriptor, sizeof descriptor);
  std::memcpy(payload.data() + kPayloadDataOffset, words, sizeof words);
  return payload;
}

void NotifySink::OnRecord(std::function<void(const Words&)> action) {
  std::lock_guard<std::mutex> g(lock_);
  action_ = std::move(action);
}

std::vector<NotifySink::Words> NotifySink::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

bool NotifySink::AwaitCount(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, limit, [&] { return received_.size() >= count; });
}

uint32_t NotifySink::Notify(void* context, uint32_t flags, uint32_t word2, uint32_t word3) {
  auto* sink = static_cast<NotifySink*>(context);
  Words words{flags, word2, word3};
  std::function<void(const Words&)> action;
  {
    std::lock_guard<std::mutex> g(sink->lock_);
    action = sink->action_;
  }
  // The action runs unlocked, so it may call Received or OnRecord, and before the record is
  // stored, so once AwaitCount succeeds the actions of the counted records have finished.
  if (action) action(words);
  std::lock_guard<std::mutex> g(sink->lock_);
  sink->received_.push_back(words);
  sink->changed_.notify_all();
  return 0;
}
