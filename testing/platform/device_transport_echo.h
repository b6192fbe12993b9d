// An echo device for the transport tests, served in the test or in a helper
// process, and the request codes its clients use.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win32/errors.h"
#include "zelq/device.h"

namespace zelq::testing {

// Only a guard against a hang (helper programs have no test main to share
// one with): a loaded machine may be many times slower than an idle one.
inline constexpr int kEchoHangGuardMs = 60000;

enum EchoCode : uint32_t {
  kEcho = 1,    // copies the input to the output
  kSignal = 2,  // input: the handle value of an event to signal
  kLater = 3,   // input: EchoLater; filled and signalled by FlushLater()
  kWhoAmI = 4,  // output: the caller's process id
  kStall = 5,   // answers only after Close()
  kFollow = 6,  // input: EchoFollow; output: EchoFollowed
};

#pragma pack(push, 1)
struct EchoLater {
  uint64_t buffer;  // gets "later <pid>"
  uint64_t event;
  uint32_t size;
};
// A block of 16 (kind 1) or 24 (kind 2) bytes that opens with the address
// of a word. The device's plan carries the block and the word, but nothing
// for kind 0. The device reads both, fills the block with 0xEE in the caller,
// then reads the block's second word again.
struct EchoFollow {
  uint64_t block;
  uint32_t kind;
};
struct EchoFollowed {
  uint64_t word;
  uint64_t again;  // 0xEE... when that read reached into the caller
};
#pragma pack(pop)
static_assert(sizeof(EchoLater) == 20 && sizeof(EchoFollow) == 12 && sizeof(EchoFollowed) == 16);

class EchoProvider : public DeviceProvider {
 public:
  std::unique_ptr<DeviceConnection> Open(std::shared_ptr<DeviceCaller> caller, uint32_t* error) override {
    std::lock_guard<std::mutex> g(lock_);
    if (refusal_) {
      *error = *refusal_;
      return nullptr;
    }
    callers_.push_back(caller);
    ++live_;
    changed_.notify_all();
    return std::make_unique<Connection>(this, std::move(caller));
  }

  CarryPlan Carried() const override {
    CarryPlan plan;
    plan.codes = {kFollow};
    CarryPlan::Step block;
    block.picked = true;
    block.keyAt = offsetof(EchoFollow, kind);
    CarryPlan::Step word;
    word.from = 1;
    word.size = sizeof(uint64_t);
    plan.steps = {block, word};
    plan.sizes = {0, 16, 24};
    return plan;
  }

  // Later Open calls fail with `error` (0: fail without saying why).
  void Refuse(uint32_t error) {
    std::lock_guard<std::mutex> g(lock_);
    refusal_ = error;
  }

  // Writes and signals every pending kLater, as a driver completes work on a
  // thread of its own. Returns how many were done.
  int FlushLater() {
    std::vector<std::pair<std::shared_ptr<DeviceCaller>, EchoLater>> pending;
    {
      std::lock_guard<std::mutex> g(lock_);
      pending.swap(later_);
    }
    int done = 0;
    for (auto& [caller, later] : pending) {
      std::string text = "later " + std::to_string(caller->ProcessId());
      if (later.size >= text.size() + 1 && caller->WriteMemory(later.buffer, text.c_str(), text.size() + 1) &&
          caller->SignalEvent(later.event)) {
        ++done;
      }
    }
    return done;
  }

  // Waits until `n` connections are open / have been destroyed in all.
  bool WaitForLive(int n, int timeoutMs = kEchoHangGuardMs) {
    return WaitFor([&] { return live_ == n; }, timeoutMs);
  }
  bool WaitForDestroyed(int n, int timeoutMs = kEchoHangGuardMs) {
    return WaitFor([&] { return destroyed_ == n; }, timeoutMs);
  }
  // Called when a kStall request begins.
  void OnStall(std::function<void()> announce) {
    std::lock_guard<std::mutex> g(lock_);
    onStall_ = std::move(announce);
  }

