// The settings-file body alone: its byte layout and how a short or hostile
// stream reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConsoleSettingsBody.h"
#include "memory_stream.h"

namespace {

// The names put the integers at unaligned offsets, such as 746 for bus 2's first word, so the
// value is copied out.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v;
  memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// Values differ by bus and input so that a swapped field shows. Input 5 of a bus, for example,
// gets {1, 0, 500, -5}. Each name is five characters long, and the fixed offsets used in the tests
// below depend on that.
ConsoleSettingsBody Sample() {
  ConsoleSettingsBody body;
  for (int b = 0; b < kMixerBuses; ++b) {
    body.buses[b].name = "Bus " + std::to_string(b + 1);
    body.buses[b].word = 100 + b;
    body.buses[b].level = 0x1000 * (b + 1);
    for (int i = 0; i < kMixerInputs; ++i) body.buses[b].inputs[i] = {i & 1, (i >> 1) & 1, 100 * i, i - 10};
  }
  body.boost[3] = 8;
  body.inputLevel[7] = 0x8000;
  body.buses[2].mute = 1;
  body.buses[3].inputs[19].pan = -64;
  body.model = 7;
  body.preamps[2] = {1, 200};
  return body;
}

TEST(SettingsBody, LayoutOfEveryField) {
  MemoryStream out;
  Sample().Write(out);
  const auto& bytes = out.bytes;
  // 64 bytes of boost and input level pairs, four buses of 338, the model word and four preamp
  // pairs of 8: 64 + 1352 + 4 + 32 = 1452.
  ASSERT_EQ(bytes.size(), 1452u);
  EXPECT_EQ(IntAt(bytes, 3 * 8), 8) << "boost of input 3";
  EXPECT_EQ(IntAt(bytes, 7 * 8 + 4), 0x8000) << "input level of input 7";
  // Bus b starts at 64 + b * (6 + 332): the name, then its words.
  const size_t bus2 = 64 + 2 * 338;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[bus2])), "Bus 3");
  EXPECT_EQ(IntAt(bytes, bus2 + 6), 102);
  EXPECT_EQ(IntAt(bytes, bus2 + 10), 1);
  EXPECT_EQ(IntAt(bytes, bus2 + 14), 0x3000);
  // Skips the 6 name bytes and the bus's three words (word, mute, level); each input then takes
  // four integers.
  const size_t input5 = bus2 + 18 + 5 * 16;
  EXPECT_EQ(IntAt(bytes, input5), 1);
  EXPECT_EQ(IntAt(bytes, input5 + 4), 0);
  EXPECT_EQ(IntAt(bytes, input5 + 8), 500);
  EXPECT_EQ(IntAt(bytes, input5 + 12), -5);
  // This is 1412, the last integer of the mixer part. Comparing raw bytes pins the little-endian
  // order, which IntAt, reading in host order, would not show.
  const size_t pan19 = 64 + 3 * 338 + 18 + 19 * 16 + 12;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + pan19, bytes.begin() + pan19 + 4),
            (std::vector<uint8_t>{0xC0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(IntAt(bytes, 1416), 7) << "model word";
  EXPECT_EQ(IntAt(bytes, 1420 + 2 * 8), 1);
  EXPECT_EQ(IntAt(bytes, 1420 + 2 * 8 + 4), 200);
}

TEST(SettingsBody, ReadsBackWhatWasWritten) {
  MemoryStream stream;
  ConsoleSettingsBody written = Sample();
  written.Write(stream);
  // Writing left the position at the end. The mixer part has to be read before the preamps, as
  // neither read seeks to its own part here.
  stream.Seek(0);
  ConsoleSettingsBody read;
  ASSERT_TRUE(read.ReadMixer(stream));
  ASSERT_TRUE(read.ReadPreamps(stream));
  EXPECT_TRUE(stream.AtEnd());
  MemoryStream again;
  // Writing the result again compares every stored field at once, without naming them.
  read.Write(again);
  EXPECT_EQ(again.bytes, stream.bytes);
}

TEST(SettingsBody, StreamEndingInsideAPartIsReportedNotReadAsZeros) {
  MemoryStream full;
  Sample().Write(full);
  // 1078, where the last bus begins.
  const size_t bus3Name = 64 + 3 * 338;
  const struct {
    size_t length;
    bool mixer;
    bool preamps;
  } cases[] = {
      {0, false, false},
      {63, false, false},            // inside the switches
      {bus3Name + 3, false, false},  // inside a name
      {bus3Name + 6, false, false},  // after a name, before its words
      {1415, false, false},          // one byte short of the last pan
      {1416, true, false},           // the mixer part only
      {1451, true, false},           // one byte short of the last trim
      {1452, true, true},
  };
  for (const auto& c : cases) {
    MemoryStream stream;
    stream.bytes.assign(full.bytes.begin(), full.bytes.begin() + c.length);
    ConsoleSettingsBody body;
    bool mixer = body.ReadMixer(stream);
    EXPECT_EQ(mixer, c.mixer) << c.length;
    // After a failed mixer read the position is somewhere inside that part, so the preamps are not
    // tried and their column is not checked for those rows.
    if (mixer) {
      EXPECT_EQ(body.ReadPreamps(stream), c.preamps) << c.length;
    }
  }
}

TEST(SettingsBody, OverlongNameKeeps255CharactersAndTheFieldsInStep) {
  ConsoleSettingsBody body = Sample();
  MemoryStream good;
  body.Write(good);
  // Bus 1's name replaced by 1000 characters in the file.
  MemoryStream stream;
  stream.bytes.assign(good.bytes.begin(), good.bytes.begin() + 64);
  stream.bytes.insert(stream.bytes.end(), 1000, 'x');
  // Skips the five characters of "Bus 1" but keeps the NUL behind them, which now ends the 1000
  // characters.
  stream.bytes.insert(stream.bytes.end(), good.bytes.begin() + 64 + 5, good.bytes.end());
  ConsoleSettingsBody read;
  ASSERT_TRUE(read.ReadMixer(stream));
  ASSERT_TRUE(read.ReadPreamps(stream));
  EXPECT_EQ(read.buses[0].name, std::string(255, 'x'));
  // The word is right only if the 745 characters that were not kept, and the NUL, were consumed
  // too.
  EXPECT_EQ(read.buses[0].word, 100);
  EXPECT_EQ(read.buses[3].inputs[19].pan, -64);
  EXPECT_EQ(read.preamps[2].trim, 200);

  // A name that never ends runs into the end of the file.
  MemoryStream endless;
  // No NUL follows here, so the read has to fail instead of taking the rest of the file as a name.
  endless.bytes.assign(good.bytes.begin(), good.bytes.begin() + 64);
  endless.bytes.insert(endless.bytes.end(), 5000, 'y');
  EXPECT_FALSE(ConsoleSettingsBody().ReadMixer(endless));
}

}  // namespace
