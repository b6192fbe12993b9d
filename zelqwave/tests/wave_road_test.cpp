// The user's road: zelqbusd with the wave driver inside, zelqwave playing
// and recording, zelqbusctl recording the outputs and feeding the inputs.
// The clock moves only when the test says.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "child_process.h"
#include "daemon_road.h"
#include "zelq/machine.h"
#include "zelq_test.h"
#include "zelqbus/control_socket.h"
#include "zelqwave/wav_file.h"

namespace zelqwave {
namespace {

using zelq::testing::ChildProcess;

// A stereo file: a sine on the left, a falling ramp of negative values on
// the right, no silent frame.
WavFile Tone(uint16_t bits, size_t frames) {
  WavFile wav;
  wav.format = {2, bits, 48000};
  for (size_t i = 0; i < frames; ++i) {
    // Setting the lowest bit makes each left sample odd and so never zero, even where the sine
    // crosses it. The tests rely on this to find the first frame of the tone after leading
    // silence; frame 0 is (1, -1).
    int32_t left = static_cast<int32_t>(std::lround(20000 * std::sin(static_cast<double>(i) / 17))) | 1;
    int32_t right = -static_cast<int32_t>(i % 30000) - 1;
    for (int32_t s : {left, right}) {
      // The 32-bit file carries the same values in its upper half. The largest size, 30000 * 65536
      // = 1966080000, still fits an int32_t.
      if (bits == 32) s *= 65536;
      // Bytes go out lowest first. The shift is done on the unsigned value, and for 16 bits only
      // the low two bytes are taken, which are the sample in two's complement.
      for (int b = 0; b < bits / 8; ++b) wav.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
    }
  }
  return wav;
}

class WaveRoad : public zelq::testing::DaemonRoad {};

TEST_F(WaveRoad, APlayedFileComesOutOfTheRecordingUnchanged) {
  WavFile tone = Tone(16, 4800);
  std::string error;
  ASSERT_TRUE(WriteWav(File("tone.wav"), tone, &error)) << error;
  ChildProcess list(ZELQWAVE_PATH, {"list"});
  EXPECT_EQ(list.ReadLine().substr(0, 44), "play     ZIZirovAOutput1    ZELQ Analog 1-2");
  EXPECT_EQ(list.Wait(), 0);

  // The recording starts before the player, so nothing of the file can be missed; the price is
  // silence of unknown length in front of it, which the search below skips.
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(play), 0);
  EXPECT_EQ(Panel("record stop").rfind("recorded ", 0), 0u);
  WavFile out;
  ASSERT_TRUE(ReadWav(File("out.wav"), &out, &error)) << error;
  EXPECT_EQ(out.format, tone.format);
  size_t first = 0;
  while (first < out.Frames() && out.Sample(first, 0) == 0 && out.Sample(first, 1) == 0) ++first;
  ASSERT_GE(out.Frames(), first + tone.Frames());
  // A stereo 16-bit frame is 4 bytes, so first * 4 is the byte at which the tone begins. Comparing
  // raw bytes covers both channels at once.
  std::vector<uint8_t> played(out.data.begin() + static_cast<std::ptrdiff_t>(first * 4),
                              out.data.begin() + static_cast<std::ptrdiff_t>((first + tone.Frames()) * 4));
  EXPECT_TRUE(played == tone.data) << "the samples, in order, none lost";
  for (size_t f = first + tone.Frames(); f < out.Frames(); ++f) ASSERT_EQ(out.Sample(f, 0), 0) << f;
}

TEST_F(WaveRoad, AFedFileIsWhatARecordingProgramGets) {
  // 2000 frames are fed into a recording of 6000, which leaves room for silence before and after
  // the tone.
  WavFile tone = Tone(32, 2000);
  std::string error;
  ASSERT_TRUE(WriteWav(File("in.wav"), tone, &error)) << error;
  Panel("advance 1");
  ChildProcess record(ZELQWAVE_PATH, {"record", "ZIZirovAInput2", File("got.wav"), "6000", "2", "32"});
  // The program's stream runs once it says it records; then the feed.
  EXPECT_EQ(record.ReadLine(), "recording 6000 frames from ZIZirovAInput2");
  // The feed starts at input 3 and a stereo file takes the next one too, so it arrives on inputs
  // 3-4, the pair that ZIZirovAInput2 records.
  std::string fed = Panel("feed " + File("in.wav") + " 3");
  EXPECT_EQ(fed, "feeding inputs 3-4 with 2000 frames\n");
  EXPECT_EQ(RunUntilEnded(record), 0);
  WavFile got;
  ASSERT_TRUE(ReadWav(File("got.wav"), &got, &error)) << error;
  ASSERT_EQ(got.Frames(), 6000u);
  size_t first = 0;
  while (first < got.Frames() && got.Sample(first, 0) == 0) ++first;
  ASSERT_GE(got.Frames(), first + tone.Frames());
  // With the start fixed by the first nonzero left sample, each later frame must match at the same
  // distance, so a single lost or repeated frame fails here.
  for (size_t f = 0; f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(got.Sample(first + f, c), tone.Sample(f, c)) << f;
}

// Bus 1's master meters as the console reads them.
std::pair<uint32_t, uint32_t> MasterMeters() {
  ChildProcess client(ZELQBUS_CLIENT_PATH, {"meters"});
  // The status starts at 1, so a line that can't be parsed fails the status check as well, instead
  // of passing as meters at zero.
  unsigned left = 0, right = 0, status = 1;
  std::string line = client.ReadLine();
  EXPECT_EQ(std::sscanf(line.c_str(), "meters %u %u status %u", &left, &right, &status), 3) << line;
  EXPECT_EQ(status, 0u);
  client.Wait();
  return {left, right};
}

TEST_F(WaveRoad, APlayedFileMovesTheMasterMetersOfTheBusAtThoseOutputs) {
  // A loud tone: -1.1 dBFS on the left, half of that on the right.
  WavFile loud;
  loud.format = {2, 16, 48000};
  // Half a second at 48000 Hz, left and right interleaved by the inner loop.
  for (size_t i = 0; i < 24000; ++i)
    for (double level : {29000.0, 14500.0}) {
      auto s = static_cast<int16_t>(std::lround(level * std::sin(static_cast<double>(i) * 2 * M_PI * 440 / 48000)));
      loud.data.push_back(static_cast<uint8_t>(s));
      // The sample is made unsigned before the shift so that the high byte of a negative value
      // comes out as its bit pattern.
      loud.data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  std::string error;
  ASSERT_TRUE(WriteWav(File("loud.wav"), loud, &error)) << error;
  Panel("advance 1");
  ChildProcess include(ZELQBUS_CLIENT_PATH, {"computer-output", "1"});
  EXPECT_EQ(include.ReadLine(), "status 0");
  EXPECT_EQ(include.Wait(), 0);
  // This baseline shows that including the computer output does not itself move the meters, so
  // what is read later comes from the file.
  EXPECT_EQ(MasterMeters(), std::make_pair(0u, 0u)) << "nothing plays yet";

  ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("loud.wav")});
  uint32_t left = 0, right = 0;
  // The player can only finish as the clock is advanced, so the loop moves it in small steps and
  // looks at the meters after each. A reading is just one moment, hence the maximum over the whole
  // file.
  while (!play.Ended(0)) {
    Panel("advance 20");
    auto [l, r] = MasterMeters();
    left = std::max(left, l);
    right = std::max(right, r);
  }
  EXPECT_EQ(play.Wait(), 0);
  EXPECT_NEAR(left, 29000, 300) << "bus 1 feeds Analog 1-2 and includes the computer output";
  EXPECT_NEAR(right, 14500, 300);
  // The clock stands still after the player has ended, so it has to be advanced before the meters
  // can fall.
  Panel("advance 100");
  EXPECT_EQ(MasterMeters(), std::make_pair(0u, 0u)) << "the meters fall back after the file";
}

TEST_F(WaveRoad, ARecordingProgramGetsTheInputsTestSignal) {
  Panel("signal 1 3 sine -6 1000");
  Panel("advance 1");
  ChildProcess record(ZELQWAVE_PATH, {"record", "ZIZirovAInput2", File("sig.wav"), "4800", "2", "16"});
  EXPECT_EQ(record.ReadLine(), "recording 4800 frames from ZIZirovAInput2");
  EXPECT_EQ(RunUntilEnded(record), 0);
  WavFile got;
  std::string error;
  ASSERT_TRUE(ReadWav(File("sig.wav"), &got, &error)) << error;
  int32_t peak3 = 0, peak4 = 0;  // the samples in 32-bit scale
  for (size_t f = 0; f < got.Frames(); ++f) {
    // Halving before abs avoids the one value whose absolute value does not fit, INT32_MIN. A
    // 16-bit sample s arrives as s * 65536, so half of it is s * 32768, and the division by 32768
    // below gives s back.
    peak3 = std::max(peak3, std::abs(got.Sample(f, 0) / 2));
    peak4 = std::max(peak4, std::abs(got.Sample(f, 1) / 2));
  }
  // -6 dBFS is 32768 * 10^(-6/20), about 16423.
  EXPECT_NEAR(peak3 / 32768, 16423, 40) << "input 3's sine at -6 dBFS, as its meter hears it";
  EXPECT_EQ(peak4, 0) << "input 4 is silent";
}

size_t Devices() {
  ChildProcess list(ZELQWAVE_PATH, {"list"});
  // One device is printed on each line, and an empty line from ReadLine ends the count.
  size_t n = 0;
  while (!list.ReadLine().empty()) ++n;
  list.Wait();
  return n;
}

TEST_F(WaveRoad, TheDevicesFollowTheInterfaces) {
  size_t both = Devices();
  EXPECT_EQ(both, 38u) << "two interfaces' channels, in stereo pairs";
  Panel("unplug 1");
  Panel("advance 1");
  // 38 devices for two interfaces are 19 for each, so half must remain.
  EXPECT_EQ(Devices(), 19u) << "the adapter moved to the interface left";
  Panel("unplug 2");
  Panel("advance 1");
  EXPECT_EQ(Devices(), 0u);
  Panel("plug 1");
  Panel("plug 2");
  Panel("advance 1");
  EXPECT_EQ(Devices(), both);
  std::string clients = Panel("clients");
  size_t registrations = 0;
  // The search resumes one character after each hit, since find would otherwise return the same
  // place forever.
  for (size_t at = 0; (at = clients.find("mode 0", at)) != std::string::npos; ++at) ++registrations;
  // Unplugging and plugging in again must not pile up registrations, so the count is taken after
  // both interfaces have gone and come back.
  EXPECT_EQ(registrations, 2u) << "one registration of each driver, the wave driver's and the GSIF driver's\n"
                               << clients;
}

TEST_F(WaveRoad, RefusalsAreToldToTheUser) {
  // An empty first line means the program ended its output without saying that it records.
  ChildProcess wrong(ZELQWAVE_PATH, {"record", "ZELQ Nowhere", File("x.wav"), "10"});
  EXPECT_EQ(wrong.ReadLine(), "") << "nothing recorded";
  EXPECT_EQ(wrong.Wait(), 1);
  ChildProcess way(ZELQWAVE_PATH, {"record", "ZIZirovAOutput1", File("x.wav"), "10"});
  EXPECT_EQ(way.Wait(), 1) << "a render device records nothing";
}

// What another program of the user may say to the wave service and the
// front panel: numbers that are not numbers or out of range get an error
// answer, and the daemon goes on serving.
TEST_F(WaveRoad, GarbledRequestsAreRefusedAndTheDaemonServesOn) {
  // The request is written to the socket directly, so that malformed fields reach the daemon as
  // they stand, without the player checking its arguments first.
  auto ask = [](const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = (zelq::RunDir() / "wave.sock").string();
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // The answer is read byte by byte up to the newline, so this does not depend on the daemon
    // closing the connection. If it closes without an answer, the reply is empty and the checks
    // for "error:" fail.
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    close(fd);
    return reply;
  };
  // The bad fields are a word for the channels, a negative rate, a channel count of twenty digits
  // that does not fit 64 bits, and a word for the number of frames.
  for (const char* line :
       {"play\tZIZirovAOutput1\ttwo\t16\t48000\n", "play\tZIZirovAOutput1\t2\t16\t-1\n",
        "play\tZIZirovAOutput1\t99999999999999999999\t16\t48000\n", "record\tZIZirovAInput1\t2\t16\t48000\tmany\n"})
    EXPECT_EQ(ask(line).rfind("error:", 0), 0u) << line;
  for (const char* line :
       {"record start x.wav zero", "record start x.wav 0", "record start x.wav 1 2 12", "feed x.wav", "feed "})
    EXPECT_EQ(Panel(line).rfind("error:", 0), 0u) << line;
  // A proper request after all the refused ones shows that the daemon is still there and
  // answering.
  EXPECT_NE(ask("list\n").find("ZIZirovAOutput1"), std::string::npos);
}

// A WAV header as a hostile file may have it, and `frames` frames of bytes.
std::string Header(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits, uint32_t bytes) {
  // The four dots stand in the place of the RIFF size, so that field holds nonsense in each file
  // made here, including the one whose header is otherwise in order.
  std::string h = "RIFF....WAVEfmt ";
  auto put = [&](auto v) { h.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(uint32_t{16});
  put(tag);
  put(channels);
  put(rate);
  // The product is computed as uint32_t, so put adds the four bytes that the field needs.
  put(rate * align);
  put(align);
  put(bits);
  h += "data";
  put(bytes);
  // The last argument counts bytes, not frames: 4800 bytes at an align of 4 are 1200 frames.
  return h + std::string(bytes, '\x55');
}

// What a program says on both its streams, and its exit code.
std::pair<std::string, int> Said(const std::string& program, const std::vector<std::string>& args) {
  // The shell is there to join the error stream to the output, since ReadLine is the one way used
  // here to read what is said. exec replaces the shell by the program, so the exit code is the
  // program's own. Arguments are put in single quotes and must not contain one.
  std::string line = "exec '" + program + "'";
  for (const std::string& a : args) line += " '" + a + "'";
  ChildProcess run("/bin/sh", {"-c", line + " 2>&1"});
  std::string all;
  // Reading stops at the first empty line, so text after a blank line would not be seen.
  for (std::string l; !(l = run.ReadLine()).empty();) all += l + "\n";
  return {all, run.Wait()};
}

TEST_F(WaveRoad, HostileFilesAreRefusedByTheFeedAndByPlayWithAReason) {
  // Nobody opens the writing end, so a daemon or player that waited on this FIFO would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo(File("fifo.wav").c_str(), 0600), 0);
  struct Case {
    std::string what, path, said;
  };
  auto save = [&](const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen(File(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return File(name);
  };
  // The files are written while the table is built, so they all exist before the first case runs.
  // In the two wrapping cases the align is the true frame size cut to 16 bits: 21846 * 3 = 65538
  // leaves 2.
  const Case cases[] = {
      {"21846 channels of 24 bits, align 2", save("wrap24.wav", Header(1, 21846, 48000, 2, 24, 4800)), "channels"},
      {"16385 channels of 32 bits, align 4", save("wrap32.wav", Header(1, 16385, 48000, 4, 32, 4800)), "channels"},
      {"8-bit", save("eight.wav", Header(1, 2, 48000, 2, 8, 4800)), "8-bit"},
      {"float", save("float.wav", Header(3, 2, 48000, 8, 32, 4800)), "floating-point"},
      {"0 Hz", save("zero.wav", Header(1, 2, 0, 4, 16, 4800)), "0 Hz"},
      {"1e9 Hz", save("huge.wav", Header(1, 2, 1000000000, 4, 16, 4800)), "1000000000 Hz"},
      {"a folder", zelq::MachineRoot().string(), "folder"},
      {"a FIFO nobody writes", File("fifo.wav"), "not a regular file"},
      {"an endless device", "/dev/zero", "not a regular file"},
      {"a file that fails to read", "/proc/self/mem", "not a WAV file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file goes through both roads, the daemon's feed and the player's own process, and both
    // must give the same reason.
    std::string fed = Panel("feed " + c.path);
    EXPECT_EQ(fed.rfind("error: ", 0), 0u) << fed;
    EXPECT_NE(fed.find(c.said), std::string::npos) << fed;
    auto [said, code] = Said(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", c.path});
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  // This header is in order, so it is the interface and not the reader that turns it down: 22050
  // Hz is a rate the feed can't use.
  std::string slow = Panel("feed " + save("slow.wav", Header(1, 2, 22050, 4, 16, 4800)));
  EXPECT_EQ(slow.rfind("error: ", 0), 0u) << slow;
  EXPECT_NE(slow.find("not one the interface runs at"), std::string::npos) << slow;
}

// A file refused while another feeds leaves that feed as it was.
TEST_F(WaveRoad, ARefusedFileLeavesTheFeedThatPlays) {
  WavFile tone = Tone(32, 2000);
  std::string error;
  ASSERT_TRUE(WriteWav(File("in.wav"), tone, &error)) << error;
  std::FILE* f = std::fopen(File("eight.wav").c_str(), "wb");
  std::string bytes = Header(1, 2, 48000, 2, 8, 4000);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Panel("advance 1");
  ChildProcess record(ZELQWAVE_PATH, {"record", "ZIZirovAInput2", File("got.wav"), "6000", "2", "32"});
  EXPECT_EQ(record.ReadLine(), "recording 6000 frames from ZIZirovAInput2");
  EXPECT_EQ(Panel("feed " + File("in.wav") + " 3"), "feeding inputs 3-4 with 2000 frames\n");
  // The refused file is aimed at the same inputs while the first feed holds them. If the daemon
  // dropped the old feed before checking the new file, the tone would be missing from the
  // recording below.
  EXPECT_EQ(Panel("feed " + File("eight.wav") + " 3").rfind("error: ", 0), 0u);
  EXPECT_EQ(RunUntilEnded(record), 0);
  WavFile got;
  ASSERT_TRUE(ReadWav(File("got.wav"), &got, &error)) << error;
  size_t first = 0;
  while (first < got.Frames() && got.Sample(first, 0) == 0) ++first;
  ASSERT_GE(got.Frames(), first + tone.Frames());
  for (size_t f = 0; f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(got.Sample(first + f, c), tone.Sample(f, c)) << f;
}

TEST_F(WaveRoad, RecordRefusesBadArgumentsAndAFullDiskInWords) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // 65538 is 65536 + 2, so it would pass as stereo if it were cut to 16 bits before the check. 24
  // bits are refused by this command, although 16 and 32 are taken elsewhere in these tests.
  const Case cases[] = {
      {{"record", "ZIZirovAInput1", File("a.wav"), "many"}, "FRAMES"},
      {{"record", "ZIZirovAInput1", File("a.wav"), "-5"}, "FRAMES"},
      {{"record", "ZIZirovAInput1", File("a.wav"), "10", "65538"}, "CHANNELS"},
      {{"record", "ZIZirovAInput1", File("a.wav"), "10", "0"}, "CHANNELS"},
      {{"record", "ZIZirovAInput1", File("a.wav"), "10", "2", "24"}, "BITS"},
      {{"record", "ZIZirovAInput1", File("a.wav"), "10", "2", "16", "fast"}, "RATE"},
      {{"record", "ZIZirovAInput1", "/dev/full", "10"}, "No space left"},
      {{"record", "ZIZirovAInput1", File("no/such/a.wav"), "10"}, "No such file"},
  };
  for (const Case& c : cases) {
    // The fourth argument is the number of frames, which each case has.
    SCOPED_TRACE(c.args[3]);
    auto [said, code] = Said(ZELQWAVE_PATH, c.args);
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // A failed run must not also claim success, so the word is looked for in both streams
    // together.
    EXPECT_EQ(said.find("recorded"), std::string::npos) << said;
  }
  // The cases with bad numbers name this file; that it does not exist shows that arguments are
  // checked before anything is created.
  EXPECT_FALSE(std::filesystem::exists(File("a.wav")));
}

// The front panel's recording: one at a time, its file there as it grows,
// an earlier file at its path replaced only by a complete one.
TEST_F(WaveRoad, ARecordingIsNeverLostWithoutAWord) {
  WavFile earlier = Tone(16, 100);
  std::string error;
  ASSERT_TRUE(WriteWav(File("out.wav"), earlier, &error)) << error;
  // The bytes are kept so that the earlier file can be compared whole while the new take grows
  // beside it.
  const std::string before = zelq::testing::FileContent(File("out.wav"));
  EXPECT_EQ(Panel("record start " + File("no/such/out.wav")).rfind("error: ", 0), 0u)
      << "an unwritable path is said at the start";
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  std::string second = Panel("record start " + File("other.wav"));
  // The refusal names the file being recorded, so the user learns which recording is in the way.
  EXPECT_EQ(second.rfind("error: already recording to " + File("out.wav"), 0), 0u) << second;
  WavFile tone = Tone(16, 4800);
  ASSERT_TRUE(WriteWav(File("tone.wav"), tone, &error)) << error;
  ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(play), 0);
  EXPECT_EQ(zelq::testing::FileContent(File("out.wav")), before) << "the earlier file stands until the stop";
  WavFile growing;
  // The take may reach the disk a little after the player has ended, so the test waits for it. It
  // must do so before the stop, which removes the partial file.
  EXPECT_TRUE(zelq::testing::AwaitCondition([&] {
    return ReadWav(File("out.wav.partial"), &growing, &error) && growing.Frames() >= tone.Frames();
  })) << "the take is on disk as it is taken";
  std::string stopped = Panel("record stop");
  EXPECT_EQ(stopped.rfind("recorded ", 0), 0u) << stopped;
  WavFile out;
  ASSERT_TRUE(ReadWav(File("out.wav"), &out, &error)) << error;
  EXPECT_GE(out.Frames(), tone.Frames());
  EXPECT_FALSE(std::filesystem::exists(File("out.wav.partial")));
  EXPECT_FALSE(std::filesystem::exists(File("other.wav")));
}

// Frames of `got` from the first that is not silent match the tone's; how
// many did.
size_t MatchedFrames(const WavFile& got, const WavFile& tone) {
  // A frame counts as silent only if both channels are zero. If the whole recording is silent,
  // first ends up at Frames() and the result is 0.
  size_t first = 0;
  while (first < got.Frames() && got.Sample(first, 0) == 0 && got.Sample(first, 1) == 0) ++first;
  size_t f = 0;
  // The count ends at the first frame that differs in either channel, or where the shorter of the
  // two files ends, so a recording cut off mid-tone still yields its good part.
  for (; first + f < got.Frames() && f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c)
      if (got.Sample(first + f, c) != tone.Sample(f, c)) return f;
  return f;
}

TEST_F(WaveRoad, ADaemonEndedMidRecordingLeavesAValidFile) {
  WavFile tone = Tone(16, 48000);
  std::string error;
  ASSERT_TRUE(WriteWav(File("tone.wav"), tone, &error)) << error;
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    if (signal == SIGTERM) {
      // The first pass killed the daemon that the fixture had started, so the second needs a new
      // one. A fatal failure inside StartDaemon would only leave that function; the wrapper makes
      // it end this test too.
      ASSERT_NO_FATAL_FAILURE(StartDaemon());
    }
    const std::string path = File(signal == SIGKILL ? "killed.wav" : "ended.wav");
    EXPECT_EQ(Panel("record start " + path + " 1 2 16"), "recording outputs 1-2\n");
    ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
    // Until a second of the tone is on disk.
    WavFile partial;
    // The condition advances the clock itself, because nothing would be played or recorded while
    // it stood still. It is met after 24000 matching frames, half a second of the tone, so the
    // daemon is ended with the other half still to play.
    ASSERT_TRUE(zelq::testing::AwaitCondition([&] {
      Panel("advance 20");
      return ReadWav(path + ".partial", &partial, &error) && MatchedFrames(partial, tone) >= 48000 / 2;
    }));
    // After SIGKILL the code is 128 + 9 = 137, the usual form for death by a signal. SIGTERM must
    // lead to an orderly exit with 0.
    EXPECT_EQ(EndDaemon(signal), signal == SIGKILL ? 128 + SIGKILL : 0);
    // The player was in the middle of its file when its daemon went away, so it is killed first
    // and Wait does not depend on how it takes that.
    play.Kill();
    play.Wait();
    WavFile got;
    // A killed daemon can't finish its file, so the take stays under the partial name. One that is
    // asked to end completes it under the path the user gave.
    const std::string kept = signal == SIGKILL ? path + ".partial" : path;
    ASSERT_TRUE(ReadWav(kept, &got, &error)) << error;
    EXPECT_EQ(zelq::testing::FileContent(kept).size(), 44 + got.data.size()) << "the header claims what is there";
    // What was already seen on disk before the signal must still be there afterwards; more may
    // have been added in between.
    EXPECT_GE(got.Frames(), partial.Frames());
    EXPECT_GE(MatchedFrames(got, tone), 48000u / 2) << "the tone as it was taken, in order";
  }
}

}  // namespace
}  // namespace zelqwave
