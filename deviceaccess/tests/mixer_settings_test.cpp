// Console settings files through the model: the body saved from the last
// state, loaded back into the interface, and files that are short or hostile.
#include <cstring>

#include "memory_stream.h"
#include "mixer_fixture.h"

namespace {

const std::string P = "PrepareMixerChanges", A = "ApplyMixerChanges";

// Copies instead of casting, because the names in the body leave the words after them unaligned.
// The caller makes sure that four bytes are there.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v;
  memcpy(&v, bytes.data() + offset, 4);
  return v;
}
void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) { memcpy(bytes.data() + offset, &v, 4); }

// Offsets in a body whose names are "Bus 1".."Bus 4".
constexpr size_t kBusStart = 64, kBusSize = 6 + 332, kModelWord = 1416, kPreamps = 1420;
// Before the buses come 8 inputs of two words, 64 bytes. A bus is its name (one byte more than its
// characters), a word, the mute, the level and 20 inputs of four words: solo, mute, fader, pan.
// That gives 6 + 12 + 320 = 338 bytes. A name of another length shifts everything behind it, so
// these offsets need names of five characters.
size_t InputWord(int bus, int input, int field) { return kBusStart + bus * kBusSize + 18 + input * 16 + field * 4; }

// What loading a body saved from this state sends, on model 4.
Log LoadCommands(const MixerSnapshot& s, bool preamps) {
  Log out;
  auto b01 = [](bool on) { return std::to_string(on ? 1 : 0); };
  for (int i = 0; i < 8; ++i) {
    out.push_back("SetInputBoost " + std::to_string(i) + " " + b01(s.Boost(i)));
    out.push_back("SetInputLevelSwitch " + std::to_string(i) + " " + b01(s.InputLevel(i)));
  }
  for (int b = 0; b < 4; ++b) {
    const std::string bus = std::to_string(b) + " ";
    out.push_back("SetBusMute " + bus + b01(s.BusMuted(b)));
    out.push_back("SetBusLevel " + bus + std::to_string(s.BusLevel(b)));
    // Inputs go out up to the full 20 of the block.
    for (int i = 0; i < 20; ++i) {
      const std::string at = bus + std::to_string(i) + " ";
      out.push_back("SetInputSolo " + at + b01(s.Soloed(b, i)));
      out.push_back("SetInputMute " + at + b01(s.Muted(b, i)));
      out.push_back("SetInputFader " + at + std::to_string(s.Fader(b, i)));
      out.push_back("SetInputPan " + at + std::to_string(s.PanByte(b, i)));
    }
  }
  // Each pad and each trim is followed by its own commit, on top of the one that ends the load.
  // Without extras only that last one remains.
  for (int i = 0; preamps && i < 4; ++i) {
    for (const std::string& c : {"SetInputPad " + std::to_string(i) + " " + b01(s.PreampPad(i)), P, A,
                                 "SetPreampTrim " + std::to_string(i) + " " + std::to_string(s.PreampTrim(i)), P, A})
      out.push_back(c);
  }
  out.push_back(P);
  out.push_back(A);
  return out;
}

// Keeps the state given to the driver, so a test can work out from it the commands that loading
// the saved body must send.
class SettingsTest : public MixerTest {
 protected:
  // Model 4 holding a busy state with preamp trims and pads.
  FWMediator& Loaded() {
    fake->SetDevices({FakeMixer::Device{0x40, 4}});
    state = Busy();
    for (int i = 0; i < 4; ++i)
      state.preamp[i] = static_cast<uint8_t>(10 * i | (i & 1 ? MixerSnapshot::kPreampPad : 0));
    // The lowest pan, stored as byte 0, which has to turn into a negative word in the file.
    state.buses[3].inputs[19].pan = 0;
    state.buses[2].destinationMute |= MixerSnapshot::kBusMute;
    fake->SetState(state);
    auto& model = Model();
    // Saving uses the state the model last applied, so it has to be read first.
    Read();
    Clear();
    return model;
  }
  std::vector<uint8_t> Saved(FWMediator& model) {
    MemoryStream out;
    model.SaveSettings(out);
    return out.bytes;
  }
  Log LoadFrom(FWMediator& model, const std::vector<uint8_t>& bytes, int32_t format = 1, int32_t extras = 1) {
    MemoryStream in;
    in.bytes = bytes;
    // Clears before the load, so the result holds the load's commands alone, even when the load
    // throws and the caller asks the fake itself.
    Clear();
    model.LoadSettings(in, format, extras);
    return fake->Changes();
  }
  static std::string Name(FWMediator& model, int bus) {
    CFString* h = nullptr;
    model.BusName(bus, h);
    std::string s = h->Text();
    CFString::Release(h);
    return s;
  }
  MixerSnapshot state{};
};