  // Waits for `n` pending kLater requests, or for Close().
  bool WaitForLater(size_t n, int timeoutMs = kEchoHangGuardMs) {
    return WaitFor([&] { return later_.size() >= n || closed_; }, timeoutMs) && !closed_;
  }
  // Ends kStall requests and WaitForLater.
  void Close() {
    std::lock_guard<std::mutex> g(lock_);
    closed_ = true;
    changed_.notify_all();
  }
  // Every caller that was given a connection.
  std::vector<std::shared_ptr<DeviceCaller>> callers() {
    std::lock_guard<std::mutex> g(lock_);
    return callers_;
  }

 private:
  class Connection : public DeviceConnection {
   public:
    Connection(EchoProvider* provider, std::shared_ptr<DeviceCaller> caller)
        : provider_(provider), caller_(std::move(caller)) {}
    ~Connection() override {
      std::lock_guard<std::mutex> g(provider_->lock_);
      --provider_->live_;
      ++provider_->destroyed_;
      provider_->changed_.notify_all();
    }
    uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                     uint32_t* returned) override {
      std::vector<uint8_t> data(inSize);
      if (!caller_->ReadMemory(in, data.data(), inSize)) return ERROR_NOACCESS;
      switch (code) {
        case kEcho:
          if (outSize < inSize) return ERROR_INSUFFICIENT_BUFFER;
          if (!caller_->WriteMemory(out, data.data(), inSize)) return ERROR_NOACCESS;
          *returned = inSize;
          return ERROR_SUCCESS;
        case kSignal: {
          uint64_t handle = 0;
          if (inSize != sizeof handle) return ERROR_INVALID_PARAMETER;
          memcpy(&handle, data.data(), sizeof handle);
          return caller_->SignalEvent(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
        }
        case kLater: {
          EchoLater later{};
          if (inSize != sizeof later) return ERROR_INVALID_PARAMETER;
          memcpy(&later, data.data(), sizeof later);
          std::lock_guard<std::mutex> g(provider_->lock_);
          provider_->later_.emplace_back(caller_, later);
          provider_->changed_.notify_all();
          return ERROR_SUCCESS;
        }
        case kStall: {
          std::unique_lock<std::mutex> g(provider_->lock_);
          if (provider_->onStall_) provider_->onStall_();
          provider_->changed_.wait(g, [&] { return provider_->closed_; });
          return ERROR_CANCELLED;
        }
        case kFollow: {
          EchoFollow follow{};
          if (inSize != sizeof follow) return ERROR_INVALID_PARAMETER;
          memcpy(&follow, data.data(), sizeof follow);
          std::vector<uint8_t> block(follow.kind == 2 ? 24 : 16);
          EchoFollowed answer{};
          uint64_t wordAt = 0;
          if (!caller_->ReadMemory(follow.block, block.data(), block.size())) return ERROR_NOACCESS;
          memcpy(&wordAt, block.data(), sizeof wordAt);
          if (!caller_->ReadMemory(wordAt, &answer.word, sizeof answer.word)) return ERROR_NOACCESS;
          std::vector<uint8_t> marks(block.size(), 0xEE);
          if (!caller_->WriteMemory(follow.block, marks.data(), marks.size()) ||
              !caller_->ReadMemory(follow.block + 8, &answer.again, sizeof answer.again) || outSize < sizeof answer ||
              !caller_->WriteMemory(out, &answer, sizeof answer))
            return ERROR_NOACCESS;
          *returned = sizeof answer;
          return ERROR_SUCCESS;
        }
        case kWhoAmI: {
          uint32_t pid = caller_->ProcessId();
          if (outSize < sizeof pid || !caller_->WriteMemory(out, &pid, sizeof pid)) return ERROR_NOACCESS;
          *returned = sizeof pid;
          return ERROR_SUCCESS;
        }
      }
      return ERROR_INVALID_FUNCTION;
    }

   private:
    EchoProvider* provider_;
    std::shared_ptr<DeviceCaller> caller_;
  };

  template <class Done>
  bool WaitFor(Done done, int timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), done);
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int live_ = 0;
  int destroyed_ = 0;
  std::optional<uint32_t> refusal_;
  bool closed_ = false;
  std::function<void()> onStall_;
  std::vector<std::shared_ptr<DeviceCaller>> callers_;
  std::vector<std::pair<std::shared_ptr<DeviceCaller>, EchoLater>> later_;
};

}  // namespace zelq::testing
