// The device list of FWCoreDevice: enumeration, the current interface and
// the re-enumeration on the driver's flags.
#include <string>

#include "core_fixture.h"

namespace {

using CoreDevice = CoreIOTest;

constexpr uint32_t kReady = Op(ApiOpcode::IsDeviceReady);
constexpr uint32_t kPresent = Op(ApiOpcode::IsDevicePresent);
constexpr uint32_t kGetId = Op(ApiOpcode::GetDeviceId);

std::vector<uint64_t> Ids(const std::vector<DeviceRecord>& list) {
  std::vector<uint64_t> ids;
  for (const DeviceRecord& r : list) ids.push_back(r.deviceId);
  return ids;
}

// Only for commands whose first field is the device; for GetDeviceId that field is the output
// reference instead.
std::vector<uint64_t> AskedOf(const std::vector<FakeInterfaces::Sent>& sent, uint32_t opcode) {
  std::vector<uint64_t> devices;
  for (const auto& s : sent)
    if (s.opcode == opcode) devices.push_back(s.fields.at(0));
  return devices;
}

// Each interface left out fails a different check: 0x200 is not ready, 0x400 lacks the feature and
// 0x500 is absent.
TEST_F(CoreDevice, EnumerationKeepsReadyPresentInterfacesWithTheFeatureInIndexOrder) {
  interfaces_->Add(Mixer(0x100, 7, u"First"));
  auto notReady = Mixer(0x200, 4, u"Second");
  notReady.ready = false;
  interfaces_->Add(notReady);
  interfaces_->Add(Mixer(0x300, 2, u"Third"));
  auto noMixer = Mixer(0x400);
  noMixer.features = {0};
  interfaces_->Add(noMixer);
  auto absent = Mixer(0x500);
  absent.present = false;
  interfaces_->Add(absent);

  std::vector<DeviceRecord> list(3);  // emptied first
  EnumerateDevices(list, kFeatureMixer);

  EXPECT_EQ(Ids(list), (std::vector<uint64_t>{0x100, 0x300}));
  EXPECT_EQ(list[0].modelCode, 7u);
  EXPECT_STREQ(list[0].name, "First");
  EXPECT_EQ(list[1].modelCode, 2u);
  EXPECT_STREQ(list[1].name, "Third");
  auto sent = interfaces_->Commands();
  EXPECT_EQ(AskedOf(sent, kReady), (std::vector<uint64_t>{0x100, 0x200, 0x300, 0x400, 0x500}));
  // 0x200 is missing here because the checks stop at the first one that fails.
  EXPECT_EQ(AskedOf(sent, kPresent), (std::vector<uint64_t>{0x100, 0x300, 0x400, 0x500}));
  // Every index is asked, listed or not, until the driver answers 0.
  std::vector<uint64_t> indices;
  for (const auto& s : sent)
    if (s.opcode == kGetId) indices.push_back(s.fields.at(1));
  // Five interfaces take the indices 0 to 4, and index 5 gets the answer 0 that ends the loop.
  EXPECT_EQ(indices, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  for (const auto& s : sent) {
    if (s.opcode == kGetId) {
      // The size of the 64-bit id the driver is to write.
      EXPECT_EQ(s.fields.at(0), 8u) << "the value form of BufferRef";
    }
  }
  for (const auto& s : sent)
    if (s.opcode == Op(ApiOpcode::GetDeviceString)) {
      // The first field is compared with itself, so any device passes; what is checked is the
      // selector 0 and the capacity 255.
      EXPECT_EQ(s.fields, (std::vector<uint64_t>{s.fields[0], 0, 255}));
    }
}

// The 70 characters fit the 255-unit read buffer, so the cut happens while narrowing into the
// record. Cycling through the alphabet makes a shifted or reordered name visible.
TEST_F(CoreDevice, ANameOfSeventyCharactersIsCutTo63) {
  std::u16string name;
  for (int i = 0; i < 70; ++i) name.push_back(static_cast<char16_t>(u'A' + i % 26));
  interfaces_->Add(Mixer(0x100, 7, name));
  std::vector<DeviceRecord> list;
  EnumerateDevices(list, kFeatureMixer);
  ASSERT_EQ(list.size(), 1u);
  std::string expected;
  for (int i = 0; i < 63; ++i) expected.push_back(static_cast<char>('A' + i % 26));
  EXPECT_EQ(std::string(list[0].name), expected);
}

TEST_F(CoreDevice, ADriverThatNeverEndsItsListDoesNotHangTheEnumeration) {
  fake_->SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) -> uint32_t {
    if (c.opcode == kGetId) {
      // Adding 0x1000 keeps every id away from 0, so only the index limit can stop the loop, after
      // indices 0 to 63.
      uint64_t id = 0x1000 + c.Word(1);
      caller.WriteMemory(c.Ref(0).address, &id, sizeof id);
      return 0;
    }
    return 1;  // ready, present, offering everything
  });
  std::vector<DeviceRecord> list;
  EnumerateDevices(list, kFeatureMixer);
  EXPECT_EQ(list.size(), 64u);
}

