// The machine sleeps, wakes and stops its devices under running programs:
// zelqbusd with both drivers inside, zelqwave and zelqgsif streaming, the
// front panel's verbs between them. The clock moves only when the test says.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "child_process.h"
#include "daemon_road.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/registry.h"
#include "win32/synch.h"
#include "zelq_test.h"
#include "zelqwave/wav_file.h"

namespace {

using zelq::testing::ChildProcess;
using zelqwave::WavFile;

// A 16-bit stereo file with no silent frame: a sine on the left, a falling
// ramp of negative values on the right.
WavFile Tone(size_t frames) {
  WavFile wav;
  wav.format = {2, 16, 48000};
  for (size_t i = 0; i < frames; ++i) {
    int32_t left = static_cast<int32_t>(std::lround(20000 * std::sin(static_cast<double>(i) / 17))) | 1;
    int32_t right = -static_cast<int32_t>(i % 30000) - 1;
    for (int32_t s : {left, right})
      for (int b = 0; b < 2; ++b) wav.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
  }
  return wav;
}

// From frame *at of a recording: silence, then the tone whole and in order;
// *at moves past it.
::testing::AssertionResult HoldsTone(const WavFile& got, const WavFile& tone, size_t* at) {
  size_t first = *at;
  while (first < got.Frames() && got.Sample(first, 0) == 0 && got.Sample(first, 1) == 0) ++first;
  if (got.Frames() < first + tone.Frames())
    return ::testing::AssertionFailure() << "the recording ends at frame " << got.Frames() << ", the tone from "
                                         << first << " has " << tone.Frames();
  for (size_t f = 0; f < tone.Frames(); ++f)
    for (uint16_t c = 0; c < 2; ++c)
      if (got.Sample(first + f, c) != tone.Sample(f, c))
        return ::testing::AssertionFailure()
               << "frame " << f << " of the tone differs (recording frame " << first + f << ")";
  *at = first + tone.Frames();
  return ::testing::AssertionSuccess();
}

// Whether the GSIF device interface is enabled, as hosts find it.
bool GsifInterfaceEnabled() {
  const std::u16string base =
      u"System\\CurrentControlSet\\Control\\DeviceClasses\\{1A1DD540-0BD5-11D5-9A47-00E029095C67}";
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, base.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool enabled = false;
  for (DWORD i = 0; !enabled; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string control = base + u"\\" + std::u16string(name, length) + u"\\#\\Control";
    HKEY c;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, control.c_str(), 0, KEY_READ, &c) != ERROR_SUCCESS) continue;
    DWORD linked = 0, type = 0, size = sizeof linked;
    enabled =
        RegQueryValueExW(c, u"Linked", nullptr, &type, reinterpret_cast<LPBYTE>(&linked), &size) == ERROR_SUCCESS &&
        linked == 1;
    RegCloseKey(c);
  }
  RegCloseKey(key);
  return enabled;
}

// What opening \\.\VADUD60 from here answers: 0 when it opened.
DWORD OpenGsifDevice() {
  HANDLE h = CreateFileA("\\\\.\\VADUD60", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

// The process is stopped (by a signal), as /proc tells.
bool Stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

class PowerRoad : public zelq::testing::DaemonRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DaemonRoad::SetUp());
    tone_ = Tone(9600);
    std::string error;
    ASSERT_TRUE(zelqwave::WriteWav(File("tone.wav"), tone_, &error)) << error;
  }
  WavFile Recorded() {
    EXPECT_EQ(Panel("record stop").rfind("recorded ", 0), 0u);
    WavFile out;
    std::string error;
    EXPECT_TRUE(zelqwave::ReadWav(File("out.wav"), &out, &error)) << error;
    return out;
  }

  WavFile tone_;
};

// A stream goes on where it was once the machine wakes, and a new one
// plays whole after it: no sample lost, none played twice.
TEST_F(PowerRoad, SleepWhilePlayingThenWakeAndPlayAgain) {
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  for (int i = 0; i < 8; ++i) Panel("advance 5");
  EXPECT_EQ(Panel("sleep"), "asleep\n");
  EXPECT_EQ(Panel("sleep"), "error: the machine sleeps\n");
  for (int i = 0; i < 20; ++i) Panel("advance 50");
  EXPECT_FALSE(play.Ended(0)) << "nothing plays while the machine sleeps";
  EXPECT_EQ(Panel("wake"), "awake\n");
  EXPECT_EQ(Panel("wake"), "error: the machine is awake\n");
  EXPECT_EQ(RunUntilEnded(play), 0);
  // Asleep with no stream: the devices let the transfer go, to start anew.
  EXPECT_EQ(Panel("sleep"), "asleep\n");
  EXPECT_EQ(Panel("wake"), "awake\n");
  ChildProcess again(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(again), 0);
  WavFile out = Recorded();
  size_t at = 0;
  EXPECT_TRUE(HoldsTone(out, tone_, &at)) << "played across the sleep";
  EXPECT_TRUE(HoldsTone(out, tone_, &at)) << "played after the wake";
}

