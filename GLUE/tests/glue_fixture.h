// Tests of the configuration glue: the fake bus driver with its table of
// interfaces, message boxes recorded and answered, the session ended after.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConfigClasses.h"
#include "FakeBusDriver.h"
#include "FakeInterfaces.h"
#include "zelq/automation.h"

class GlueTest : public ::testing::Test {
 protected:
  using Sent = FakeInterfaces::Sent;

  void SetUp() override {
    fake_ = FakeBusDriver::Install();
    interfaces_ = std::make_unique<FakeInterfaces>(*fake_);
    boxes_ = std::make_unique<zelq::automation::Session>([this](const zelq::automation::Modal& m) {
      if (m.kind == zelq::automation::ModalKind::kMessageBox) shown_.push_back(m);
      return zelq::automation::Reply::Answer(IDOK);
    });
  }

  void TearDown() override {
    boxes_.reset();
    EndApiSession();
    interfaces_.reset();
    fake_->Uninstall();
    ConfigToken::TakeReleaseFailure();
  }

  std::shared_ptr<FakeBusDriver> fake_;
  std::unique_ptr<FakeInterfaces> interfaces_;
  std::unique_ptr<zelq::automation::Session> boxes_;
  std::vector<zelq::automation::Modal> shown_;
};