TEST_F(SettingsTest, BodyComesFromTheLastStateApplied) {
  auto& model = Loaded();
  auto bytes = Saved(model);
  EXPECT_TRUE(fake->Log().empty()) << "saving reads nothing new";
  // 64 for the inputs, 4 * 338 = 1352 for the buses, 4 for the model and 4 * 8 = 32 for the
  // preamps.
  ASSERT_EQ(bytes.size(), 1452u);
  EXPECT_EQ(IntAt(bytes, 3 * 8), 8) << "boost of input 3 keeps its bit's value";
  EXPECT_EQ(IntAt(bytes, 1 * 8 + 4), 0x200) << "input level of input 1";
  EXPECT_EQ(IntAt(bytes, kBusStart + 2 * kBusSize + 10), 1) << "bus 3 muted";
  EXPECT_EQ(IntAt(bytes, kBusStart + 2 * kBusSize + 14), 0x2002);
  EXPECT_EQ(IntAt(bytes, InputWord(1, 2, 0)), 1);  // (2 + 1) & 3: solo
  EXPECT_EQ(IntAt(bytes, InputWord(1, 2, 1)), 1);  // and mute
  EXPECT_EQ(IntAt(bytes, InputWord(1, 2, 2)), 1020);
  EXPECT_EQ(IntAt(bytes, InputWord(1, 2, 3)), 1);
  // Pan -64 as a signed little-endian word, without the 64 that is added for the driver.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + InputWord(3, 19, 3), bytes.begin() + InputWord(3, 19, 3) + 4),
            (std::vector<uint8_t>{0xC0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(IntAt(bytes, kModelWord), 4);
  // A preamp takes two words, pad and then trim position, so input 1 starts 8 bytes in.
  EXPECT_EQ(IntAt(bytes, kPreamps + 8), 1) << "pad of input 1";
  EXPECT_EQ(IntAt(bytes, kPreamps + 12), 100) << "trim 10 dB of 53 as a knob position";
}

TEST_F(SettingsTest, SaveThenLoadSendsEveryValueBack) {
  auto& model = Loaded();
  model.SetBusName(1, "Strings");
  auto bytes = Saved(model);
  model.SetBusName(1, "Bus 2");
  // The trims pass through the knob position and must come back exact. 10 dB is saved as 100, and
  // (100 - 64) * 53 / 191 = 9.99, so cutting off the fraction would send 9.
  EXPECT_EQ(LoadFrom(model, bytes), LoadCommands(state, true));
  EXPECT_EQ(Name(model, 1), "Strings");
  EXPECT_EQ(log, Log{"bus RefreshAll"});
  EXPECT_TRUE(ReadDriverFlags() & kFlagRefreshSoon);

  // A file whose boost word is 1 rather than the bit's value loads the same.
  auto ones = bytes;
  PutInt(ones, 3 * 8, 1);
  EXPECT_EQ(LoadFrom(model, ones), LoadCommands(state, true));
}

TEST_F(SettingsTest, FormatAndExtrasChooseWhatIsApplied) {
  auto& model = Loaded();
  auto bytes = Saved(model);
  // Even a load that applies nothing ends with a commit and a refresh.
  EXPECT_EQ(LoadFrom(model, bytes, 0, 1), (Log{P, A})) << "another format applies nothing";
  EXPECT_EQ(log, Log{"bus RefreshAll"});
  EXPECT_EQ(LoadFrom(model, bytes, 1, 0), LoadCommands(state, false)) << "no extras: pads and trims untouched";
}

TEST_F(SettingsTest, OfflineLoadSendsNothingButTakesTheNames) {
  auto& model = Loaded();
  model.SetBusName(0, "Main");
  auto bytes = Saved(model);
  // "Main" takes 5 bytes, one fewer than "Bus 1", so the word sits at 5 instead of 6. The model
  // does not act on it but has to keep it for the next save.
  PutInt(bytes, kBusStart + 5, 77);  // the first bus's word, after "Main"
  model.SetBusName(0, "Bus 1");
  SetDriverFlags(kFlagDeviceOffline);
  EXPECT_TRUE(LoadFrom(model, bytes).empty());
  EXPECT_EQ(Name(model, 0), "Main");
  ClearDriverFlags(kFlagDeviceOffline);
  // The word comes back in the next save.
  EXPECT_EQ(IntAt(Saved(model), kBusStart + 5), 77);
}

// The mixer part ends where the model word starts, at 1452 - 36 = 1416. One byte less and nothing
// of it is applied, names included. From there on the mixer part counts, while the preamps need
// the file to be complete: a single byte missing drops all four.
TEST_F(SettingsTest, ShortFileAppliesNothingOfThePartItEndsIn) {
  auto& model = Loaded();
  model.SetBusName(2, "Horns");
  auto bytes = Saved(model);
  model.SetBusName(2, "Bus 3");
  const size_t full = bytes.size();
  const struct {
    size_t length;
    bool mixer, preamps;
  } cases[] = {{0, false, false},        {40, false, false},      {1000, false, false}, {full - 37, false, false},
               {full - 36, true, false}, {full - 1, true, false}, {full, true, true}};
  for (const auto& c : cases) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + c.length);
    Log sent = LoadFrom(model, cut);
    EXPECT_EQ(sent, c.mixer ? LoadCommands(state, c.preamps) : Log({P, A})) << c.length;
    EXPECT_EQ(Name(model, 2), c.mixer ? "Horns" : "Bus 3") << c.length;
    // Puts the name back, so a name taken in one case does not pass for a result of the next.
    model.SetBusName(2, "Bus 3");
  }
}

