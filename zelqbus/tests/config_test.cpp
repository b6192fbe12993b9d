// The machine's configuration: the default machine, the file that
// describes others, and what a file may not say.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "zelq_test.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

// The order of the two interfaces matters too: At(0) must be the model 2 and At(1) the model 4.
TEST(SimConfig, DefaultMachineHasAModel2WithTimecodeAndAModel4) {
  std::string error;
  auto machine = SimMachine::Create(SimConfig::Default(), &error);
  ASSERT_TRUE(machine) << error;
  ASSERT_EQ(machine->Devices().Count(), 2u);
  SimDevice* q20 = machine->Devices().At(0);
  SimDevice* q40 = machine->Devices().At(1);
  EXPECT_EQ(q20->Model(), 2u);
  EXPECT_EQ(q40->Model(), 4u);
  EXPECT_NE(q20->Id(), q40->Id());
  EXPECT_TRUE(q20->Description().HasFeature(kFeatureSmpte));
  EXPECT_TRUE(q20->Description().HasFeature(kFeatureMixer));
  EXPECT_FALSE(q40->Description().HasFeature(kFeatureSmpte));
  EXPECT_EQ(q40->Description().hardware, "v0");
  EXPECT_EQ(q20->Description().MixInputCount(), 20u);
}

TEST(SimConfig, MixerInputNamesBeginAsTheProgramsExpect) {
  // Names of inputs by model; the programs number them by their prefix.
  struct Case {
    uint32_t model;
    // Pairs of input index and expected name, mostly where a group begins: on model 7 index 7 is
    // still Analog and 8 is already SPDIF. The names carry no number, so 8 and 15 of model 8 are
    // both ADAT.
    std::vector<std::pair<uint32_t, std::string>> names;
  } cases[] = {
      {2, {{0, "Analog"}, {8, "Mic"}, {10, "SPDIF"}, {12, "ADAT"}}},
      {4, {{0, "Analog"}, {8, "Mic"}, {10, "TOSLINK"}, {12, "ADAT"}}},
      {6, {{0, "Analog"}, {8, "AES"}}},
      {7, {{7, "Analog"}, {8, "SPDIF"}}},
      {8, {{0, "Analog"}, {8, "ADAT"}, {15, "ADAT"}}},
  };
  for (auto& c : cases) {
    DeviceConfig config;
    config.model = c.model;
    DeviceDescription d;
    std::string error;
    ASSERT_TRUE(Describe(config, 0, &d, &error)) << error;
    // A list that is too short makes at throw, which fails the test instead of reading past the
    // end.
    for (auto& [index, name] : c.names) EXPECT_EQ(d.mixInputNames.at(index), name) << "model " << c.model;
  }
}

TEST(SimConfig, ChannelIdsAreNotIndicesAndDifferAcrossInterfaces) {
  std::string error;
  auto machine = SimMachine::Create(SimConfig::Default(), &error);
  // One set across the inputs and outputs of both interfaces, so an id used again anywhere makes
  // insert report false.
  std::set<uint32_t> ids;
  for (bool outputs : {false, true}) {
    auto channels = machine->Devices().Channels(outputs);
    ASSERT_FALSE(channels.empty());
    for (size_t i = 0; i < channels.size(); ++i) {
      EXPECT_NE(channels[i].second->id, i);
      EXPECT_TRUE(ids.insert(channels[i].second->id).second);
    }
  }
  auto inputs = machine->Devices().Channels(false);
  EXPECT_EQ(inputs[1].second->id, inputs[0].second->id + 1) << "a stereo pair is two ids in a row";
  EXPECT_EQ(inputs[8].second->group, "Mic");
  // Numbers count from 0 within a group, so index 8, the first of two mic inputs, has number 0.
  EXPECT_EQ(inputs[8].second->number, 0u);
  EXPECT_EQ(inputs[8].second->groupSize, 2u);
}

// Goes from text to a running machine: the file is written where ForThisMachine looks, parsed into
// a config, and the config is built into devices. The second interface gives no id, so it is
// fetched by its place instead.
TEST(SimConfig, AFileDescribesOtherInterfaces) {
  const char* text = R"(# two interfaces of other models
[driver]
version = 9.9
sample-rates = 44100 48000 96000
sample-rate = 96000
clock-sources = Internal, Video, ADAT 9-Pin
buffer-sizes = 4 8
buffer-size = 8

[interface]
model = 7
id = 0x77
name = Booth
features = 1 4
ready = no

[interface]
model = 8
firmware = 3.01
mix-inputs = Analog 4, Mic 2
destinations = Main, Cue
option = A: x, y
option = B: p, q, r
)";
  std::filesystem::path file = zelq::testing::Root() / "zelqbus.conf";
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // it is read.
  std::ofstream(file) << text;
  SimConfig config;
  std::string error;
  ASSERT_TRUE(SimConfig::ForThisMachine(&config, &error)) << error;
  EXPECT_EQ(config.driver.version, "9.9");
  EXPECT_EQ(config.driver.sampleRate, 96000u);
  ASSERT_EQ(config.devices.size(), 2u);
  auto machine = SimMachine::Create(config, &error);
  ASSERT_TRUE(machine) << error;
  SimDevice* booth = machine->Devices().Find(0x77);
  ASSERT_NE(booth, nullptr);
  EXPECT_EQ(booth->Description().name, "Booth");
  EXPECT_FALSE(booth->Ready());
  EXPECT_TRUE(booth->Description().HasFeature(kFeatureMainOutsVolume));
  EXPECT_FALSE(booth->Description().HasFeature(kFeaturePhonesAssign));
  SimDevice* q80 = machine->Devices().At(1);
  // Analog 4, Mic 2 spreads into one name for each input, six in all.
  EXPECT_EQ(q80->Description().mixInputNames,
            (std::vector<std::string>{"Analog", "Analog", "Analog", "Analog", "Mic", "Mic"}));
  EXPECT_EQ(q80->Description().model.destinations, (std::vector<std::string>{"Main", "Cue"}));
  ASSERT_EQ(q80->OptionCount(), 2u);
  std::string name;
  // Both indices count from 0: option 1 is B, and its value 2 is the last of p, q, r.
  q80->OptionValueName(1, 2, &name);
  EXPECT_EQ(name, "r");
  // Three rates are listed, at 0 to 2; one past the last answers 0.
  EXPECT_EQ(machine->Rates().RateAt(3), 0u);
  EXPECT_EQ(machine->Clock().Rate(), 96000u);
}

