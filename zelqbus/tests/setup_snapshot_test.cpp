// The setup snapshot restores what the setup program changed, byte for
// byte, or refuses and changes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "record_sink_fake.h"
#include "zelqbus/setup_snapshot.h"

namespace zelqbus {
namespace {

// Captures the setup of a simulated machine as a block of bytes, changes the machine, and restores
// the block. Success and refusal are judged the same way, by capturing again and comparing whole
// blocks, so a setting that is half restored shows up without being named. Each test gets a fresh
// machine from SetUp, and ChangeEverything moves it away from the defaults so that a restore has
// something to do.
class SetupSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine = SimMachine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(machine) << error;
  }

  // Changes everything a setup program can change.
  void ChangeEverything() {
    ASSERT_TRUE(machine->SetSampleRate(96000, 0, 1).ok());
    ASSERT_TRUE(machine->SetClockSource(machine->Rates().ClockSourceIdAt(3), 1).ok());
    ASSERT_TRUE(machine->SetBufferSize(4, 0, 1).ok());
    machine->Wave() = {true, true};
    machine->FootPedal().SetEnabled(true);
    machine->FootPedal().SetKey(kPedalReleased, {0x3F0001, 0x7405});
    SimDevice* q20 = machine->Devices().At(0);
    ASSERT_TRUE(q20->SetOpticalMode(false, 1).ok());
    ASSERT_TRUE(q20->SetOpticalMode(true, 1).ok());
    ASSERT_TRUE(q20->SetOption(1, 1).ok());
    ASSERT_TRUE(q20->SetPhonesAssignment(5).ok());
    ASSERT_TRUE(q20->SetMonitorInput(q20->Inputs()[0].id, q20->Inputs()[1].id, 1).ok());
    ASSERT_TRUE(machine->SetDeviceEnabled(machine->Devices().At(1)->Id(), 0, 0, 1).ok());
  }

  std::unique_ptr<SimMachine> machine;
};

TEST_F(SetupSnapshotTest, RestoreGivesBackTheSnapshotByteForByte) {
  std::vector<uint8_t> taken = CaptureSetup(*machine);
  EXPECT_EQ(taken.size(), kSetupSnapshotSize);
  ChangeEverything();
  // Without a visible change, the equality after the restore would hold even if the restore did
  // nothing.
  ASSERT_NE(CaptureSetup(*machine), taken);

  testing::RecordSinkFake other;
  // The session opens after the changes, so its sink holds only what the restore sends: one
  // notification with all three flags, however many settings went back.
  uint64_t cookie = machine->Clients().OpenSession(&other, "Tavelorn");
  uint32_t id;
  machine->Clients().Register(1, {}, cookie, &id);
  ASSERT_TRUE(RestoreSetup(*machine, taken.data(), taken.size(), 99).ok());
  EXPECT_EQ(CaptureSetup(*machine), taken);
  EXPECT_EQ(machine->Clock().Rate(), 48000u);
  ASSERT_EQ(other.NotifyFlags().size(), 1u);
  EXPECT_EQ(other.NotifyFlags()[0], kNotifySetupChanged | kNotifyDeviceChanged | kNotifyDevicesChanged);
}

TEST_F(SetupSnapshotTest, ABadBlockIsRefusedAndChangesNothing) {
  std::vector<uint8_t> good = CaptureSetup(*machine);
  // The machine now differs from the good block, so a restore that wrote some fields before
  // refusing would show in the capture.
  ChangeEverything();
  std::vector<uint8_t> now = CaptureSetup(*machine);

  struct Case {
    const char* what;
    size_t size;
    void (*spoil)(SetupImage&);
  } cases[] = {
      {"short", kSetupSnapshotSize - 1, [](SetupImage&) {}},
      {"long", kSetupSnapshotSize + 1, [](SetupImage&) {}},
      {"not a snapshot", kSetupSnapshotSize, [](SetupImage& s) { s.magic = 0; }},
      {"unknown rate", kSetupSnapshotSize, [](SetupImage& s) { s.sampleRate = 22050; }},
      {"unknown clock", kSetupSnapshotSize, [](SetupImage& s) { s.clockSource = 1; }},
      {"unknown buffer size", kSetupSnapshotSize, [](SetupImage& s) { s.bufferSize = 3; }},
      {"optical mode", kSetupSnapshotSize, [](SetupImage& s) { s.devices[0].opticalIn = 2; }},
      {"option value", kSetupSnapshotSize, [](SetupImage& s) { s.devices[0].options[0] = 2; }},
      {"phones", kSetupSnapshotSize, [](SetupImage& s) { s.devices[0].phones = 10; }},
      {"monitor channel", kSetupSnapshotSize,
       [](SetupImage& s) { s.devices[0].monitorEnabled = 1, s.devices[0].monitorFirst = 7; }},
  };
  for (auto& c : cases) {
    // The spare room lets the whole image be copied in even for the short case. Only the size
    // passed to RestoreSetup says how long the block is.
    std::vector<uint8_t> block(c.size + sizeof(SetupImage), 0);
    SetupImage image;
    // Each case spoils a new copy of the good image, so its refusal can only come from its own
    // change.
    std::memcpy(&image, good.data(), sizeof image);
    c.spoil(image);
    std::memcpy(block.data(), &image, sizeof image);
    Status s = RestoreSetup(*machine, block.data(), c.size, 1);
    EXPECT_EQ(s.code, static_cast<int32_t>(Code::kBadParameter)) << c.what;
    EXPECT_EQ(CaptureSetup(*machine), now) << c.what;
  }
  EXPECT_EQ(RestoreSetup(*machine, nullptr, kSetupSnapshotSize, 1).code, static_cast<int32_t>(Code::kBadParameter));
}

TEST_F(SetupSnapshotTest, RateCannotBeRestoredWhileAudioRuns) {
  std::vector<uint8_t> taken = CaptureSetup(*machine);
  // The rate has to change before the client starts, so that the snapshot asks for a different
  // rate while audio runs.
  ASSERT_TRUE(machine->SetSampleRate(44100, 0, 1).ok());
  uint32_t id;
  machine->Clients().Register(0, {}, 0, &id);
  Client* c;
  machine->Clients().Lookup(id, &c);
  // Setting the flag by hand is enough to make the machine count as running audio.
  c->started = true;
  std::vector<uint8_t> now = CaptureSetup(*machine);
  EXPECT_EQ(RestoreSetup(*machine, taken.data(), taken.size(), 1).code, static_cast<int32_t>(Code::kBusyWithAudio));
  EXPECT_EQ(CaptureSetup(*machine), now);
}

TEST_F(SetupSnapshotTest, EntriesOfInterfacesGoneArePassedOver) {
  std::vector<uint8_t> taken = CaptureSetup(*machine);
  uint64_t q40 = machine->Devices().At(1)->Id();
  machine->Unplug(q40);
  // Unplugging comes first, then forgetting, so the snapshot still has an entry for an interface
  // the machine no longer knows.
  ASSERT_TRUE(machine->ForgetDevice(q40, 0, 1).ok());
  EXPECT_TRUE(RestoreSetup(*machine, taken.data(), taken.size(), 1).ok());
}

}  // namespace
}  // namespace zelqbus
