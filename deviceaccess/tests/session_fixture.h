// A test with the fake bus driver serving the device and the process-wide
// session ended afterwards.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "ApiRequests.h"
#include "FakeBusDriver.h"
#include "NotifySink.h"

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EndApiSession();
    if (fake_) fake_->Uninstall();
  }

  FakeBusDriver& Install() {
    fake_ = FakeBusDriver::Install();
    return *fake_;
  }

  // Starts the process-wide session with a first command.
  void StartSession() {
    ApiStatus status{};
    GetSampleRate(&status);
    ASSERT_EQ(status.code, 0);
    ASSERT_NE(CurrentApiSession(), nullptr);
  }

  // A RecordNotify for the sink, delivered as a queued procedure call. The
  // record and its payload live until the test ends, as the worker may
  // still write the in-use byte after the callback has returned.
  DriverRecord& PostApc(NotifySink& sink, uint32_t flags, uint8_t ack = 0, uint8_t ack2 = 0) {
    auto& payload = payloads_.emplace_back(sink.Payload(flags));
    auto& record = records_.emplace_back();
    record.type = RecordNotify;
    record.payloadAddress = ApiAddress(payload.data());
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    bytes[kRecordAckWantedOffset] = ack;
    bytes[kRecordAckWanted2Offset] = ack2;
    bytes[kRecordInUseOffset] = 1;
    EXPECT_TRUE(fake_->PostApcRecord(&record));
    return record;
  }

  // Returns once the worker has finished everything queued to it before,
  // and has examined the ring at least once since.
  void AwaitWorkerPass() {
    for (int i = 0; i < 2; ++i) {
      size_t before = marker_.Received().size();
      PostApc(marker_, 0);
      ASSERT_TRUE(marker_.AwaitCount(before + 1));
    }
  }

  std::shared_ptr<FakeBusDriver> fake_;
  NotifySink marker_;
  std::deque<std::vector<uint8_t>> payloads_;
  std::deque<DriverRecord> records_;
};