// Nothing is written first, so a missing file must count as success and not as an error.
TEST(SimConfig, WithoutAFileTheMachineIsTheDefault) {
  SimConfig config;
  std::string error;
  ASSERT_TRUE(SimConfig::ForThisMachine(&config, &error)) << error;
  EXPECT_EQ(config.devices.size(), 2u);
}

TEST(SimConfig, BadFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"model = 2\n", "line 1: setting outside a section"},
      {"[interface]\nmodel = 3\n", "interface 1: unknown model 3"},
      {"[interface]\nmodel = 2\ncolour = red\n", "line 3: bad setting colour = red"},
      {"[interface]\nmodel\n", "line 2: expected key = value"},
      {"[gadget]\n", "line 1: unknown section [gadget]"},
      {"[interface]\nid = 0\n", "line 2: bad setting id = 0"},
      {"[interface]\nid = 5\n[interface]\nid = 5\n", "interface 2: id used twice"},
      {"[driver]\nsample-rate = 22050\n", "sample-rate is not one of sample-rates"},
      {"[driver]\nbuffer-sizes = 4 0 8\nbuffer-size = 4\n", "0 in a list ends it early"},
      {"[interface]\nmix-inputs = Analog 21\n", "line 2: more than 20 mixer inputs"},
      // Counts are checked before anything is made of them.
      {"[interface]\nmix-inputs = A 4000000000\n", "line 2: more than 20 mixer inputs"},
      {"[interface]\nmix-inputs = A 4294967295, B 4294967295\n", "line 2: more than 20 mixer inputs"},
      {"[interface]\ndestinations = a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p\n", "line 2: more than 15 destinations"},
      {"[interface]\noption = A: x\noption = A: x\noption = A: x\noption = A: x\noption = A: x\n"
       "option = A: x\noption = A: x\noption = A: x\noption = A: x\n",
       "line 10: more than 8 device options"},
      {"[interface]\noption = Nothing:\n", "line 2: bad setting option = Nothing:"},
      {"[interface]\nfeatures = 1 40\n", "line 2: bad setting features = 1 40"},
      {"[interface]\n[interface]\n[interface]\n[interface]\n[interface]\n[interface]\n[interface]\n[interface]\n["
       "interface]\n",
       "line 9: more than 8 interfaces"},
  };
  for (auto& c : cases) {
    SimConfig config;
    std::string error;
    EXPECT_FALSE(SimConfig::Parse(c.text, &config, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SimConfig, LongListsTextsAndFilesAreRefusedBeforeUse) {
  std::string many = "[driver]\nsample-rates =";
  for (int i = 0; i < 100; ++i) many += " 48000";
  std::string longName = "[interface]\nname = " + std::string(300, 'n') + "\n";
  std::string manyValues = "[interface]\noption = A:";
  for (int i = 0; i < 100; ++i) manyValues += " v,";
  for (const std::string& text : {many, longName, manyValues}) {
    SimConfig config;
    std::string error;
    EXPECT_FALSE(SimConfig::Parse(text, &config, &error));
    EXPECT_EQ(error.rfind("line 2: bad setting", 0), 0u) << error;
  }
  // A huge file is refused without being read whole.
  std::filesystem::path file = zelq::testing::Root() / "zelqbus.conf";
  {
    // The inner scope closes the stream, so the whole file is written before it is read.
    std::ofstream out(file);
    out << "[driver]\n";
    // With its newline a comment is 1003 bytes, so 2000 of them make about 2 million, nearly twice
    // the limit. They are valid lines, which leaves size as the reason to refuse the file.
    std::string comment = "# " + std::string(1000, '-') + "\n";
    for (int i = 0; i < 2000; ++i) out << comment;
  }
  SimConfig config;
  std::string error;
  EXPECT_FALSE(SimConfig::ForThisMachine(&config, &error));
  EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << error;
}

}  // namespace
}  // namespace zelqbus
