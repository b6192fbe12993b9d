// The roads a user walks through the mixer console, end to end: the bus
// daemon and Tavelorn in processes of their own, the mouse and keys through
// the X server, the interface's state through its front panel.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console_road.h"
#include "zelqwave/wav_file.h"

namespace road {
namespace {

// The File menu: Save Preset..., Load Preset..., (blank), Save, Load, a
// separator, Include Computer Output, Talkback Setings >, Peak Hold Time >,
// Exit.
constexpr int kSavePreset = 0, kLoadPreset = 1, kSaveFile = 3, kLoadFile = 4;
constexpr int kIncludeComputerOutput = 6, kPeakHold = 8;  // one separator above
// The peak-hold submenu: Off, 2 Seconds, 4 Seconds, 10 Seconds, ...
constexpr int kPeakOff = 0, kPeakFourSeconds = 2;

// The bus tabs under the strips: client (0, 454), tabs 106 pixels apart.
Point BusTab(int bus) { return {65 + 106 * bus, 454 + 10}; }

// A strip's column starts 12 + 41 i from the client's left; its upper panel
// at 79, its lower panel at 169. Points and areas in client pixels.
int StripLeft(int strip) { return 12 + 41 * strip; }
Point MuteOf(int strip) { return {StripLeft(strip) + 7 + 12, 169 + 35 + 9}; }
struct Area {
  int x, y, width, height;
};
Area MuteButton(int strip) { return {StripLeft(strip) + 7, 169 + 35, 24, 19}; }
// The fader's cap at unity: the track at (0, 126) of the lower panel.
Point FaderCap(int strip) { return {StripLeft(strip) + 18, 169 + 126 + 16}; }
// The pan value under the knob, where a click opens the entry box.
Point PanValue(int strip) { return {StripLeft(strip) + 20, 169 + 108}; }
// The master section's stereo meter, at the right of a client w wide.
Area MasterMeter(int w) { return {w - 115 + 75, 79 + 205, 40, 140}; }
// The input's meter beside the fader.
Area MeterOf(int strip) { return {StripLeft(strip) + 29, 169 + 126 + 1, 9, 120}; }
// The input's name on the upper panel.
Area LabelOf(int strip) { return {StripLeft(strip), 79 + 55, 41, 14}; }
// The scroll bar's right arrow for v visible strips.
Point ScrollRight(int visible) { return {3 + 41 * visible, 161}; }

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> FilesNamed(const std::string& extension) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(zelq::testing::Root(), ec))
    if (e.is_regular_file(ec) && e.path().extension() == extension) out.push_back(e.path());
  return out;
}

class ConsoleRoads : public ConsoleRoad {
 protected:
  void SetUp() override {
    ConsoleRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartConsole();
  }

  // The peak-hold submenu, opened by hovering its item in the File menu.
  std::optional<TopWindow> OpenPeakHoldMenu() {
    auto file = OpenMenu(0);
    if (!file) return std::nullopt;
    MoveTo(MenuItem(*file, kPeakHold, 1));
    std::optional<TopWindow> sub;
    if (!Await([&] {
          auto open = Popups();
          for (auto& w : open)
            if (w.id != file->id && w.x > file->x) sub = w;
          return open.size() == 2 && sub;
        }))
      return std::nullopt;
    return sub;
  }

  // A dialog of the console, once it is up and painted.
  std::optional<TopWindow> AwaitDialog(const std::string& title) {
    std::optional<TopWindow> dialog;
    if (!Await([&] { return (dialog = FindTitled(title)) && Painted(*dialog); })) return std::nullopt;
    return dialog;
  }

  bool DialogGone(const std::string& title) {
    return Await([&] { return !FindTitled(title); });
  }

  Point At(Point client) { return Client(client.x, client.y); }
  Pixels Look(Area a) {
    TopWindow w = Console();
    return Grab(w, kBorder + a.x, ClientTop() + a.y, a.width, a.height);
  }

  // One input on one bus of the first interface, as its front panel says.
  std::string InputOnBus(int input, int bus) {
    return LineOf(Panel({"mix", "1", std::to_string(bus)}), "input " + std::to_string(input) + " ");
  }
  bool Muted(int input, int bus) { return InputOnBus(input, bus).find(" muted") != std::string::npos; }
};