// Words from the file are limited before they are sent: levels and faders to 0..0x8000, pan to
// -64..64 and then 64 added, the trim to at most 53.
TEST_F(SettingsTest, HostileValuesAreBroughtIntoRange) {
  auto& model = Loaded();
  auto bytes = Saved(model);
  PutInt(bytes, kBusStart + 14, -5);              // bus 1 level
  PutInt(bytes, InputWord(0, 0, 2), 0x7FFFFFFF);  // fader
  PutInt(bytes, InputWord(0, 1, 2), -1);
  PutInt(bytes, InputWord(0, 0, 3), 1000);  // pan
  PutInt(bytes, InputWord(0, 1, 3), -1000);
  PutInt(bytes, InputWord(0, 2, 0), 42);  // solo: any nonzero is on
  PutInt(bytes, kPreamps + 4, 9999);      // trim position
  Log sent = LoadFrom(model, bytes);
  auto has = [&](const std::string& c) { return std::find(sent.begin(), sent.end(), c) != sent.end(); };
  EXPECT_TRUE(has("SetBusLevel 0 0"));
  EXPECT_TRUE(has("SetInputFader 0 0 32768"));
  EXPECT_TRUE(has("SetInputFader 0 1 0"));
  EXPECT_TRUE(has("SetInputPan 0 0 128"));
  EXPECT_TRUE(has("SetInputPan 0 1 0"));
  EXPECT_TRUE(has("SetInputSolo 0 2 1"));
  EXPECT_TRUE(has("SetPreampTrim 0 53"));
}

TEST_F(SettingsTest, FailingCommandEndsTheLoadWithoutCommit) {
  auto& model = Loaded();
  auto bytes = Saved(model);
  fake->Fail(static_cast<uint32_t>(ApiOpcode::SetBusLevel), 11);
  EXPECT_THROW(LoadFrom(model, bytes), CnslException);
  Log sent = fake->Changes();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "SetBusLevel 0 8192");
  // 8 inputs with two commands make 16, then the mute and the level of bus 0. Nothing follows the
  // refused command, neither a commit nor a refresh.
  EXPECT_EQ(sent.size(), 18u);
  EXPECT_TRUE(log.empty());
}

// The device is looked up before the first byte is written, so the error leaves the stream empty
// instead of holding part of a body.
TEST_F(SettingsTest, SaveWithoutADeviceWritesNothing) {
  auto& model = Loaded();
  fake->SetDevices({});
  SetDriverFlags(kFlagDeviceListChanged);
  model.UpdateDeviceList();
  MemoryStream out;
  try {
    model.SaveSettings(out);
    FAIL() << "no error";
  } catch (const CnslError& e) {
    EXPECT_EQ(e.code, kCnslNoDevice);
  }
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
