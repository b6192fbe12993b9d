// Roads of interfaces that come and go under the user's programs: zelqbusd
// in a process of its own with a clock that moves only when the test says,
// zelqbusctl unplugging and plugging, zelqwave and zelqgsif streaming.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "daemon_road.h"
#include "zelq_test.h"
#include "zelqwave/wav_file.h"

namespace {

using zelq::testing::ChildProcess;
using zelqwave::WavFile;

// A stereo 16-bit file with no silent sample and no two frames alike.
WavFile Ramp(size_t frames, int16_t base, uint32_t rate = 48000, uint16_t channels = 2) {
  WavFile wav;
  wav.format = {channels, 16, rate};
  for (size_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) {
      auto s =
          static_cast<int16_t>(c == 0 ? base + static_cast<int16_t>(i % 4000) : -base - static_cast<int16_t>(i % 3000));
      wav.data.push_back(static_cast<uint8_t>(s));
      wav.data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  return wav;
}

class Replug : public zelq::testing::DaemonRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DaemonRoad::SetUp());
    Panel("advance 1");
  }
  // A program with its error stream on its output, for the test to read.
  static std::unique_ptr<ChildProcess> Run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", program});
    return std::make_unique<ChildProcess>("/bin/sh", args);
  }
  // Moves the clock without waiting for anyone: the interfaces are followed.
  void Follow() { Panel("advance 1"); }
  std::string Write(const std::string& name, const WavFile& wav) {
    std::string error;
    EXPECT_TRUE(zelqwave::WriteWav(File(name), wav, &error)) << error;
    return File(name);
  }
  // The recording of outputs 1-2 holds the file whole and in order.
  void ExpectPlayedWhole(const std::string& recording, const WavFile& played) {
    WavFile out;
    std::string error;
    ASSERT_TRUE(zelqwave::ReadWav(recording, &out, &error)) << error;
    size_t first = 0;
    while (first < out.Frames() && out.Sample(first, 0) == 0 && out.Sample(first, 1) == 0) ++first;
    ASSERT_GE(out.Frames(), first + played.Frames());
    for (size_t f = 0; f < played.Frames(); ++f)
      for (uint16_t c = 0; c < 2; ++c) ASSERT_EQ(out.Sample(first + f, c), played.Sample(f, c)) << f;
  }
};

// Unplug and plug back with streams idle: the wave devices of the interface
// that came back play at once, sample-exact, whether another interface held
// the devices meanwhile or none did.
TEST_F(Replug, AWaveDeviceOfAnInterfaceThatCameBackPlaysAtOnce) {
  for (bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "one interface" : "two interfaces");
    Panel(alone ? "unplug 2" : "plug 2");
    Follow();
    Panel("unplug 1");
    Follow();
    Panel("plug 1");
    Follow();
    WavFile ramp = Ramp(4800, 100);
    std::string tone = Write("ramp.wav", ramp);
    EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
    auto play = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", tone});
    EXPECT_EQ(play->ReadLine(), "playing 4800 frames into ZELQ Analog 1-2");
    EXPECT_EQ(RunUntilEnded(*play), 0);
    EXPECT_EQ(Panel("record stop").rfind("recorded ", 0), 0u);
    ExpectPlayedWhole(File("out.wav"), ramp);
  }
}

// The interface of a running stream goes: each program says so and ends
// with an error, and the machine is left to play again once it is back.
// The GSIF device starts on interface 1 and stays on 2 once it moved, the
// wave devices go back to 1.
TEST_F(Replug, AStreamWhoseInterfaceGoesEndsItsProgramWithAnError) {
  std::string tone = Write("long.wav", Ramp(480000, 100));
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* interface;
  };
  for (const Case& c :
       {Case{ZELQGSIF_PATH, {"--play", tone}, "1"}, Case{ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", tone}, "1"},
        Case{ZELQGSIF_PATH, {"--play", tone}, "2"}}) {
    SCOPED_TRACE(std::string(c.program) + " on interface " + c.interface);
    auto program = Run(c.program, c.args);
    EXPECT_EQ(program->ReadLine().rfind("playing ", 0), 0u);
    for (int i = 0; i < 10; ++i) Panel("advance 5");
    Panel(std::string("unplug ") + c.interface);
    Follow();
    EXPECT_TRUE(program->Ended(zelq::testing::kHangGuardMs)) << "the program waits for ever";
    EXPECT_EQ(program->Wait(), 1);
    EXPECT_NE(program->ReadLine().find("the interface went away"), std::string::npos);
    Panel(std::string("plug ") + c.interface);
    Follow();
  }
  WavFile ramp = Ramp(2400, 300);
  std::string again = Write("again.wav", ramp);
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  auto play = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", again});
  EXPECT_EQ(RunUntilEnded(*play), 0);
  Panel("record stop");
  ExpectPlayedWhole(File("out.wav"), ramp);
}