TEST_F(ConsoleRoads, TheWindowOpensOnTheFirstInterfaceAndItsWidthSnapsToWholeStrips) {
  EXPECT_EQ(Console().title, "Tavelorn -ZELQ Q20");
  EXPECT_EQ(ClientHeight(), kClientHeight);
  // Twenty inputs: at least ten strips show.
  EXPECT_EQ(ClientWidth(), 127 + 41 * 10);

  struct Case {
    int dragBy;  // pixels the right edge is dragged
    int width;   // the client width it snaps to
  } cases[] = {
      {150, 127 + 41 * 13},   // asks 687: three more whole strips
      {-60, 127 + 41 * 11},   // asks 600
      {-400, 127 + 41 * 10},  // below ten strips: ten
      {700, 947},             // past the twenty inputs' width: capped
  };
  for (const Case& c : cases) {
    TopWindow w = Console();
    Point edge{w.x + w.width - 2, w.y + w.height / 2};
    Drag(edge, {edge.x + c.dragBy, edge.y});
    EXPECT_TRUE(Await([&] { return ClientWidth() == c.width; }))
        << "dragged by " << c.dragBy << ": client width " << ClientWidth();
    EXPECT_EQ(ClientHeight(), kClientHeight);
    EXPECT_EQ(Console().x, w.x) << "the left edge stays";
  }

  // The left edge: the right one stays and the left one lands on a whole strip.
  TopWindow w = Console();
  const int right = w.x + w.width;
  Drag({w.x + 1, w.y + w.height / 2}, {w.x + 1 + 100, w.y + w.height / 2});
  EXPECT_TRUE(Await([&] { return ClientWidth() == 127 + 41 * 17; })) << "asks 847: " << ClientWidth();
  EXPECT_EQ(Console().x + Console().width, right) << "the right edge stays";
}

TEST_F(ConsoleRoads, ThePeakHoldTimeIsChosenInTheFileMenu) {
  auto peak = OpenPeakHoldMenu();
  ASSERT_TRUE(peak) << "File > Peak Hold Time did not open";
  EXPECT_EQ(CheckedItems(*peak), std::vector<int>{kPeakFourSeconds}) << "a fresh console holds peaks for 4 seconds";
  Click(MenuItem(*peak, kPeakOff));
  ASSERT_TRUE(MenusClosed());

  peak = OpenPeakHoldMenu();
  ASSERT_TRUE(peak);
  EXPECT_EQ(CheckedItems(*peak), std::vector<int>{kPeakOff});
  Key(XK_Escape);
  Key(XK_Escape);
  ASSERT_TRUE(MenusClosed());
}

TEST_F(ConsoleRoads, TheDeviceMenuSwitchesToTheOtherInterface) {
  auto devices = OpenMenu(2);
  ASSERT_TRUE(devices) << "the Device menu did not open";
  ASSERT_EQ(devices->height, 2 * kMenuBorder + 2 * kMenuItem) << "two interfaces offer the mixer";
  EXPECT_EQ(CheckedItems(*devices), std::vector<int>{0});
  Click(MenuItem(*devices, 1));
  ASSERT_TRUE(MenusClosed());
  EXPECT_TRUE(Await([&] { return Console().title == "Tavelorn -ZELQ Q40"; })) << Console().title;

  devices = OpenMenu(2);
  ASSERT_TRUE(devices);
  EXPECT_EQ(CheckedItems(*devices), std::vector<int>{1});
  Key(XK_Escape);
  ASSERT_TRUE(MenusClosed());
}

