// The timecode and clock commands of the core I/O layer: what each sends,
// what it answers offline, and how names reach the caller.
#include <cstring>
#include <functional>

#include "CFString.h"
#include "HardwarePnPListener.h"
#include "core_fixture.h"

namespace {

// Gives each test a signed-in listener with client id 41 and a model 7 device, so that commands
// carrying the client id can be told from those that do not. Both objects live between the base
// fixture's SetUp and TearDown.
class CoreTimecodeTest : public CoreIOTest {
 protected:
  void SetUp() override {
    CoreIOTest::SetUp();
    // Must precede the listener, whose constructor signs in and takes the id. The 41 then shows up
    // as the first field of the frame rate commands.
    interfaces_->SetClientId(41);
    listener_ = std::make_unique<HardwarePnPListener>(kSignInPosition);
    device_ = DeviceOfModel(7);
  }
  void TearDown() override {
    // The device goes first, then the listener. The listener's destructor sends the sign-out, so
    // it has to run while the base fixture is still set up.
    device_.reset();
    listener_.reset();
    CoreIOTest::TearDown();
  }

  std::unique_ptr<HardwarePnPListener> listener_;
  std::unique_ptr<FWCoreDevice> device_;
};

TEST_F(CoreTimecodeTest, EachCommandSendsItsOpcodeAndFields) {
  struct Case {
    const char* what;
    std::function<void(FWCoreDevice&)> call;
    Sent sent;
  };
  // Only the two frame rate setters put the client id in front, and none of these commands carries
  // a device id. Switches go out as 1 or 0. A 64-bit generator position is split into two 32-bit
  // fields, high half first, so 2^32 + 2 becomes 1 and 2.
  const Case cases[] = {
      {"SetClockSource", [](FWCoreDevice& d) { d.SetClockSource(5); }, {43, {5}}},
      {"SetFrameRateControl on", [](FWCoreDevice& d) { d.SetFrameRateControl(true); }, {117, {41, 1}}},
      {"SetFrameRateControl off", [](FWCoreDevice& d) { d.SetFrameRateControl(false); }, {117, {41, 0}}},
      {"SetFrameRate", [](FWCoreDevice& d) { d.SetFrameRate(2, 3); }, {119, {41, 2, 3}}},
      {"SetFreewheel", [](FWCoreDevice& d) { d.SetFreewheel(500, 0xFFFFFFFFu); }, {122, {500, 0xFFFFFFFFu}}},
      {"SetSmpteSource", [](FWCoreDevice& d) { d.SetSmpteSource(9); }, {127, {9}}},
      {"SetGeneratorMode", [](FWCoreDevice& d) { d.SetGeneratorMode(2); }, {131, {2}}},
      {"StartGenerator high then low",
       [](FWCoreDevice& d) { d.StartGenerator((uint64_t{1} << 32) + 2); },
       {133, {1, 2}}},
      {"StopGenerator", [](FWCoreDevice& d) { d.StopGenerator(); }, {134, {}}},
      {"GetGeneratorDestinationId", [](FWCoreDevice& d) { d.GetGeneratorDestinationId(3); }, {137, {3}}},
      {"SetGeneratorDestination", [](FWCoreDevice& d) { d.SetGeneratorDestination(4); }, {139, {4}}},
      {"SetGeneratorLevel", [](FWCoreDevice& d) { d.SetGeneratorLevel(65025); }, {141, {65025}}},
      {"GetClockSourceId", [](FWCoreDevice& d) { d.GetClockSourceId(6); }, {38, {6}}},
      {"GetSmpteSourceId", [](FWCoreDevice& d) { d.GetSmpteSourceId(1); }, {125, {1}}},
  };
  for (const Case& c : cases) {
    // Forgetting before each call makes the comparison exact: the call may send its one command
    // and nothing more.
    interfaces_->Forget();
    c.call(*device_);
    EXPECT_EQ(interfaces_->Commands(), std::vector<Sent>{c.sent}) << c.what;
  }
}

TEST_F(CoreTimecodeTest, GettersAnswerTheDriverOnlineAndDefaultsOffline) {
  struct Case {
    const char* what;
    ApiOpcode opcode;
    std::function<uint64_t(FWCoreDevice&)> call;
    uint64_t offline;
  };
  // The offline column is 0 except for the sample rate, which falls back to 44100 so that callers
  // still get a usable rate.
  const Case cases[] = {
      {"GetSampleRate", ApiOpcode::GetSampleRate, [](FWCoreDevice& d) { return d.GetSampleRate(); }, 44100},
      {"GetClockSourceId", ApiOpcode::GetClockSourceId, [](FWCoreDevice& d) { return d.GetClockSourceId(0); }, 0},
      {"GetClockSource", ApiOpcode::GetClockSource, [](FWCoreDevice& d) { return d.GetClockSource(); }, 0},
      {"GetReaderState", ApiOpcode::GetReaderState, [](FWCoreDevice& d) { return d.GetReaderState(); }, 0},
      {"GetFrameRate", ApiOpcode::GetFrameRate, [](FWCoreDevice& d) { return d.GetFrameRate(); }, 0},
      {"GetFrameCountFormat", ApiOpcode::GetFrameCountFormat, [](FWCoreDevice& d) { return d.GetFrameCountFormat(); },
       0},
      {"GetFreewheelAddress", ApiOpcode::GetFreewheelAddress, [](FWCoreDevice& d) { return d.GetFreewheelAddress(); },
       0},
      {"GetFreewheelClock", ApiOpcode::GetFreewheelClock, [](FWCoreDevice& d) { return d.GetFreewheelClock(); }, 0},
      {"GetGeneratorMode", ApiOpcode::GetGeneratorMode, [](FWCoreDevice& d) { return d.GetGeneratorMode(); }, 0},
      {"IsGeneratorRunning", ApiOpcode::IsGeneratorRunning,
       [](FWCoreDevice& d) { return d.IsGeneratorRunning() ? 1 : 0; }, 0},
      {"GetGeneratorPosition", ApiOpcode::GetGeneratorPosition,
       [](FWCoreDevice& d) { return d.GetGeneratorPosition(); }, 0},
      {"GetSmpteSource", ApiOpcode::GetSmpteSource, [](FWCoreDevice& d) { return d.GetSmpteSource(); }, 0},
      {"GetGeneratorDestination", ApiOpcode::GetGeneratorDestination,
       [](FWCoreDevice& d) { return d.GetGeneratorDestination(); }, 0},
      {"GetGeneratorDestinationId", ApiOpcode::GetGeneratorDestinationId,
       [](FWCoreDevice& d) { return d.GetGeneratorDestinationId(0); }, 0},
      {"GetGeneratorLevel", ApiOpcode::GetGeneratorLevel, [](FWCoreDevice& d) { return d.GetGeneratorLevel(); }, 0},
      {"GetFrameRateOwner", ApiOpcode::GetFrameRateOwner,
       [](FWCoreDevice& d) {
         char owner[64];
         return d.GetFrameRateOwner(owner, sizeof owner) ? 1 : 0;
       },
       0},
  };
  for (const Case& c : cases) {
    // The answer 1 works for numbers and yes/no results alike and differs from each offline
    // default, so a getter that returned its default while online would be caught.
    interfaces_->SetAnswer(Op(c.opcode), 1);
    interfaces_->Forget();
    EXPECT_EQ(c.call(*device_), 1u) << c.what;
    EXPECT_EQ(interfaces_->Opcodes(), std::vector<uint32_t>{Op(c.opcode)}) << c.what;
  }

  // The flag alone takes the device offline. The fake still holds the answer 1 for each getter, so
  // one that went on asking would return 1 instead of its default.
  SetDriverFlags(kFlagDeviceOffline);
  interfaces_->Forget();
  for (const Case& c : cases) EXPECT_EQ(c.call(*device_), c.offline) << c.what;
  // The setters and name getters send nothing either; the source list is
  // still asked.
  char name[16];
  // With the buffer full of 'x', even a lone terminator written by an offline name getter would
  // show in the first character.
  std::memset(name, 'x', sizeof name);
  CFString* handle = CFString::Create("kept");
  int32_t hasLevel = 5;
  device_->SetClockSource(1);
  device_->SetFrameRateControl(true);
  device_->SetFrameRate(1, 1);
  device_->SetFreewheel(1, 1);
  device_->SetGeneratorMode(1);
  device_->StartGenerator(1);
  device_->StopGenerator();
  device_->SetSmpteSource(1);
  device_->SetGeneratorDestination(1);
  device_->SetGeneratorLevel(1);
  device_->GetClockSourceName(1, name, sizeof name);
  device_->GetSmpteSourceName(1, handle);
  device_->GetGeneratorDestinationName(1, &hasLevel, handle);
  // Nothing has been forgotten since before the getter loop, so this covers the offline getters as
  // well as the setters and name getters.
  EXPECT_EQ(interfaces_->Opcodes(), std::vector<uint32_t>{});
  EXPECT_EQ(name[0], 'x');
  EXPECT_STREQ(handle->Text(), "kept");
  // The 5 is neither 0 nor 1, so a yes/no result written while offline would be noticed.
  EXPECT_EQ(hasLevel, 5);
  interfaces_->SetAnswer(Op(ApiOpcode::GetSmpteSourceId), 3);
  EXPECT_EQ(device_->GetSmpteSourceId(0), 3u);
  EXPECT_EQ(interfaces_->Opcodes(), std::vector<uint32_t>{125});
  CFString::Release(handle);
}

TEST_F(CoreTimecodeTest, CallerBufferNamesAreBoundedAndTerminated) {
  // The 200 characters are more than the largest expected result, so in each case the capacity and
  // not the name sets the length.
  interfaces_->SetText(Op(ApiOpcode::GetClockSourceName), std::u16string(200, u'n'));
  interfaces_->SetText(Op(ApiOpcode::GetFrameRateOwner), u"Sequencer");
  interfaces_->SetAnswer(Op(ApiOpcode::GetFrameRateOwner), 1);
  struct Case {
    int32_t capacity;
    uint64_t sentCapacity;
    size_t length;  // of the text the caller gets
  };
  // The capacity behaves as a byte count for two-byte characters, is capped at 128 and leaves room
  // for a terminator. 255 is sent as 128 and gives 128 / 2 - 1 = 63 characters, 64 gives 31, and 7
  // gives 3 - 1 = 2. With 1 there is no room for a character, and the caller still gets an empty
  // string.
  for (const Case c : {Case{255, 128, 63}, Case{64, 64, 31}, Case{7, 7, 2}, Case{1, 1, 0}}) {
    char text[300];
    std::memset(text, 'x', sizeof text);
    interfaces_->Forget();
    device_->GetClockSourceName(12, text, c.capacity);
    EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{{39, {12, c.sentCapacity}}})) << c.capacity;
    EXPECT_EQ(std::strlen(text), c.length) << c.capacity;
    EXPECT_EQ(text[c.capacity], 'x') << "nothing written beyond the capacity";
  }
  char owner[64];
  EXPECT_TRUE(device_->GetFrameRateOwner(owner, sizeof owner));
  EXPECT_STREQ(owner, "Sequencer");
}