TEST_F(CoreDevice, ADriverErrorEndsTheEnumerationAndLeavesTheListAsItWas) {
  interfaces_->Add(Mixer(0x100));
  interfaces_->Add(Mixer(0x200));
  std::vector<DeviceRecord> list;
  EnumerateDevices(list, kFeatureMixer);
  // The model is the last thing read for a record, so the failure comes when the first interface
  // has already passed all its checks.
  interfaces_->Fail(Op(ApiOpcode::GetDeviceModel), 12, "fwdev.c");
  interfaces_->Forget();
  try {
    EnumerateDevices(list, kFeatureMixer);
    FAIL() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), 12);
    EXPECT_EQ(e.DriverFile(), "fwdev.c");
    EXPECT_STREQ(e.file, "I_FWCoreIO.cpp");
    EXPECT_GT(e.line, 0);
  }
  // The records gathered before the failure were in a local list and are dropped with it.
  EXPECT_EQ(Ids(list), (std::vector<uint64_t>{0x100, 0x200}));
  // The first failure ends it: nothing is asked of the second interface.
  EXPECT_EQ(AskedOf(interfaces_->Commands(), kReady), (std::vector<uint64_t>{0x100}));
}

TEST_F(CoreDevice, WithoutAnInterfaceOfferingTheFeatureTheClientIsToldAndCode1Thrown) {
  struct Told : NoDeviceClient {
    void NoDeviceFound(int32_t featureId) override { features.push_back(featureId); }
    std::vector<int32_t> features;
  };
  auto other = Mixer(0x100);
  // Ready and present, but offering neither of the two features asked for below, so it is the
  // feature check that empties the list.
  other.features = {2};
  interfaces_->Add(other);
  for (int32_t feature : {kFeatureMixer, kFeatureTimecode}) {
    Told told;
    try {
      FWCoreDevice device(feature, &told);
      FAIL() << "built without an interface";
    } catch (const CnslError& e) {
      EXPECT_EQ(e.code, kCnslNoDevice);
      EXPECT_STREQ(e.file, "I_FWCoreIO.cpp");
    }
    // Comparing the whole vector also proves that the client was told exactly once.
    EXPECT_EQ(told.features, std::vector<int32_t>{feature});
  }
  // A program that hands in no client fails the same way.
  EXPECT_THROW(FWCoreDevice device(kFeatureMixer), CnslError);
}

TEST_F(CoreDevice, ConstructionTakesTheFirstInterfaceAndReadsItsState) {
  auto first = Mixer(0x100, 7, u"First");
  first.features = {1};  // no phones
  interfaces_->Add(first);
  interfaces_->Add(Mixer(0x200, 4, u"Second"));
  // Values that differ from each other, so a mix-up of the two optical modes shows.
  interfaces_->SetAnswer(Op(ApiOpcode::GetOpticalInputMode), 2);
  interfaces_->SetAnswer(Op(ApiOpcode::GetOpticalOutputMode), 1);
  interfaces_->SetAnswer(Op(ApiOpcode::GetSampleRate), 88200);

  FWCoreDevice device(kFeatureMixer);

  EXPECT_EQ(device.GetCurrentDevice().deviceId, 0x100u);
  EXPECT_EQ(device.DeviceCount(), 2u);
  EXPECT_EQ(device.CurrentDeviceIndex(), 0);
  EXPECT_EQ(device.FeatureId(), kFeatureMixer);
  EXPECT_EQ(device.PhonesAssignment(), 0);  // without the feature
  EXPECT_EQ(device.OpticalInputMode(), 2);
  EXPECT_EQ(device.OpticalOutputMode(), 1);
  EXPECT_EQ(device.SampleRate(), 88200);
  EXPECT_FALSE(device.DeferCommits());
  // The refresh after the enumeration, in its order.
  auto sent = interfaces_->Commands();
  // Fatal, because the iterators below step back four entries from the end.
  ASSERT_GE(sent.size(), 4u);
  std::vector<Sent> tail(sent.end() - 4, sent.end());
  EXPECT_EQ(tail, (std::vector<Sent>{{Op(ApiOpcode::HasDeviceFeature), {0x100, 2}},
                                     {Op(ApiOpcode::GetOpticalInputMode), {0x100}},
                                     {Op(ApiOpcode::GetOpticalOutputMode), {0x100}},
                                     {Op(ApiOpcode::GetSampleRate), {}}}));
}

