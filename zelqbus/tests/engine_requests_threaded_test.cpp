// Programs making any requests at once, as the engine's fuzz target makes
// them one input at a time: each thread its own handle and session block,
// while the clock moves and records go out to the sessions.
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "request_replay.h"

namespace zelqbus::testing {
namespace {

// An input in the script's terms: a user session on the thread's block, then
// commands with blocks of small numbers (ids, indexes and flags the engine
// knows) and a status record, and now and then any request at all.
std::vector<uint8_t> MakeInput(std::mt19937& random) {
  auto byte = [&](int most) { return static_cast<uint8_t>(random() % (most + 1)); };
  std::vector<uint8_t> in;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) in.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  in.push_back(CtlStartSession);
  in.push_back(0);
  word(0);
  word(static_cast<uint32_t>(kUserSessionMark));
  word(0);
  for (int n = 1 + byte(10); n > 0; --n) {
    if (byte(7) == 0) {
      for (int i = byte(24); i > 0; --i) in.push_back(byte(255));
      continue;
    }
    in.push_back(CtlCallApi);
    in.push_back(static_cast<uint8_t>(2 | 4 | (byte(3) == 0 ? 8 : 0)));
    word(byte(180));
    const uint8_t halves = byte(24);
    in.push_back(halves);
    for (int i = 0; i < halves * 2; ++i) in.push_back(byte(3) == 0 ? byte(255) : byte(4));
  }
  return in;
}

using EngineRequestsTest = EngineTest;

TEST_F(EngineRequestsTest, ThreadsMakingAnyRequestsAtOnceLeaveTheEngineWhole) {
  constexpr int kThreads = 4, kInputs = 120;
  std::atomic<int> running{kThreads}, unopened{0};
  std::vector<std::thread> programs;
  for (int t = 0; t < kThreads; ++t) {
    programs.emplace_back([&, t] {
      std::mt19937 random(1000 + t);
      auto block = std::make_unique<SessionBlock>();
      for (int i = 0; i < kInputs; ++i) {
        const std::vector<uint8_t> input = MakeInput(random);
        if (!fuzz::MakeRequests(block.get(), input.data(), input.size())) ++unopened;
      }
      --running;
    });
  }
  // The clock moves as the requests come, so that records go out meanwhile.
  while (running.load() > 0) engine->Advance(1000);
  for (std::thread& p : programs) p.join();
  EXPECT_EQ(unopened.load(), 0);
  EXPECT_EQ(engine->Connections(), 0u) << "every handle closed, every connection gone";
  EXPECT_GT(LoggedOpcodes().size(), static_cast<size_t>(kThreads));
}

}  // namespace
}  // namespace zelqbus::testing