TEST_F(CoreTimecodeTest, PortNamesReplaceTheHandlesStringOnce) {
  const std::u16string longName(255, u'p');
  interfaces_->SetText(Op(ApiOpcode::GetSmpteSourceName), longName);
  interfaces_->SetText(Op(ApiOpcode::GetGeneratorDestinationName), u"Out 2");
  interfaces_->SetOutput(Op(ApiOpcode::GetGeneratorDestinationName), 1);

  CFString* old = CFString::Create("old");
  // The extra reference lets the test look at the old string after the getter has given up the
  // handle's reference. The count goes from 2 to 1; without it, the string would have no owner
  // left when RefCount is read.
  old->AddRef();
  CFString* handle = old;
  device_->GetSmpteSourceName(3, handle);
  ASSERT_NE(handle, old);
  EXPECT_EQ(old->RefCount(), 1);
  // All 255 characters arrive, whereas the getter that fills a caller's buffer stops at 63.
  EXPECT_EQ(std::string(handle->Text()), std::string(255, 'p'));
  // The new string comes with a single reference, which belongs to the caller, who has to release
  // it.
  EXPECT_EQ(handle->RefCount(), 1);
  CFString::Release(old);

  int32_t hasLevel = 0;
  device_->GetGeneratorDestinationName(8, &hasLevel, handle);
  EXPECT_STREQ(handle->Text(), "Out 2");
  EXPECT_EQ(hasLevel, 1);
  CFString::Release(handle);

  // A null handle is accepted as well: there is no old string to release, and the caller ends up
  // owning the new one.
  CFString* none = nullptr;
  device_->GetSmpteSourceName(3, none);
  ASSERT_NE(none, nullptr);
  CFString::Release(none);
}

