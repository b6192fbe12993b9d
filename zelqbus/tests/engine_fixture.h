// The bus engine served in this process, and the programs' own driver
// session talking to it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "ApiRequests.h"
#include "NotifySink.h"
#include "RecordDispatch.h"
#include "zelqbus/bus_engine.h"
#include "zelq_test.h"

namespace zelqbus::testing {

// A position callback a test can await.
class PositionSink {
 public:
  CallbackDescriptor Descriptor() {
    return {CallbackAddress(&PositionSink::Position), reinterpret_cast<uintptr_t>(this), 0};
  }
  // Returns as soon as at least that many positions are in, so extra ones do no harm. Gives false
  // once kHangGuardMs has passed, so a missing record fails the test instead of hanging it.
  bool AwaitCount(size_t count) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(zelq::testing::kHangGuardMs),
                             [&] { return positions_.size() >= count; });
  }
  std::vector<uint64_t> Positions() {
    std::lock_guard<std::mutex> g(lock_);
    return positions_;
  }

 private:
  static uint32_t Position(void* context, const uint8_t* data, uint32_t) {
    auto* sink = static_cast<PositionSink*>(context);
    uint64_t position;
    // Copied bytewise because a byte pointer promises no alignment for a 64-bit read. The record
    // must carry at least eight bytes, as the length is not looked at.
    std::memcpy(&position, data, sizeof position);
    std::lock_guard<std::mutex> g(sink->lock_);
    sink->positions_.push_back(position);
    sink->changed_.notify_all();
    return 0;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint64_t> positions_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    engine = BusEngine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(engine) << error;
    engine->Install();
    // The tests rely on the default configuration listing at least two devices, in this order.
    q20 = engine->With([](SimMachine& m) { return m.Devices().At(0)->Id(); });
    q40 = engine->With([](SimMachine& m) { return m.Devices().At(1)->Id(); });
  }
  void TearDown() override {
    // The session ends while the engine is still installed, since ending it closes a handle that
    // the engine has to see closed.
    EndApiSession();
    engine->Uninstall();
  }

  std::vector<uint32_t> LoggedOpcodes() {
    return engine->With([](SimMachine& m) { return m.Log().Opcodes(); });
  }

  std::shared_ptr<BusEngine> engine;
  uint64_t q20 = 0;
  uint64_t q40 = 0;
};

}  // namespace zelqbus::testing