TEST_F(ConsoleRoads, PhonesThatFollowTheMixFollowTheBusTabs) {
  auto phones = OpenMenu(3);
  ASSERT_TRUE(phones) << "the Phones menu did not open";
  Click(MenuItem(*phones, 0));  // "Follow Active Mix"
  ASSERT_TRUE(MenusClosed());
  auto phonesOf = [&] {
    std::string line = LineOf(Panel({"state", "1"}), "rate ");
    size_t at = line.find(" phones ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 8);
  };
  EXPECT_TRUE(Await([&] { return phonesOf() == 1; })) << "bus 1 plays on destination 1";
  for (int bus : {1, 2, 0}) {
    Click(Client(BusTab(bus).x, BusTab(bus).y));
    EXPECT_TRUE(Await([&] { return phonesOf() == bus + 1; })) << "tab of bus " << bus + 1 << ": " << phonesOf();
  }
}

TEST_F(ConsoleRoads, APresetIsSavedUnderATypedNameAndLoadedBack) {
  auto file = OpenMenu(0);
  ASSERT_TRUE(file);
  Click(MenuItem(*file, kSavePreset));
  auto save = AwaitDialog("Save Current Settings To Device Preset");
  ASSERT_TRUE(save) << "the Save Preset dialog did not open";
  // The name box has the focus; the list below it picks the preset.
  Key(XK_Tab);
  Key(XK_Down);
  Key(XK_Tab, {XK_Shift_L});
  Key(XK_End);
  for (int i = 0; i < 20; ++i) Key(XK_BackSpace);
  Type("Road Mix");
  Key(XK_Return);
  ASSERT_TRUE(DialogGone("Save Current Settings To Device Preset"));
  EXPECT_TRUE(Await([&] {
    return Panel({"presets", "1"}).find("preset 2 \"Road Mix\"\n") != std::string::npos;
  })) << Panel({"presets", "1"});

  long before = LastCommand();
  file = OpenMenu(0);
  ASSERT_TRUE(file);
  Click(MenuItem(*file, kLoadPreset));
  auto load = AwaitDialog("Load Device Preset");
  ASSERT_TRUE(load) << "the Load Preset dialog did not open";
  Key(XK_Down);
  Key(XK_Return);
  ASSERT_TRUE(DialogGone("Load Device Preset"));
  // The second preset of the first interface.
  EXPECT_TRUE(Await([&] {
    return CommandsSince(before).find("LoadDevicePreset(88) 0x1F5A002000001 0x1 ") != std::string::npos;
  })) << "Load Preset did not recall preset 2";
}

TEST_F(ConsoleRoads, AConsoleFileIsSavedAndLoadedThroughTheFileDialog) {
  Click(At(MuteOf(2)));
  ASSERT_TRUE(Await([&] { return Muted(3, 1); })) << "strip 3's mute did not reach the interface";
  ASSERT_TRUE(AwaitConsoleReading());

  auto file = OpenMenu(0);
  ASSERT_TRUE(file);
  Click(MenuItem(*file, kSaveFile));
  auto save = AwaitDialog("Save As");
  ASSERT_TRUE(save) << "the file dialog did not open";
  Key(XK_Tab);  // from the folder's list to the name box
  Type("road");
  Key(XK_Return);
  ASSERT_TRUE(DialogGone("Save As"));
  std::vector<std::filesystem::path> saved;
  ASSERT_TRUE(Await([&] {
    saved = FilesNamed(".dvf");
    return saved.size() == 1 && std::filesystem::file_size(saved[0]) > 32;
  })) << "no console file was written";
  EXPECT_EQ(saved[0].filename(), "road.dvf");
  std::string text = FileText(saved[0]);
  EXPECT_EQ(text.find('\0'), 24u) << "a console file starts with its 24-character identifier";

  Click(At(MuteOf(2)));
  ASSERT_TRUE(Await([&] { return !Muted(3, 1); }));

  file = OpenMenu(0);
  ASSERT_TRUE(file);
  Click(MenuItem(*file, kLoadFile));
  auto open = AwaitDialog("Open");
  ASSERT_TRUE(open);
  Key(XK_Tab);
  Type("road");
  Key(XK_Return);
  ASSERT_TRUE(DialogGone("Open"));
  EXPECT_TRUE(Await([&] { return Muted(3, 1); })) << "loading the file did not bring the mute back";
}

TEST_F(ConsoleRoads, UnpluggedInterfacesHandOverAndTheLastOneClosesTheWindow) {
  Panel({"unplug", "1"});
  EXPECT_TRUE(Await([&] { return Console().title == "Tavelorn -ZELQ Q40"; })) << Console().title;
  auto devices = OpenMenu(2);
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->height, 2 * kMenuBorder + kMenuItem) << "one interface left";
  Key(XK_Escape);
  ASSERT_TRUE(MenusClosed());

  Panel({"unplug", "2"});
  ASSERT_TRUE(ConsoleEnded(90000)) << "the window stayed open without an interface";
  EXPECT_EQ(ConsoleExitStatus(), 0);
  EXPECT_FALSE(FindTitled("Tavelorn")) << "no window is left";
  EXPECT_FALSE(FilesNamed(".prefs").empty()) << "the prefs were written on the way out";
}

// --- The strips ---

