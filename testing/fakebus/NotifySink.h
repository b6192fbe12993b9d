// A client notification callback for tests: collects what the session
// delivers on its worker thread and lets the test await it.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "DriverProtocol.h"

class NotifySink {
 public:
  using Words = std::array<uint32_t, 3>;  // flags, second and third word

  // The descriptor that routes RecordNotify records here.
  CallbackDescriptor Descriptor();
  // A RecordNotify payload for this sink.
  std::vector<uint8_t> Payload(uint32_t flags, uint32_t word2 = 0, uint32_t word3 = 0);

  // Runs on the worker for each record, before it is counted.
  void OnRecord(std::function<void(const Words&)> action);
  std::vector<Words> Received() const;
  // Waits until at least count records arrived; false after the limit, which
  // only guards against a hang (a loaded machine may be many times slower).
  bool AwaitCount(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

 private:
  static uint32_t Notify(void* context, uint32_t flags, uint32_t word2, uint32_t word3);

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::function<void(const Words&)> action_;
  std::vector<Words> received_;
};
