// The GSIF road: zelqbusd with Brolvane inside, zelqgsif streaming through
// the GSIF host there, zelqbusctl recording the outputs and feeding the
// inputs. The clock moves only when the test says.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>

#include "child_process.h"
#include "daemon_road.h"
#include "zelq/machine.h"
#include "zelq_test.h"
#include "zelqbus/door_client.h"
#include "zelqwave/wav_file.h"

namespace gsifhost {
namespace {

using zelq::testing::ChildProcess;

// Interleaved samples, each in the high bits of 32.
struct Wav {
  uint32_t rate = 48000;
  uint16_t channels = 0;
  std::vector<int32_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

bool WriteWav(const std::string& path, const Wav& wav, std::string* error) {
  zelqwave::WavWriter writer;
  if (!writer.Create(path, {wav.channels, 32, wav.rate}, zelqwave::WavWriter::Replace::kNow, error)) return false;
  if (!writer.Write(wav.samples.data(), wav.Frames())) return *error = writer.Error(), false;
  return writer.Finish(error);
}

// A stereo file with no silent frame: a sine on the left, negative values
// on the right, low bits set (16-bit files hold only the high half).
Wav Tone(size_t frames, bool sixteen) {
  Wav wav;
  wav.channels = 2;
  for (size_t i = 0; i < frames; ++i) {
    int32_t left = static_cast<int32_t>(std::lround(20000 * std::sin(static_cast<double>(i) / 17))) | 1;
    int32_t right = -static_cast<int32_t>(i % 30000) - 1;
    for (int32_t s : {left, right})
      wav.samples.push_back(sixteen ? static_cast<int32_t>(static_cast<uint32_t>(s) << 16)
                                    : static_cast<int32_t>(static_cast<uint32_t>(s) << 14 | (i & 0x3FFF)));
  }
  return wav;
}

// 16-bit files as the reader of the recordings writes them.
bool WriteWav16(const std::string& path, const Wav& wav, std::string* error) {
  zelqwave::WavFile out;
  out.format = {wav.channels, 16, wav.rate};
  for (int32_t s : wav.samples)
    for (int b = 2; b < 4; ++b) out.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
  return zelqwave::WriteWav(path, out, error);
}

class GsifRoad : public zelq::testing::DaemonRoad {
 protected:
  // Frames of the recording before the first one that is not silent.
  static size_t Lead(const zelqwave::WavFile& got) {
    size_t first = 0;
    while (first < got.Frames() && got.Sample(first, 0) == 0 && got.Sample(first, 1) == 0) ++first;
    return first;
  }
};

TEST_F(GsifRoad, AStreamedFileComesOutOfTheRecordingSampleExact) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    Wav tone = Tone(3000, bits == 16);
    std::string error;
    ASSERT_TRUE(bits == 32 ? WriteWav(File("tone.wav"), tone, &error) : WriteWav16(File("tone.wav"), tone, &error))
        << error;
    EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 " + std::to_string(bits)), "recording outputs 1-2\n");
    ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
    EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
    EXPECT_EQ(RunUntilEnded(play), 0);
    EXPECT_EQ(Panel("record stop").rfind("recorded ", 0), 0u);
    zelqwave::WavFile out;
    ASSERT_TRUE(zelqwave::ReadWav(File("out.wav"), &out, &error)) << error;
    size_t first = Lead(out);
    ASSERT_GE(out.Frames(), first + tone.Frames());
    for (size_t f = 0; f < tone.Frames(); ++f)
      for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(out.Sample(first + f, c), tone.samples[f * 2 + c]) << f;
    for (size_t f = first + tone.Frames(); f < out.Frames(); ++f) ASSERT_EQ(out.Sample(f, 0), 0) << f;
  }
}

TEST_F(GsifRoad, AFedFileIsWhatZelqgsifRecords) {
  Wav tone = Tone(2000, false);
  std::string error;
  ASSERT_TRUE(WriteWav(File("in.wav"), tone, &error)) << error;
  Panel("advance 1");
  ChildProcess record(ZELQGSIF_PATH, {"--record", File("got.wav"), "--inputs", "2,3", "--frames", "6000"});
  // The stream runs once the program says it records; then the feed.
  EXPECT_EQ(record.ReadLine().rfind("recording ", 0), 0u);
  EXPECT_EQ(Panel("feed " + File("in.wav") + " 3"), "feeding inputs 3-4 with 2000 frames\n");
  EXPECT_EQ(RunUntilEnded(record), 0);
  zelqwave::WavFile got;
  ASSERT_TRUE(zelqwave::ReadWav(File("got.wav"), &got, &error)) << error;
  ASSERT_EQ(got.Frames(), 6000u);
  size_t first = Lead(got);
  ASSERT_GE(got.Frames(), first + tone.Frames());
  for (size_t f = 0; f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(got.Sample(first + f, c), tone.samples[f * 2 + c]) << f;
}

// The one interface leaves under a running host: its program ends with an
// error rather than waiting, and once the interface is back a new stream
// plays whole.
TEST_F(GsifRoad, UnplugAndReplugWhileAHostStreams) {
  Panel("unplug 2");
  Panel("advance 1");
  Wav tone = Tone(9600, false);
  std::string error;
  ASSERT_TRUE(WriteWav(File("tone.wav"), tone, &error)) << error;
  ChildProcess cut(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(cut.ReadLine().rfind("playing ", 0), 0u);
  for (int i = 0; i < 10; ++i) Panel("advance 5");
  Panel("unplug 1");
  Panel("advance 5");
  EXPECT_EQ(cut.Wait(), 1) << "the stream ended with its interface";
  Panel("plug 1");
  Panel("advance 1");
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 32"), "recording outputs 1-2\n");
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  EXPECT_EQ(RunUntilEnded(play), 0);
  EXPECT_EQ(Panel("record stop").rfind("recorded ", 0), 0u);
  zelqwave::WavFile out;
  ASSERT_TRUE(zelqwave::ReadWav(File("out.wav"), &out, &error)) << error;
  size_t first = Lead(out);
  ASSERT_GE(out.Frames(), first + tone.Frames());
  for (size_t f = 0; f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(out.Sample(first + f, c), tone.samples[f * 2 + c]) << f;
}

std::string Ask(const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string path = (zelq::RunDir() / "gsif.sock").string();
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string reply;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
  close(fd);
  return reply;
}

// A program killed while its interface is away leaves the door free.
TEST_F(GsifRoad, AProgramThatGoesAwayEndsItsStream) {
  Wav tone = Tone(4800, false);
  std::string error;
  ASSERT_TRUE(WriteWav(File("tone.wav"), tone, &error)) << error;
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  Panel("unplug 1");
  Panel("advance 5");
  play.Kill();
  play.Wait();
  Panel("plug 1");
  EXPECT_TRUE(zelq::testing::AwaitCondition(
      [] { return Ask("stream\t63\t-\t48000\t10\n") != "error: another host streams through the interface"; }));
  ChildProcess record(ZELQGSIF_PATH, {"--record", File("got.wav"), "--frames", "256"});
  EXPECT_EQ(record.ReadLine().rfind("recording ", 0), 0u);
  EXPECT_EQ(RunUntilEnded(record), 0);
}

// What another program of the user may say to the GSIF door: every number
// that is no number or out of range, a channel twice or past the
// interface's, a second host while one streams, all get an error answer,
// and the door goes on serving.
TEST_F(GsifRoad, GarbledRequestsAreRefusedAndTheDaemonServesOn) {
  for (const char* line : {"stream\ttwo\t-\t48000\t10\n", "stream\t0,0\t-\t48000\t10\n", "stream\t64\t-\t48000\t10\n",
                           "stream\t0,\t-\t48000\t10\n", "stream\t-1\t-\t48000\t10\n", "stream\t0\t-\t-1\t10\n",
                           "stream\t0\t-\t48000\t99999999999999999999\n", "stream\t0\t-\t48000\t0\n",
                           "stream\t-\t-\t48000\t10\n", "stream\t0\t-\t12345\t10\n", "stream\t0\t-\t48000\n",
                           "play\t0\t-\t48000\t10\n", "stream\t60\t-\t48000\t10\n", "\n"})
    EXPECT_EQ(Ask(line).rfind("error:", 0), 0u) << line;
  ChildProcess record(ZELQGSIF_PATH, {"--record", File("got.wav"), "--frames", "512"});
  EXPECT_EQ(record.ReadLine().rfind("recording ", 0), 0u);
  EXPECT_EQ(Ask("stream\t-\t0\t48000\t10\n"), "error: another host streams through the interface");
  EXPECT_EQ(RunUntilEnded(record), 0);
  zelqwave::WavFile got;
  std::string error;
  ASSERT_TRUE(zelqwave::ReadWav(File("got.wav"), &got, &error)) << error;
  EXPECT_EQ(got.Frames(), 512u);
}

// The daemon gives a program a fifth of a second to send what it announced.
class GsifStall : public GsifRoad {
 protected:
  std::vector<std::string> DaemonArgs() const override { return {"--manual-clock", "--peer-timeout-ms", "200"}; }
};

TEST_F(GsifStall, AHostThatStopsSendingLetsTheInterfaceGo) {
  const std::string header = "stream\t0,1\t-\t48000\t1000\n";
  std::string someSamples(400, '\0');
  for (const std::string& sent : {header, header + someSamples}) {
    SCOPED_TRACE(sent.size());
    int fd = zelqbus::ConnectDoor("gsif.sock");
    ASSERT_TRUE(zelqbus::WriteAll(fd, sent.data(), sent.size()));
    std::string line, why;
    EXPECT_TRUE(zelqbus::ReadDoorAnswer(fd, &line, &why, std::chrono::milliseconds(zelq::testing::kHangGuardMs)))
        << why;
    EXPECT_EQ(line, "error: no samples came within the time allowed");
    close(fd);
    ChildProcess record(ZELQGSIF_PATH, {"--record", File("got.wav"), "--frames", "256"});
    EXPECT_EQ(record.ReadLine().rfind("recording ", 0), 0u) << "the interface is free";
    EXPECT_EQ(RunUntilEnded(record), 0);
  }
}

// What zelqgsif says on both its streams, and its exit code.
std::pair<std::string, int> Said(const std::vector<std::string>& args) {
  std::string line = std::string("exec '") + ZELQGSIF_PATH + "'";
  for (const std::string& a : args) line += " '" + a + "'";
  ChildProcess run("/bin/sh", {"-c", line + " 2>&1"});
  std::string all;
  for (std::string l; !(l = run.ReadLine()).empty();) all += l + "\n";
  return {all, run.Wait()};
}

// Files it cannot play and arguments it cannot take are refused in words,
// before any stream.
TEST_F(GsifRoad, UnplayableFilesAndBadArgumentsAreRefusedInWords) {
  // Extensible float: the samples are not integers to play as they are.
  std::string ext = "RIFF....WAVEfmt ";
  auto put = [&](auto v) { ext.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(uint32_t{40}), put(uint16_t{0xFFFE}), put(uint16_t{2}), put(uint32_t{48000}), put(uint32_t{384000});
  put(uint16_t{8}), put(uint16_t{32}), put(uint16_t{22}), put(uint16_t{32}), put(uint32_t{3}), put(uint16_t{3});
  ext += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14) + "data";
  put(uint32_t{8000});
  ext += std::string(8000, '\0');
  std::FILE* f = std::fopen(File("float.wav").c_str(), "wb");
  std::fwrite(ext.data(), 1, ext.size(), f);
  std::fclose(f);
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"--play", File("float.wav")}, "floating-point"},
      {{"--play", zelq::MachineRoot().string()}, "folder"},
      {{"--play", "/proc/self/mem"}, "not a WAV file"},
      {{"--record", File("r.wav"), "--frames", "4294967296"}, "--frames takes"},
      {{"--record", File("r.wav"), "--frames", "lots"}, "--frames takes"},
      {{"--record", File("r.wav"), "--rate", "0"}, "--rate takes"},
      {{"--record", File("r.wav"), "--inputs", "1,99"}, "--inputs takes"},
      {{"--play", File("tone.wav"), "--outputs", "0,0"}, "--outputs takes"},
      {{"--record", "/dev/full"}, "No space left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto [said, code] = Said(c.args);
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  EXPECT_EQ(Ask("stream\t-\t0\t48000\t10\n").rfind("ok ", 0), 0u) << "no stream was left holding the interface";
}

// The daemon dies under a recording: what came before is a valid file.
TEST_F(GsifRoad, ARecordingCutByTheDaemonKeepsItsPart) {
  Panel("signal 1 1 sine -6 1000");
  Panel("advance 1");
  ChildProcess record(ZELQGSIF_PATH, {"--record", File("got.wav"), "--frames", "480000"});
  EXPECT_EQ(record.ReadLine().rfind("recording ", 0), 0u);
  zelqwave::WavFile got;
  std::string error;
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] {
    Panel("advance 20");
    return zelqwave::ReadWav(File("got.wav"), &got, &error) && got.Frames() >= 4800;
  }));
  EndDaemon(SIGKILL);
  EXPECT_EQ(record.Wait(), 1) << "a stream cut short is a failure";
  ASSERT_TRUE(zelqwave::ReadWav(File("got.wav"), &got, &error)) << error;
  EXPECT_GE(got.Frames(), 4800u);
  EXPECT_LT(got.Frames(), 480000u);
  EXPECT_EQ(zelq::testing::FileContent(File("got.wav")).size(), 44 + got.data.size());
  int32_t peak = 0;
  for (size_t f = 0; f < got.Frames(); ++f) peak = std::max(peak, got.Sample(f, 0) / 2);
  EXPECT_GT(peak, 1 << 28) << "input 1's sine is in the part kept";
}

}  // namespace
}  // namespace gsifhost