TEST_F(ConsoleRoads, AStripsMuteFaderAndTypedPanReachTheInterface) {
  Click(At(MuteOf(2)));
  EXPECT_TRUE(Await([&] { return Muted(3, 1); })) << InputOnBus(3, 1);
  EXPECT_FALSE(Muted(2, 1) || Muted(4, 1) || Muted(3, 2)) << "only strip 3 on bus 1";

  Point cap = At(FaderCap(2));
  Drag(cap, {cap.x, cap.y + 40});
  auto fader = [&] {
    std::string line = InputOnBus(3, 1);
    size_t at = line.find(" fader ");
    return at == std::string::npos ? -1L : std::strtol(line.c_str() + at + 7, nullptr, 16);
  };
  EXPECT_TRUE(Await([&] { return fader() > 0 && fader() < 0x8000; })) << InputOnBus(3, 1);
  EXPECT_NE(InputOnBus(2, 1).find(" fader 0x8000 "), std::string::npos) << "the neighbour's fader stays";

  Click(At(PanValue(2)));
  Type("-12");
  Key(XK_Return);
  EXPECT_TRUE(Await([&] { return InputOnBus(3, 1).find(" pan -12") != std::string::npos; })) << InputOnBus(3, 1);
  EXPECT_NE(InputOnBus(3, 2).find(" pan 0"), std::string::npos) << "the other buses keep theirs";
}

TEST_F(ConsoleRoads, TheBusTabsShowEachBussMixInTheStrips) {
  Click(At(MuteOf(2)));
  ASSERT_TRUE(Await([&] { return Muted(3, 1); }));
  // Strip 4's mute is dark on every bus: strip 3's looks like it exactly when
  // strip 3 is not muted on the bus shown.
  auto looksMuted = [&] { return !(Look(MuteButton(2)) == Look(MuteButton(3))); };
  EXPECT_TRUE(Await(looksMuted)) << "bus 1 shows strip 3 muted";
  Click(At(BusTab(1)));
  EXPECT_TRUE(Await([&] { return !looksMuted(); })) << "bus 2 shows strip 3 open";
  Click(At(BusTab(0)));
  EXPECT_TRUE(Await(looksMuted)) << "bus 1 again";
}

TEST_F(ConsoleRoads, CopyAndPasteTakeOneBussMixToAnother) {
  Click(At(MuteOf(2)));
  ASSERT_TRUE(Await([&] { return Muted(3, 1); }));
  ASSERT_TRUE(AwaitConsoleReading());
  Key(XK_c, {XK_Control_L});
  Click(At(BusTab(1)));
  Key(XK_v, {XK_Control_L});
  EXPECT_TRUE(Await([&] { return Muted(3, 2); })) << InputOnBus(3, 2);
  EXPECT_FALSE(Muted(3, 3)) << "bus 3 keeps its mix";
}

TEST_F(ConsoleRoads, TheScrollBarMovesTheStripsAlongTheInputs) {
  const int visible = (ClientWidth() - 127) / 41;
  Pixels second = Look(LabelOf(1));
  ASSERT_FALSE(Look(LabelOf(0)) == second) << "the strips show different inputs";
  Click(At(ScrollRight(visible)));
  EXPECT_TRUE(Await([&] { return Look(LabelOf(0)) == second; })) << "strip 1 shows input 2 after one step";
}

TEST_F(ConsoleRoads, ATestSignalMovesItsStripsMeter) {
  // Silent meters look alike, whatever their peak marks do meanwhile.
  auto alike = [&](int a, int b) { return Look(MeterOf(a)) == Look(MeterOf(b)); };
  ASSERT_TRUE(Await([&] { return alike(0, 1) && alike(1, 2); })) << "the meters start silent";
  Panel({"signal", "1", "1", "sine", "-12", "440"});
  // Every meter read from now on hears the signal. Once a third read has
  // begun, the second one's tick has painted: the meter must show it then.
  const long set = LastCommand();
  bool late = false;
  EXPECT_TRUE(Await([&] {
    const std::string since = CommandsSince(set);
    size_t reads = 0;
    for (size_t at = since.find("GetBusMeters(108)"); at != std::string::npos;
         at = since.find("GetBusMeters(108)", at + 1))
      ++reads;
    const bool moved = !alike(0, 1);
    late = late || (!moved && reads >= 3);
    return moved;
  })) << "input 1's meter did not move";
  EXPECT_FALSE(late) << "the meter took more than two ticks to move";
  EXPECT_TRUE(alike(1, 2)) << "input 2 is silent";
}

