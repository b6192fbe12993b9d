// The one WAV reader and writer: hostile headers refused before anything is
// read, sizes clipped to the file, frames on demand, and a writer whose file
// is valid after every write.
#include "zelqwave/wav_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "zelq_test.h"

namespace zelqwave {
namespace {

using namespace std::string_literals;

// A file's bytes, field by field.
struct Bytes {
  std::string s;
  // Exactly four bytes are taken, whatever the length of the text, so the tag must have four
  // characters: "fmt " needs its trailing space.
  Bytes& Text(const char* t) { return s.append(t, 4), *this; }
  template <class T>
  Bytes& Put(T v) {
    // The bytes go in as the host stores them, so the fields are little-endian, as WAV wants, on a
    // little-endian host. The width follows from T: callers name the type for a plain literal,
    // since Put(0) would add an int and not necessarily the width meant.
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Bytes& Zeros(size_t n) { return s.append(n, '\0'), *this; }
};

// The defaults make a valid stereo 16-bit file of 1000 frames. Test cases fill the struct by
// position, so the order of the fields is part of each table below. The claimed and the real data
// size are separate so that a header can lie about its data.
struct Header {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 48000;
  uint16_t align = 4;
  uint16_t bits = 16;
  uint32_t fmtSize = 16;
  uint16_t subTag = 1;       // extensible only
  uint32_t dataSize = 4000;  // claimed
  size_t dataBytes = 4000;   // there
};

// The size of the format chunk, not the tag, decides whether the extension is written, so a case
// can pair an extensible tag with a chunk too short for it. fmtSize must be at least 16, because
// fmtSize - 16 is unsigned and would wrap to a huge count of zeros.
std::string Make(const Header& h) {
  Bytes b;
  b.Text("RIFF").Put<uint32_t>(0xFFFFFFFF).Text("WAVE").Text("fmt ").Put(h.fmtSize);
  b.Put(h.tag).Put(h.channels).Put(h.rate).Put<uint32_t>(h.rate * h.align).Put(h.align).Put(h.bits);
  if (h.fmtSize >= 40) {
    // These fields and the tail add 2 + 2 + 4 + 2 + 14 = 24 bytes to the 16 already written, which
    // gives the 40 the chunk claims. The first two bytes of the sub-format come from subTag, so
    // one field turns PCM into float or into something unknown.
    b.Put<uint16_t>(22).Put(h.bits).Put<uint32_t>(3).Put(h.subTag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.s.append(reinterpret_cast<const char*>(tail), sizeof tail);
    b.Zeros(h.fmtSize - 40);
  } else {
    b.Zeros(h.fmtSize - 16);
  }
  b.Text("data").Put(h.dataSize);
  for (size_t i = 0; i < h.dataBytes; ++i) b.s.push_back(static_cast<char>(i * 7));
  return b.s;
}

std::string Save(const std::string& name, const std::string& bytes) {
  std::string path = (zelq::testing::Root() / name).string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // reader opens the path. Saving under the same name again replaces the content, which lets loops
  // reuse one file.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(WavReader, RefusesHostileHeadersBeforeReadingAnything) {
  struct Case {
    const char* what;
    Header header;
    const char* said;  // in the reason
  };
  // The first two cases have an align field that agrees with a product cut to 16 bits: 21846 * 3 =
  // 65538, which wraps to 2, and 16385 * 4 = 65540, which wraps to 4. Comparing align in 16 bits
  // would pass them, so the reason must name the channels.
  const Case cases[] = {
      {"align wraps: 21846 channels of 24 bits", {1, 21846, 48000, 2, 24}, "channels"},
      {"align wraps: 16385 channels of 32 bits", {1, 16385, 48000, 4, 32}, "channels"},
      {"65 channels", {1, 65, 48000, 130, 16}, "65 channels"},
      {"no channels", {1, 0, 48000, 0, 16}, "0 channels"},
      {"8-bit", {1, 2, 48000, 2, 8}, "8-bit"},
      {"12-bit", {1, 2, 48000, 4, 12}, "12-bit"},
      {"float", {3, 2, 48000, 8, 32}, "floating-point"},
      {"extensible float", {0xFFFE, 2, 48000, 8, 32, 40, 3}, "floating-point"},
      {"extensible, unknown sub-format", {0xFFFE, 2, 48000, 8, 32, 40, 0x55}, "not PCM"},
      {"extensible, chunk too short", {0xFFFE, 2, 48000, 8, 32, 18}, "too short"},
      {"compressed", {2, 2, 48000, 4, 16}, "not PCM"},
      {"align lies", {1, 2, 48000, 8, 16}, "8 bytes a frame"},
      {"rate 0", {1, 2, 0, 4, 16}, "rate of 0 Hz"},
      {"rate 1e9", {1, 2, 1000000000, 4, 16}, "rate of 1000000000 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(Save("hostile.wav", Make(c.header)), {}, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    int32_t sample;
    EXPECT_EQ(reader.Read(1, &sample), 0u) << "a refused file gives nothing";
  }
}

TEST(WavReader, RefusesWhatIsNotAWavFileWithAReason) {
  const std::string root = zelq::testing::Root().string();
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test. The
  // reader has to find out what the path is without waiting on it.
  ASSERT_EQ(mkfifo((root + "/fifo.wav").c_str(), 0600), 0);
  // 36 bytes are the 12 of the RIFF header, the 8 of the chunk header and the 16 of the format, so
  // the cut falls just before "data".
  std::string fmtOnly = Make({}).substr(0, 36);
  // The s suffix keeps the zero bytes; a plain literal would end at the first one. The loop then
  // adds 5000 empty chunks of 8 bytes, a small file that still makes a reader walk without ever
  // meeting a format.
  std::string manyChunks = "RIFF\0\0\0\0WAVE"s;
  for (int i = 0; i < 5000; ++i) manyChunks += "JUNK\0\0\0\0"s;
  struct Case {
    std::string path;
    const char* said;
  };
  // /proc/self/mem counts as a regular file, but a read at its start fails, so it gets past the
  // check of the file type and must be refused when the header can't be read.
  const Case cases[] = {
      {root, "folder"},
      {root + "/fifo.wav", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/proc/self/mem", "not a WAV file"},
      {root + "/missing.wav", "cannot open"},
      {Save("short.wav", "RIFF"), "too short"},
      {Save("riff.wav", "RIFX\4\0\0\0WAVEfmt "s), "not a WAV file"},
      {Save("fmtonly.wav", fmtOnly), "no data chunk"},
      {Save("nofmt.wav", "RIFF\0\0\0\0WAVEdata\4\0\0\0abcd"s), "no format chunk"},
      {Save("chunks.wav", manyChunks), "too many chunks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WavReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(c.path, {}, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    WavFile whole;
    EXPECT_FALSE(ReadWav(c.path, &whole, &error)) << "the whole-file reader refuses the same";
  }
}

TEST(WavReader, ClipsTheDataToTheFileAndToWholeFrames) {
  struct Case {
    const char* what;
    Header header;
    uint64_t frames;
  };
  // The frames expected are the smaller of claimed and present bytes, divided by the frame size
  // and rounded down: 14 bytes at 4 a frame give 3, a claim of 8 gives 2 although 4000 are there,
  // and 7 bytes of 24-bit mono give 2.
  const Case cases[] = {
      {"claims 1 GB, holds 10 frames", {1, 2, 48000, 4, 16, 16, 1, 1u << 30, 40}, 10},
      {"claims 4 GiB, holds 3 frames and a half", {1, 2, 48000, 4, 16, 16, 1, 0xFFFFFFFF, 14}, 3},
      {"claims less than it holds", {1, 2, 48000, 4, 16, 16, 1, 8, 4000}, 2},
      {"24-bit mono, odd size", {1, 1, 44100, 3, 24, 16, 1, 7, 7}, 2},
      {"extensible PCM, 32 bits", {0xFFFE, 2, 96000, 8, 32, 40, 1, 80, 80}, 10},
      {"a longer format chunk", {1, 2, 48000, 4, 16, 18, 1, 40, 40}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(Save("clip.wav", Make(c.header)), {}, &error)) << error;
    EXPECT_EQ(reader.Frames(), c.frames);
    // The buffer has room for the five extra frames asked for, so a reader that fails to clip
    // shows up in the returned count rather than by writing past the end.
    std::vector<int32_t> samples((c.frames + 5) * c.header.channels);
    EXPECT_EQ(reader.Read(c.frames + 5, samples.data()), c.frames);
    EXPECT_EQ(reader.FramesLeft(), 0u);
    EXPECT_EQ(reader.Read(1, samples.data()), 0u);
  }
}

TEST(WavReader, FindsChunksInAnyOrderAndReadsFramesOnDemand) {
  Bytes b;
  // The chunk claims 3 bytes but takes 4. A reader that forgets the pad byte would look for the
  // next chunk's tag one byte too early and miss the data.
  b.Text("RIFF").Put<uint32_t>(0).Text("WAVE").Text("LIST").Put<uint32_t>(3).Zeros(4);  // odd: padded
  // 12 bytes are three stereo 16-bit frames. The data comes before the format, so the reader can't
  // know the frame size yet and has to remember where the data lies.
  b.Text("data").Put<uint32_t>(12);
  for (int16_t v : {1, -1, 2, -2, 0x7FFF, -0x8000}) b.Put(v);
  b.Text("fmt ").Put<uint32_t>(16).Put<uint16_t>(1).Put<uint16_t>(2).Put<uint32_t>(48000).Put<uint32_t>(192000);
  b.Put<uint16_t>(4).Put<uint16_t>(16);
  WavReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(Save("order.wav", b.s), {}, &error)) << error;
  EXPECT_EQ(reader.Format(), (WavFormat{2, 16, 48000}));
  int32_t two[4];
  // Samples come out left-aligned in 32 bits whatever the file's width, so a 16-bit value is
  // multiplied by 65536. two[3] is the right sample of the second frame, -2.
  ASSERT_EQ(reader.Read(2, two), 2u);
  EXPECT_EQ(two[0], 1 << 16);
  EXPECT_EQ(two[3], -2 * 65536);
  ASSERT_EQ(reader.Read(2, two), 1u) << "what is left";
  EXPECT_EQ(two[0], 0x7FFF0000);
  EXPECT_EQ(two[1], INT32_MIN);
}

TEST(WavReader, TakesTheLimitsItIsGiven) {
  std::string path = Save("six.wav", Make({1, 6, 44100, 12, 16, 16, 1, 120, 120}));
  std::string error;
  WavReader reader;
  // The limits are the most channels, the lowest rate and the highest rate. Each refusal breaks
  // just one of them for this file of 6 channels at 44100 Hz, and the last call shows that the
  // bounds themselves are accepted and that a reader can be opened again after a refusal.
  EXPECT_FALSE(reader.Open(path, {4, 8000, 768000}, &error));
  EXPECT_NE(error.find("1 to 4 are taken"), std::string::npos) << error;
  EXPECT_FALSE(reader.Open(path, {64, 48000, 48000}, &error));
  EXPECT_NE(error.find("44100 Hz"), std::string::npos) << error;
  EXPECT_TRUE(reader.Open(path, {6, 44100, 44100}, &error)) << error;
}

TEST(WavWriter, RoundTripsEveryWidth) {
  for (uint16_t bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    WavFile wav;
    wav.format = {3, bits, 44100};
    // 5000 frames of 3 channels. i / 7 keeps the pattern from repeating every 256 bytes, so a
    // block that was moved or written twice would not compare equal.
    for (int i = 0; i < 3 * 5000 * bits / 8; ++i) wav.data.push_back(static_cast<uint8_t>(i * 31 + i / 7));
    std::string error;
    std::string path = (zelq::testing::Root() / "round.wav").string();
    ASSERT_TRUE(WriteWav(path, wav, &error)) << error;
    WavFile back;
    ASSERT_TRUE(ReadWav(path, &back, &error)) << error;
    EXPECT_EQ(back.format, wav.format);
    EXPECT_TRUE(back.data == wav.data);
    EXPECT_EQ(zelq::testing::FileContent(path).size(), 44 + wav.data.size());
  }
}

TEST(WavWriter, TheFileIsValidAfterEveryWrite) {
  std::string path = (zelq::testing::Root() / "take.wav").string();
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(path, {2, 24, 48000}, WavWriter::Replace::kNow, &error)) << error;
  std::vector<int32_t> samples(2 * 100);
  // A 24-bit sample sits in the upper three bytes of the 32, so the lowest byte is left zero and
  // the value survives the round trip exactly.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i << 8);
  // Each pass reads the file before it writes, so the first one checks the empty file that Create
  // leaves behind, with 0 frames.
  for (uint64_t written = 0; written < 300; written += 100) {
    WavFile seen;
    ASSERT_TRUE(ReadWav(path, &seen, &error)) << error;
    EXPECT_EQ(seen.Frames(), written) << "the header claims exactly what is there";
    ASSERT_TRUE(writer.Write(samples.data(), 100)) << writer.Error();
  }
  // The process dies here: no Finish.
  WavFile seen;
  ASSERT_TRUE(ReadWav(path, &seen, &error)) << error;
  ASSERT_EQ(seen.Frames(), 300u);
  // Frame 299 is the last of the third block of 100, so its right sample is number 99 * 2 + 1 =
  // 199 of the buffer.
  EXPECT_EQ(seen.Sample(299, 1), samples[199]);
  const std::string bytes = zelq::testing::FileContent(path);
  uint32_t riff, data;
  // Both sizes are read straight from the file, since a reader that clips would hide a wrong
  // claim: 1800 bytes of data and 44 of header make the RIFF size 1836.
  std::memcpy(&riff, bytes.data() + 4, 4);
  std::memcpy(&data, bytes.data() + 40, 4);
  EXPECT_EQ(riff, bytes.size() - 8);
  EXPECT_EQ(data, 300u * 6);
}

TEST(WavWriter, AFullOrUnwritablePlaceIsAnErrorAtOnce) {
  struct Case {
    std::string path;
    const char* said;
  };
  // /dev/full can be opened but fails each write for lack of space, so the error shows up in
  // Create only because Create already writes the header.
  const Case cases[] = {
      {"/dev/full", "No space left"},
      {(zelq::testing::Root() / "no" / "such" / "folder.wav").string(), "No such file"},
      {zelq::testing::Root().string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WavWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Create(c.path, {2, 16, 48000}, WavWriter::Replace::kNow, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    int32_t s[2] = {};
    EXPECT_FALSE(writer.Write(s, 1));
    EXPECT_FALSE(writer.Finish(&error));
  }
}

TEST(WavWriter, ReplacesAnEarlierFileOnlyWhenTheNewOneIsComplete) {
  const std::string path = (zelq::testing::Root() / "keep.wav").string();
  const std::string partial = WavWriter::PartialPath(path).string();
  std::string error;
  WavFile earlier;
  earlier.format = {1, 16, 48000};
  earlier.data.assign(200, 7);
  ASSERT_TRUE(WriteWav(path, earlier, &error)) << error;
  const std::string before = zelq::testing::FileContent(path);
  {
    // The inner scope destroys the writer without Finish. That must leave the partial file in
    // place and must not move it over the earlier one.
    WavWriter writer;
    ASSERT_TRUE(writer.Create(path, {1, 16, 48000}, WavWriter::Replace::kOnFinish, &error)) << error;
    int32_t s[50] = {};
    ASSERT_TRUE(writer.Write(s, 50));
    EXPECT_EQ(zelq::testing::FileContent(path), before) << "the earlier file stands while recording";
    // Killed here: the earlier file and the partial one both stand.
  }
  EXPECT_EQ(zelq::testing::FileContent(path), before);
  WavFile cut;
  ASSERT_TRUE(ReadWav(partial, &cut, &error)) << error;
  EXPECT_EQ(cut.Frames(), 50u);

  WavWriter again;
  EXPECT_FALSE(again.Create(path, {1, 16, 48000}, WavWriter::Replace::kOnFinish, &error))
      << "a partial take left there is not overwritten";
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_EQ(zelq::testing::FileContent(partial).size(), 44u + 100);

  // Create refuses as long as the partial file exists, so the take that was cut short has to be
  // removed by hand before the same writer can start anew.
  ASSERT_EQ(unlink(partial.c_str()), 0);
  ASSERT_TRUE(again.Create(path, {1, 16, 48000}, WavWriter::Replace::kOnFinish, &error)) << error;
  int32_t s[10] = {};
  ASSERT_TRUE(again.Write(s, 10));
  ASSERT_TRUE(again.Finish(&error)) << error;
  WavFile now;
  ASSERT_TRUE(ReadWav(path, &now, &error)) << error;
  EXPECT_EQ(now.Frames(), 10u);
  EXPECT_FALSE(std::filesystem::exists(partial));

  WavWriter device;
  EXPECT_FALSE(device.Create("/dev/null", {1, 16, 48000}, WavWriter::Replace::kOnFinish, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace zelqwave
