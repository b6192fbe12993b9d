// Device presets keep the whole mixer and a name.
#include <gtest/gtest.h>

#include "zelqbus/preset_bank.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

// Takes a mixer's running settings through a preset slot and back, then tries a bare bank at its
// limits. A preset does not touch the mixer by itself: the caller stores what Running returns, and
// hands what Recall gives to Load.
TEST(PresetBank, StoresAndRecallsTheWholeMixer) {
  std::string error;
  auto machine = SimMachine::Create(SimConfig::Default(), &error);
  SimDevice* d = machine->Devices().At(1);
  DspMixer& mixer = d->Mixer();
  mixer.SetFader(3, 19, 0x123);
  mixer.SetPan(1, 4, 5);
  mixer.SetSolo(2, 2, 1);
  mixer.SetBusDestination(0, 9);
  mixer.SetPreampTrim(1, 40);
  mixer.SetPad(3, 1);
  mixer.SetIncludeComputerOutput(1);
  // The setters only stage, so without this Running would return the settings from before them.
  mixer.Apply();
  MixerSettings stored = mixer.Running();
  ASSERT_TRUE(d->Presets().Store(5, u"Tracking", stored).ok());

  MixerSettings factory = MixerSettings::Factory(d->Description().DestinationCount());
  mixer.Load(factory);
  // Makes sure the factory load took effect, or the comparison after the recall would prove
  // nothing.
  ASSERT_NE(mixer.Running(), stored);

  MixerSettings recalled;
  ASSERT_TRUE(d->Presets().Recall(5, &recalled).ok());
  mixer.Load(recalled);
  EXPECT_EQ(mixer.Running(), stored);
  std::u16string name;
  ASSERT_TRUE(d->Presets().Name(5, &name).ok());
  EXPECT_EQ(name, u"Tracking");
}

TEST(PresetBank, EverySlotExistsWithADefaultNameAndNamesAreCut) {
  PresetBank bank(8, MixerSettings{});
  EXPECT_EQ(bank.Count(), 8u);
  std::u16string name;
  ASSERT_TRUE(bank.Name(7, &name).ok());
  EXPECT_EQ(name, u"Preset 8");

  std::u16string forty(40, u'x');
  ASSERT_TRUE(bank.Store(0, forty, MixerSettings{}).ok());
  bank.Name(0, &name);
  EXPECT_EQ(name.size(), kPresetNameMax);

  MixerSettings m;
  // Slots count from 0 while default names count from 1: slot 7 is "Preset 8", and 8 is the first
  // slot refused.
  EXPECT_EQ(bank.Name(8, &name).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(bank.Recall(8, &m).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(bank.Store(8, u"x", m).code, static_cast<int32_t>(Code::kBadParameter));
}

}  // namespace
}  // namespace zelqbus