// The handle is replaced only after the command has succeeded, so a failed call leaves the old
// string with its owner. The exception carries the driver's code and file, and separately the
// source file of the method that sent the command.
TEST_F(CoreTimecodeTest, ADriverErrorIsThrownAndLeavesTheOutputs) {
  interfaces_->Fail(Op(ApiOpcode::GetSmpteSourceName), 11, "smpte.c");
  CFString* handle = CFString::Create("kept");
  try {
    device_->GetSmpteSourceName(1, handle);
    ADD_FAILURE() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), 11);
    EXPECT_EQ(e.DriverFile(), "smpte.c");
    EXPECT_STREQ(e.file, "CoreTimecode.cpp");
  }
  EXPECT_STREQ(handle->Text(), "kept");
  CFString::Release(handle);

  interfaces_->Fail(Op(ApiOpcode::StartGenerator), 7);
  EXPECT_THROW(device_->StartGenerator(48000), CnslException);
}

TEST_F(CoreTimecodeTest, PositionComesFromTheLastPositionRecordWithoutACommand) {
  uint8_t data[kPositionBlockSize] = {};
  const uint64_t samples = 0x0000000123456789ull;
  std::memcpy(data, &samples, sizeof samples);
  // The block starts with the sample count in its first eight bytes. The callback stores it
  // without needing a listener, so null is passed here.
  OnPositionNotification(nullptr, data, 0);
  // Going offline after the record has arrived shows that the position is read from the stored
  // value: it neither falls back to a default nor asks the driver.
  SetDriverFlags(kFlagDeviceOffline);
  interfaces_->Forget();
  EXPECT_EQ(device_->GetPositionSamples(), samples);
  EXPECT_TRUE(interfaces_->Opcodes().empty());
}

}  // namespace