// A killed player's sound stops and its device is free for the next
// program at once, with no clock moved in between.
TEST_F(Replug, AKilledPlayerFreesItsDeviceAtOnce) {
  WavFile first = Ramp(480000, 100), second = Ramp(2400, 9000);
  std::string a = Write("a.wav", first), b = Write("b.wav", second);
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  auto killed = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", a});
  EXPECT_EQ(killed->ReadLine(), "playing 480000 frames into ZELQ Analog 1-2");
  for (int i = 0; i < 10; ++i) Panel("advance 5");
  killed->Kill();
  killed->Wait();
  std::string answer;
  EXPECT_TRUE(zelq::testing::AwaitCondition([&] {
    auto next = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", b});
    answer = next->ReadLine();
    if (answer.rfind("playing ", 0) != 0) return next->Wait(), false;
    EXPECT_EQ(RunUntilEnded(*next), 0);
    return true;
  })) << answer;
  Panel("record stop");
  WavFile out;
  std::string error;
  ASSERT_TRUE(zelqwave::ReadWav(File("out.wav"), &out, &error)) << error;
  size_t from = 0;
  while (from < out.Frames() && out.Sample(from, 0) < 9000 * 65536) ++from;
  ASSERT_LT(from, out.Frames()) << "the second file played";
  for (size_t f = from; f < out.Frames(); ++f) {
    int32_t s = out.Sample(f, 0);
    ASSERT_TRUE(s == 0 || s >= 9000 * 65536) << "the killed player's sound at frame " << f;
  }
}

// With two interfaces the GSIF device leaves the one unplugged for the one
// that remains, and streams there.
TEST_F(Replug, TheGsifDeviceMovesToTheInterfaceThatRemains) {
  Panel("unplug 1");
  Follow();
  WavFile ramp = Ramp(2400, 100);
  std::string tone = Write("ramp.wav", ramp);
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  auto play = Run(ZELQGSIF_PATH, {"--play", tone});
  EXPECT_EQ(play->ReadLine().rfind("playing ", 0), 0u);
  EXPECT_EQ(RunUntilEnded(*play), 0);
  Panel("record stop");
  ExpectPlayedWhole(File("out.wav"), ramp);
}

// Render and capture devices share friendly names: `record` takes the
// capture one, and `list` says which name plays and which records.
TEST_F(Replug, ADeviceNameRecordsThroughItsCaptureDevice) {
  auto list = Run(ZELQWAVE_PATH, {"list"});
  std::vector<std::string> lines;
  for (std::string line; !(line = list->ReadLine()).empty();) lines.push_back(line);
  EXPECT_EQ(list->Wait(), 0);
  auto has = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(start, 0) == 0 && l.find("ZELQ Analog 1-2") != std::string::npos;
    });
  };
  EXPECT_TRUE(has("play ")) << "the render device";
  EXPECT_TRUE(has("record ")) << "the capture device";
  auto record = Run(ZELQWAVE_PATH, {"record", "ZELQ Analog 1-2", File("in.wav"), "480"});
  EXPECT_EQ(record->ReadLine(), "recording 480 frames from ZELQ Analog 1-2");
  EXPECT_EQ(RunUntilEnded(*record), 0);
}

// A format the device cannot take is refused with what it takes, read from
// the device; a device busy with another program says so.
TEST_F(Replug, ARefusalNamesWhatTheDeviceTakes) {
  struct Case {
    const char* what;
    WavFile wav;
  };
  for (const Case& c : {Case{"mono", Ramp(480, 100, 48000, 1)}, Case{"96 kHz", Ramp(480, 100, 96000)},
                        Case{"22050 Hz", Ramp(480, 100, 22050)}}) {
    SCOPED_TRACE(c.what);
    auto play = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", Write("odd.wav", c.wav)});
    EXPECT_EQ(play->ReadLine(),
              "zelqwave: \"ZELQ Analog 1-2\" plays 44100 or "
              "48000 Hz, 2 channels, 16/24/32-bit");
    EXPECT_EQ(play->Wait(), 1);
  }
  auto record = Run(ZELQWAVE_PATH, {"record", "ZELQ Analog 1-2", File("x.wav"), "10", "4"});
  EXPECT_EQ(record->ReadLine(),
            "zelqwave: \"ZELQ Analog 1-2\" records 44100 "
            "or 48000 Hz, 2 channels, 16/24/32-bit");
  EXPECT_EQ(record->Wait(), 1);

  std::string tone = Write("long.wav", Ramp(480000, 100));
  auto first = Run(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", tone});
  EXPECT_EQ(first->ReadLine(), "playing 480000 frames into ZELQ Analog 1-2");
  auto second = Run(ZELQWAVE_PATH, {"play", "ZIZirovAOutput1", tone});
  EXPECT_EQ(second->ReadLine(), "zelqwave: \"ZIZirovAOutput1\" is in use by another program");
  EXPECT_EQ(second->Wait(), 1);
}

// A recorder that takes its answer and then reads nothing: the daemon does
// not keep its stream growing, it hangs up once two seconds of it wait.
TEST_F(Replug, ARecorderThatStopsReadingLosesItsStream) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string path = (zelq::RunDir() / "wave.sock").string();
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string request = "record\tZIZirovAInput1\t2\t16\t48000\t4294967296\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  char ok[3] = {};
  ASSERT_EQ(read(fd, ok, 3), 3);
  EXPECT_EQ(std::string(ok, 3), "ok\n");
  auto hungUp = [&] {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP));
  };
  for (int i = 0; i < 100 && !hungUp(); ++i) Panel("advance 100");
  EXPECT_TRUE(zelq::testing::AwaitCondition(hungUp)) << "the daemon holds what nobody reads";
  close(fd);
}

}  // namespace