// The same across sleep for a GSIF host, whose driver asks for its device's
// power states itself.
TEST_F(PowerRoad, AGsifStreamSleepsAndWakesWithTheMachine) {
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  for (int i = 0; i < 8; ++i) Panel("advance 5");
  EXPECT_EQ(Panel("sleep"), "asleep\n");
  for (int i = 0; i < 20; ++i) Panel("advance 50");
  EXPECT_EQ(Panel("wake"), "awake\n");
  EXPECT_EQ(RunUntilEnded(play), 0);
  size_t at = 0;
  EXPECT_TRUE(HoldsTone(Recorded(), tone_, &at));
}

// A stop queried and called off changes nothing for the streams.
TEST_F(PowerRoad, AStopCalledOffLeavesTheStreamsRunning) {
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  for (int i = 0; i < 8; ++i) Panel("advance 5");
  EXPECT_EQ(Panel("cancel-stop 1"), "stop called off: interface 1's devices run on\n");
  EXPECT_EQ(RunUntilEnded(play), 0);
  size_t at = 0;
  EXPECT_TRUE(HoldsTone(Recorded(), tone_, &at));
  ChildProcess wave(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(wave), 0);
}

// A stop ends the streams on the interface's devices with an error in
// their programs, and the devices are gone until they are started again.
TEST_F(PowerRoad, AStoppedDeviceEndsItsStreamsUntilStartedAgain) {
  ChildProcess record(ZELQWAVE_PATH, {"record", "ZIZirovAInput1", File("in.wav"), "480000"});
  EXPECT_EQ(record.ReadLine(), "recording 480000 frames from ZIZirovAInput1");
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  Panel("advance 5");
  EXPECT_EQ(Panel("stop-device 1"), "interface 1's devices stopped\n");
  EXPECT_EQ(Panel("stop-device 1"), "error: the interface's devices are stopped (start-device)\n");
  EXPECT_NE(RunUntilEnded(record), 0);
  EXPECT_NE(RunUntilEnded(play), 0);
  ChildProcess list(ZELQWAVE_PATH, {"list"});
  EXPECT_EQ(list.ReadLine(), "") << "no wave device while stopped";
  list.Wait();
  EXPECT_FALSE(GsifInterfaceEnabled());
  ChildProcess refused(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_NE(RunUntilEnded(refused), 0);

  EXPECT_EQ(Panel("start-device 1"), "interface 1's devices started\n");
  EXPECT_EQ(Panel("start-device 1"), "error: the interface's devices are not stopped\n");
  EXPECT_EQ(Panel("record start " + File("out.wav") + " 1 2 16"), "recording outputs 1-2\n");
  ChildProcess wave(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(wave), 0);
  ChildProcess gsif(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(gsif), 0);
  WavFile out = Recorded();
  size_t at = 0;
  EXPECT_TRUE(HoldsTone(out, tone_, &at)) << "zelqwave after the start";
  EXPECT_TRUE(HoldsTone(out, tone_, &at)) << "zelqgsif after the start";
}

// zelqgsif holds \\.\VADUD60 open while it streams; an interface unplugged
// and forgotten under it is removed only once the program has closed it,
// even when the program is held up (stopped by a signal here) after its
// stream ended.
TEST_F(PowerRoad, AGsifHostHoldingTheDeviceOpenDelaysItsRemoval) {
  EXPECT_EQ(OpenGsifDevice(), 0u) << "nobody holds it yet";
  ChildProcess play(ZELQGSIF_PATH, {"--play", File("tone.wav")});
  EXPECT_EQ(play.ReadLine().rfind("playing ", 0), 0u);
  EXPECT_EQ(OpenGsifDevice(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the host holds it";
  ASSERT_EQ(kill(play.pid(), SIGSTOP), 0);
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return Stopped(play.pid()); }));
  // The device leaves the interface unplugged; its removal waits for the
  // handle beside the clock, so the machine goes on meanwhile.
  EXPECT_NE(Panel("unplug 1").find("absent"), std::string::npos);
  ASSERT_TRUE(zelq::testing::AwaitCondition([] { return !GsifInterfaceEnabled(); }));
  ChildProcess wave(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", File("tone.wav")});
  EXPECT_EQ(RunUntilEnded(wave), 0) << "the other interface plays on";
  EXPECT_EQ(OpenGsifDevice(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the device is still there";
  ASSERT_EQ(kill(play.pid(), SIGCONT), 0);
  EXPECT_NE(play.Wait(), 0) << "its stream ended with the interface";
  // The interface left gets the device once the removal is done.
  ASSERT_TRUE(zelq::testing::AwaitCondition([&] {
    Panel("advance 5");
    return OpenGsifDevice() == 0;
  }));
  EXPECT_TRUE(GsifInterfaceEnabled());
}

}  // namespace
