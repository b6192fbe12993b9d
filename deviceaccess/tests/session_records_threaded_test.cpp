// Records from the driver reaching the client on the session's worker: the
// ring, queued procedure calls, a misbehaving write index, and teardown while
// a callback runs.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "session_fixture.h"

namespace {

using SessionRecords = SessionTest;

TEST_F(SessionRecords, RingDeliversEveryRecordOnceAndInOrderAcrossTheWrap) {
  FakeBusDriver& fake = Install();
  NotifySink sink;
  auto first = sink.Payload(0xFFFF);
  // Written and signalled before the worker has even seen the start answer.
  fake.SetStartHook([&] { EXPECT_TRUE(fake.PostRingRecord(RecordNotify, first.data(), first.size())); });
  StartSession();
  ASSERT_TRUE(sink.AwaitCount(1)) << "the first record waits for a later signal";

  // Enough records to go round the ring at least four times. The producer retries whenever a post
  // is refused, so no number is skipped and record i carries the value i.
  constexpr uint32_t kCount = 4 * kRingRecords + 123;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kCount; ++i) {
      auto payload = sink.Payload(i);
      while (!fake.PostRingRecord(RecordNotify, payload.data(), payload.size())) std::this_thread::yield();
    }
  });
  producer.join();
  ASSERT_TRUE(sink.AwaitCount(kCount + 1));
  // The count alone is reached even if a record is delivered twice. Another full pass of the
  // worker gives a duplicate time to arrive before the exact size is checked.
  AwaitWorkerPass();

  auto received = sink.Received();
  ASSERT_EQ(received.size(), kCount + 1);
  EXPECT_EQ(received[0][0], 0xFFFFu);
  // Entry 0 is the record posted from the start hook, so the producer's record i is found at i +
  // 1.
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(received[i + 1][0], i);
}

TEST_F(SessionRecords, QueuedRecordsAreAcknowledgedOrHandBackTheirInUseByte) {
  FakeBusDriver& fake = Install();
  StartSession();
  NotifySink sink;
  struct Case {
    uint8_t ack, ack2;
  };
  // Either byte alone is enough to ask for an acknowledgement, hence all four combinations.
  const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.ack} << int{c.ack2});
    // Drops the requests of the case before, so that Acks() lists this record or nothing.
    fake.ClearRequests();
    // The record lives in the fixture's deque, where adding the marker records later does not move
    // it, so this pointer stays good.
    auto* bytes = reinterpret_cast<uint8_t*>(&PostApc(sink, NotifyPedalKey, c.ack, c.ack2));
    // Waiting for the sink would be too early, since the worker may write the in-use byte after
    // the callback returns. The marker records ask for no acknowledgement and so add nothing to
    // Acks().
    AwaitWorkerPass();
    bool wanted = c.ack || c.ack2;
    // PostApc set the byte to 1. It stays so when an acknowledgement is sent instead, and is
    // cleared when none is wanted.
    EXPECT_EQ(bytes[kRecordInUseOffset], wanted ? 1 : 0);
    EXPECT_EQ(fake.Acks(), wanted ? std::vector<uint64_t>{ApiAddress(bytes)} : std::vector<uint64_t>{});
  }
  auto received = sink.Received();
  ASSERT_EQ(received.size(), std::size(cases));
  for (const auto& words : received) EXPECT_EQ(words[0], NotifyPedalKey);
}

TEST_F(SessionRecords, WriteIndexPastTheRingReadsNothing) {
  FakeBusDriver& fake = Install();
  StartSession();
  NotifySink sink;
  for (uint32_t i = 0; i < 3; ++i) {
    auto payload = sink.Payload(i);
    ASSERT_TRUE(fake.PostRingRecord(RecordNotify, payload.data(), payload.size()));
  }
  ASSERT_TRUE(sink.AwaitCount(3));

  ASSERT_TRUE(fake.PokeWriteIndex(kRingRecords + 5));
  AwaitWorkerPass();
  // The pass has made the worker look at the ring with the bad index in place, so an unchanged
  // count means that it took no record from it.
  EXPECT_EQ(sink.Received().size(), 3u);

  // Back in range, delivery goes on from where it was.
  ASSERT_TRUE(fake.PokeWriteIndex(3));
  auto payload = sink.Payload(77);
  ASSERT_TRUE(fake.PostRingRecord(RecordNotify, payload.data(), payload.size()));
  ASSERT_TRUE(sink.AwaitCount(4));
  AwaitWorkerPass();
  auto received = sink.Received();
  // Exactly four: the first three records are not delivered again after the index has jumped out
  // and back.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[3][0], 77u);
}

TEST_F(SessionRecords, EndingTheSessionWaitsForTheCallbackThatRuns) {
  FakeBusDriver& fake = Install();
  StartSession();
  // Fetched before the end begins, because the callback uses the session while EndApiSession is
  // under way.
  ClientModeApiSession* session = CurrentApiSession();
  NotifySink sink;
  // A promise can be set once and throws the second time, so this test posts a single record to
  // the sink.
  std::promise<void> entered;
  std::atomic<bool> returned{false};
  sink.OnRecord([&](const NotifySink::Words&) {
    entered.set_value();
    while (!session->IsNotRunning()) std::this_thread::yield();
    // Outlast any bounded wait of the stop, then use the block.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The volatile read cannot be optimised away, so the block really is touched late in the
    // callback.
    volatile uint32_t type = session->Block()->ring[0].type;
    (void)type;
    returned = true;
  });
  auto payload = sink.Payload(1);
  ASSERT_TRUE(fake.PostRingRecord(RecordNotify, payload.data(), payload.size()));
  // Ending the session before the callback has been entered would not test the wait. From here the
  // callback spins until the stop has begun.
  entered.get_future().wait();

  EndApiSession();
  // Still false if EndApiSession came back while the callback was sleeping.
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(ClientModeApiSession::LiveWorkers(), 0);
  EXPECT_FALSE(fake.SessionOpen());
}

}  // namespace
