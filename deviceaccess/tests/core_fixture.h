// Tests of the core I/O layer: the fake bus driver with a table of
// interfaces behind it, the process flag word cleared before and after.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "FakeBusDriver.h"
#include "FakeInterfaces.h"
#include "I_FWCoreIO.h"

class CoreIOTest : public ::testing::Test {
 public:
  static constexpr uint64_t kDeviceId = 0x0001F2000000AB01ull;

 protected:
  using Sent = FakeInterfaces::Sent;

  void SetUp() override {
    ResetDriverFlagsForTest();
    fake_ = FakeBusDriver::Install();
    interfaces_ = std::make_unique<FakeInterfaces>(*fake_);
  }

  void TearDown() override {
    EndApiSession();
    interfaces_.reset();
    fake_->Uninstall();
    ResetDriverFlagsForTest();
  }

  // An interface with the mixer, the phones feature and a few names.
  static FakeInterfaces::Interface Mixer(uint64_t id, uint32_t model = 7, std::u16string name = u"Q70") {
    FakeInterfaces::Interface i;
    i.id = id;
    i.model = model;
    i.name = std::move(name);
    return i;
  }

  // A device for one interface of the given model, its construction commands forgotten.
  std::unique_ptr<FWCoreDevice> DeviceOfModel(uint32_t model, FakeInterfaces::Interface base = {}) {
    base.id = kDeviceId;
    base.model = model;
    interfaces_->Add(std::move(base));
    auto device = std::make_unique<FWCoreDevice>(kFeatureMixer);
    interfaces_->Forget();
    return device;
  }

  std::shared_ptr<FakeBusDriver> fake_;
  std::unique_ptr<FakeInterfaces> interfaces_;
};