TEST_F(ConsoleRoads, PlayingAFileMovesTheMasterMetersOfTheBusAtThoseOutputs) {
  // Peaks not held, so the meter's look falls back with the sound.
  auto peak = OpenPeakHoldMenu();
  ASSERT_TRUE(peak);
  Click(MenuItem(*peak, kPeakOff));
  ASSERT_TRUE(MenusClosed());
  auto file = OpenMenu(0);
  ASSERT_TRUE(file);
  Click(MenuItem(*file, kIncludeComputerOutput, 1));
  ASSERT_TRUE(MenusClosed());
  ASSERT_TRUE(Await([&] {
    return CommandsSince(0).find("SetIncludeComputerOutput(106) 0x1F5A002000001 0x1 ") != std::string::npos;
  })) << "the console did not include the computer output";

  const Area meter = MasterMeter(ClientWidth());
  Pixels silent = Look(meter);
  zelqwave::WavFile loud;
  loud.format = {2, 16, 48000};
  for (size_t i = 0; i < 48000; ++i)
    for (int c = 0; c < 2; ++c) {
      auto s = static_cast<int16_t>(std::lround(29000 * std::sin(static_cast<double>(i) * 2 * M_PI * 440 / 48000)));
      loud.data.push_back(static_cast<uint8_t>(s));
      loud.data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  const std::string path = (zelq::testing::Root() / "loud.wav").string();
  std::string error;
  ASSERT_TRUE(zelqwave::WriteWav(path, loud, &error)) << error;
  ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", path});
  EXPECT_TRUE(Await([&] { return !(Look(meter) == silent); })) << "the master meter did not move";
  // The file plays on the interface's sample clock: moved on, not waited out.
  while (!play.Ended(0)) Panel({"advance", "100"});
  EXPECT_EQ(play.Wait(), 0);
  EXPECT_TRUE(Await([&] { return Look(meter) == silent; })) << "the master meter did not fall back";
}

// --- What the interface puts out ---

// Input 1's test signal reaches outputs 1-2 through bus 1's mix, so a
// recording of them falls by the dB the console's fader shows.
TEST_F(ConsoleRoads, ARecordingOfTheOutputsFallsByTheDbTheFaderShows) {
  Panel({"signal", "1", "1", "sine", "-12", "440"});
  zelqwave::WavFile silence;
  silence.format = {2, 16, 48000};
  silence.data.assign(24000 * 4, 0);
  const std::string played = (zelq::testing::Root() / "silence.wav").string();
  std::string error;
  ASSERT_TRUE(zelqwave::WriteWav(played, silence, &error)) << error;
  // The outputs' level in dB of full scale, over a recording made while
  // the silence plays: all of it is what the interface adds.
  auto recorded = [&](const std::string& name) {
    const std::string path = (zelq::testing::Root() / name).string();
    EXPECT_EQ(Panel({"record", "start", path}), "recording outputs 1-2\n");
    ChildProcess play(ZELQWAVE_PATH, {"play", "ZELQ Analog 1-2", played});
    while (!play.Ended(0)) Panel({"advance", "100"});
    EXPECT_EQ(play.Wait(), 0);
    EXPECT_EQ(Panel({"record", "stop"}).rfind("recorded ", 0), 0u);
    zelqwave::WavFile got;
    std::string why;
    EXPECT_TRUE(zelqwave::ReadWav(path, &got, &why)) << why;
    double sum = 0.0;
    for (size_t f = 0; f < got.Frames(); ++f)
      for (uint16_t c = 0; c < 2; ++c) sum += std::pow(got.Sample(f, c) / 2147483648.0, 2);
    return got.Frames() ? 10 * std::log10(sum / (2.0 * got.Frames())) : -HUGE_VAL;
  };
  const double unity = recorded("unity.wav");
  EXPECT_NEAR(unity, -12.0 - 10 * std::log10(2.0), 0.1) << "a sine at -12 dB peak, its power at unity";

  // The cap is grabbed 16 pixels into it; 27 pixels down is position 66 of
  // the fader's 93, which shows -6.0.
  Point cap = At(FaderCap(0));
  Drag(cap, {cap.x, cap.y + 27});
  auto shown = [&] {
    const std::string line = InputOnBus(1, 1);
    const size_t at = line.find(" fader ");
    if (at == std::string::npos) return std::string("?");
    const double gain = static_cast<double>(std::strtol(line.c_str() + at + 7, nullptr, 16));
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", 40 * std::log10(gain / 0x8000));
    return std::string(text);
  };
  ASSERT_TRUE(Await([&] { return shown() == "-6.0"; })) << InputOnBus(1, 1);
  EXPECT_NEAR(recorded("down.wav") - unity, -6.0, 0.1);
}

}  // namespace
}  // namespace road