TEST_F(CoreDevice, UpdateDeviceListActsOnlyOnOfflineOrListChanged) {
  interfaces_->Add(Mixer(0x100));
  FWCoreDevice device(kFeatureMixer);
  interfaces_->Forget();

  // Neither of these flags asks for a new enumeration, so the call must return false without
  // sending a command.
  SetDriverFlags(kFlagRefreshSoon | kFlagTalkbackSwitched);
  EXPECT_FALSE(device.UpdateDeviceList());
  EXPECT_TRUE(interfaces_->Commands().empty());
  // All bits of -1 are set, so this empties the flag word before the cases start.
  ClearDriverFlags(-1);

  struct Case {
    int32_t before;
    int32_t after;
  };
  // Either of the bits 0x10 and 0x80 triggers the update, which clears both and sets 0x04, leaving
  // the rest alone. From 0x214, 0x10 goes, 0x04 was already set and 0x200 stays, giving 0x204.
  for (Case c : {Case{0x214, 0x204}, Case{0x80, 0x04}, Case{0x90, 0x04}, Case{0x110, 0x104}}) {
    SetDriverFlags(c.before);
    EXPECT_TRUE(device.UpdateDeviceList()) << std::hex << c.before;
    EXPECT_EQ(ReadDriverFlags(), c.after) << std::hex << c.before;
    ClearDriverFlags(-1);
  }
  EXPECT_FALSE(AskedOf(interfaces_->Commands(), kReady).empty());
}

TEST_F(CoreDevice, UpdateDeviceListMakesTheFirstInterfaceCurrentOrKeepsTheOldWhenNoneIsLeft) {
  interfaces_->Add(Mixer(0x100));
  interfaces_->Add(Mixer(0x200));
  FWCoreDevice device(kFeatureMixer);
  ASSERT_TRUE(device.SelectDevice(1));
  EXPECT_FALSE(device.SelectDevice(2));
  EXPECT_EQ(device.GetCurrentDevice().deviceId, 0x200u);

  SetDriverFlags(kFlagDeviceListChanged);
  EXPECT_TRUE(device.UpdateDeviceList());
  // The selection is not carried over, although 0x200 is still in the list.
  EXPECT_EQ(device.GetCurrentDevice().deviceId, 0x100u);

  interfaces_->Clear();
  SetDriverFlags(kFlagDeviceOffline);
  EXPECT_TRUE(device.UpdateDeviceList());
  EXPECT_EQ(device.DeviceCount(), 0u);
  EXPECT_EQ(ReadDriverFlags(), kFlagRefreshSoon);
  try {
    device.GetCurrentDevice();
    FAIL() << "no exception";
  } catch (const CnslError& e) {
    EXPECT_EQ(e.code, kCnslNoDevice);
  }
  // With an empty list the index falls back to 0 and doesn't throw, unlike GetCurrentDevice.
  EXPECT_EQ(device.CurrentDeviceIndex(), 0);
}

TEST_F(CoreDevice, ReloadDevicesRebuildsOnlyWhenTheCountChanged) {
  interfaces_->Add(Mixer(0x100));
  interfaces_->Add(Mixer(0x200));
  FWCoreDevice device(kFeatureMixer);
  device.SelectDevice(1);
  EXPECT_EQ(device.CurrentDeviceIndex(), 1);

  interfaces_->Forget();
  device.ReloadDevices();
  // Readiness is asked once per interface, so the number of these commands tells how often the
  // list was walked.
  EXPECT_EQ(AskedOf(interfaces_->Commands(), kReady).size(), 2u) << "one enumeration";
  EXPECT_EQ(device.GetCurrentDevice().deviceId, 0x200u);

  interfaces_->Add(Mixer(0x300));
  interfaces_->Forget();
  device.ReloadDevices();
  // Three interfaces asked twice: once to count them and, as 3 differs from the stored 2, once
  // more to rebuild the list.
  EXPECT_EQ(AskedOf(interfaces_->Commands(), kReady).size(), 6u) << "two enumerations";
  EXPECT_EQ(device.DeviceCount(), 3u);
  // The rebuild makes the first interface current again, where the unchanged count above had kept
  // the second.
  EXPECT_EQ(device.GetCurrentDevice().deviceId, 0x100u);
}

}  // namespace
