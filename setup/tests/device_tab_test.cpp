// The device page over the engine: what each kind of interface shows, the
// states of an interface that is lost, not ready or disabled, the monitor
// list, and what each change sends.
#include "DeviceTab.h"
#include "setup_fixture.h"

using namespace stest;
using namespace setupres;

namespace {

constexpr uint64_t kRack = 0x0001F5A008000001;

// A driver running at 48000, to which each test adds its own interface sections. The rate matters
// to the test of an interface whose maximum is 44100.
std::string Machine(const std::string& interfaces) {
  return "[driver]\nsample-rates = 44100 48000\nsample-rate = 48000\n" + interfaces;
}

class DeviceTabTest : public SetupTest {
 protected:
  DeviceTab& Page() { return Dialog().Device(); }
  // Opens the dialog and shows the tab of interface `index`.
  void Show(int index) {
    Open();
    // Tab 0 is "General", so interface 0 is on tab 1.
    Dialog().ShowPage(index + 1);
    // Marks after the page is up, so Sent() leaves out what opening and showing it sent.
    Mark();
  }
  // The token as the machine holds it, in decimal, to match the text of the logged commands.
  std::string Token() {
    return std::to_string(OnMachine([](zelqbus::SimMachine& m) { return m.Token().Value(); }));
  }
  std::vector<int> VisibleOptionRows() {
    std::vector<int> rows;
    for (int row = 0; row < DeviceTab::kMaxOptions; ++row)
      if (Visible(Page(), OptionCombo(row))) rows.push_back(row);
    return rows;
  }
};

TEST_F(DeviceTabTest, AnInterfaceWithAnOpticalPortShowsItsModesPhonesAndOptions) {
  StartMachine();
  Show(0);
  EXPECT_EQ(ComboItems(Page(), kOpticalIn), (Log{"ADAT", "ADAT S/MUX", "TOSLINK (S/PDIF)"}));
  EXPECT_EQ(ComboSelection(Page(), kOpticalIn), 0);
  EXPECT_TRUE(Visible(Page(), kOpticalOut));
  EXPECT_EQ(ItemText(Page(), kOpticalOutLabel), "Optical Output:");
  EXPECT_EQ(ItemText(Page(), kMonitorLabel), "Phones Assignment:");
  EXPECT_TRUE(Visible(Page(), kMonitor));
  EXPECT_EQ(VisibleOptionRows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(ItemText(Page(), kOptionLabel0), "Meter Source");
  EXPECT_EQ(ComboItems(Page(), OptionCombo(1)), (Log{"Off", "On"}));
  EXPECT_FALSE(Visible(Page(), kForget));
  EXPECT_FALSE(Visible(Page(), kNotFoundText));
  EXPECT_TRUE(Visible(Page(), kDisableInterface)) << "two interfaces";
  // The firmware line belongs to the main dialog, not to the page, and replaces the driver's
  // version there.
  EXPECT_EQ(ItemText(Dialog(), kVersionText), "firmware: 2.1, hardware: v3");

  // Refreshing lists every entry once.
  Page().Refresh();
  Page().Refresh();
  EXPECT_EQ(ComboItems(Page(), kOpticalIn).size(), 3u);
  EXPECT_EQ(ComboItems(Page(), OptionCombo(0)).size(), 2u);
}

TEST_F(DeviceTabTest, ChangesGoToTheDriver) {
  StartMachine();
  Show(0);
  const std::string dev = " " + std::to_string(kRack);
  Choose(Page(), OptionCombo(1), 1);
  Choose(Page(), kOpticalIn, 2);
  Choose(Page(), kOpticalOut, 1);
  Choose(Page(), kMonitor, 0);
  Press(Page(), kDisableInterface);
  Log sent = Sent();
  // The order is that of the choices above. The optical modes and the enable command carry the
  // token; the option and the phones assignment go without it. Phones entry 0 is sent as 1, so the
  // value is not simply the position in the list.
  EXPECT_EQ(sent, (Log{"SetDeviceOption 1 1", "SetOpticalInputMode 2 " + Token(), "SetOpticalOutputMode 1 " + Token(),
                       "SetPhonesAssignment 1", "SetDeviceEnabled 0 " + Token()}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(DeviceTabTest, WhatEachModelShows) {
  struct Case {
    const char* config;
    bool opticalIn;
    bool output;
    const char* outputLabel;
    bool monitorRow;
  };
  // For model 6 the output row is hidden, yet its label still has to read "Optical Output:". Model
  // 7 has no optical input and uses the same output list for its main outs.
  const Case cases[] = {
      {"model = 8\n", true, true, "Optical Output:", true},
      {"model = 7\n", false, true, "Main Outs Volume", true},
      {"model = 6\n", false, false, "Optical Output:", false},
      // Main outs offered beside an optical port: the list holds the optical
      // modes, and its label says so.
      {"model = 8\nfeatures = 1 2 4\n", true, true, "Optical Output:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    StartMachine(Machine(std::string("[interface]\n") + c.config));
    Show(0);
    EXPECT_EQ(Visible(Page(), kOpticalIn), c.opticalIn);
    EXPECT_EQ(Visible(Page(), kOpticalOut), c.output);
    EXPECT_EQ(ItemText(Page(), kOpticalOutLabel), c.outputLabel);
    EXPECT_EQ(Visible(Page(), kMonitor), c.monitorRow);
    if (std::string(c.outputLabel) == "Main Outs Volume") {
      EXPECT_EQ(ComboItems(Page(), kOpticalOut), (Log{"Main Outs", "5.1 Analog 1-6", "7.1 Analog 1-8", "SPDIF"}));
    }
    if (c.output) {
      Choose(Page(), kOpticalOut, 1);
      Log sent = Sent();
      ASSERT_EQ(sent.size(), 1u);
      // One combo box serves two commands, and the label tells which one a choice must send.
      // Cutting at the first space compares the command's name only, so the mode and the token are
      // not checked here.
      EXPECT_EQ(sent[0].substr(0, sent[0].find(' ')),
                std::string(c.outputLabel) == "Main Outs Volume" ? "SetMainOutsVolume" : "SetOpticalOutputMode");
    }
    EXPECT_FALSE(Visible(Page(), kDisableInterface)) << "a single interface";
    // Each case needs a machine of its own, so the fixture is torn down inside the loop. The
    // framework calls TearDown once more after the test, so it has to bear a second call with
    // nothing started.
    TearDown();
  }
}

TEST_F(DeviceTabTest, DescriptionLeavesOutHardwareV0AndTellsOfBandwidth) {
  StartMachine(
      Machine("[interface]\nmodel = 8\nfirmware = 3.0\nhardware = v0\nadat-type-i = yes\nbus-bandwidth = no\n"));
  Show(0);
  // The whole text is compared, which fixes the order of the parts and the line breaks too. With
  // another hardware version, ", hardware: v3" would follow the firmware, as in the first test.
  EXPECT_EQ(ItemText(Dialog(), kVersionText),
            "ADAT Type I\nfirmware: 3.0\nDevice is not on a USB 2.0 bus or 1394 bandwidth not \navailable. Audio is "
            "not possible");
}

TEST_F(DeviceTabTest, ALostInterfaceOffersOnlyForget) {
  // An interface with "present = no" stays in the driver's list, so two are counted and the lost
  // one still has tab 2.
  StartMachine(Machine("[interface]\nmodel = 8\nname = Rack\n[interface]\nmodel = 7\nname = Gone\npresent = no\n"));
  Open();
  ASSERT_EQ(Dialog().DeviceCount(), 2);
  // Taken before the lost interface's tab is shown, to prove that the page writes no firmware text
  // for it.
  const std::string version = ItemText(Dialog(), kVersionText);
  Dialog().ShowPage(2);
  EXPECT_EQ(ItemText(Dialog(), kVersionText), version) << "left as it was";
  EXPECT_TRUE(Visible(Page(), kForget));
  EXPECT_TRUE(Visible(Page(), kNotFoundText));
  EXPECT_EQ(ItemText(Page(), kNotFoundText), "The Device could not be found on the bus");
  for (int id : {int{kOpticalIn}, int{kOpticalOut}, int{kMonitor}, int{kDisableInterface}, OptionCombo(0)})
    EXPECT_FALSE(Visible(Page(), id)) << id;

  Mark();
  Press(Page(), kForget);
  EXPECT_EQ(Sent(), (Log{"ForgetDevice " + Token()}));
  EXPECT_EQ(Dialog().DeviceCount(), 1);
  // One interface and "General" are left. The old selection 2 is above the count of 1, so
  // RebuildTabs could not keep it, and tab 0 is shown.
  EXPECT_EQ(Dialog().Tabs().GetItemCount(), 2);
  EXPECT_EQ(Dialog().Tabs().GetCurSel(), 0);
  EXPECT_TRUE(Dialog().General().IsWindowVisible());
  EXPECT_FALSE(Page().IsWindowVisible());
}

TEST_F(DeviceTabTest, AnInterfaceThatCannotRunAtTheRateSaysSo) {
  // The driver runs at 48000 here, above this interface's limit of 44100.
  StartMachine(Machine("[interface]\nmodel = 8\nready = no\nmax-rate = 44100\n"));
  Show(0);
  EXPECT_TRUE(Visible(Page(), kNotFoundText));
  // The same text control tells of a lost interface; here only the wording differs, and "Forget"
  // stays hidden because the interface is still present.
  EXPECT_EQ(ItemText(Page(), kNotFoundText), "This device does not support the current sample rate");
  EXPECT_FALSE(Visible(Page(), kForget));
  EXPECT_EQ(VisibleOptionRows(), std::vector<int>{});
}

TEST_F(DeviceTabTest, AtMostSixOptionsAreShownAndAsked) {
  std::string options;
  // Seven options are offered, one more than the page has rows for.
  for (int i = 0; i < 7; ++i) options += "option = Option " + std::to_string(i) + ": A, B\n";
  StartMachine(Machine("[interface]\nmodel = 8\n" + options));
  Show(0);
  EXPECT_EQ(VisibleOptionRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ItemText(Page(), kOptionLabel0 + 5), "Option 5");
  // Reads the log from its start, so the questions asked while the dialog opened count as well.
  // Field 1 is the option index: the page must not ask for the seventh name at all, not merely
  // hide it.
  auto entries = OnMachine([](zelqbus::SimMachine& m) { return m.Log().Since(0); });
  for (const auto& e : entries)
    if (e.opcode == static_cast<uint32_t>(ApiOpcode::GetDeviceOptionName)) {
      EXPECT_LT(e.fields[1], 6u);
    }
}

// A model 2 without phones assignment shows its monitor inputs; the driver
// is made to list only the first capable inputs (Analog 1-4 or 1-3).
TEST_F(DeviceTabTest, MonitorListHasPairsThenSingles) {
  struct Case {
    uint32_t inputs;
    Log entries;
    int choose;
    int firstIndex;  // of the capable inputs sent as first and second
    int secondIndex;
  };
  // The list has "None", then whole pairs, then singles. With 4 inputs the singles start at entry
  // 3, so entry 4 is Analog 2, sent as index 1 twice, while entry 2 is the pair of indexes 2 and
  // 3. With 3 inputs there is one pair, the singles start at entry 2, and entry 3 is again Analog
  // 2.
  const Case cases[] = {
      {4, {"None", "Analog 1-2", "Analog 3-4", "Analog 1", "Analog 2", "Analog 3", "Analog 4"}, 4, 1, 1},
      {4, {}, 2, 2, 3},
      {3, {"None", "Analog 1-2", "Analog 1", "Analog 2", "Analog 3"}, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    StartMachine(Machine("[interface]\nmodel = 2\nid = 0x0001F5A002000001\nfeatures = 1\n"));
    // Set before Show, because the page fills the list when it is shown.
    SetFault(ApiOpcode::GetInputCount, Answering(c.inputs));
    Show(0);
    EXPECT_EQ(ItemText(Page(), kMonitorLabel), "Monitor Input:");
    if (!c.entries.empty()) {
      EXPECT_EQ(ComboItems(Page(), kMonitor), c.entries);
    }
    // The command carries the inputs' ids and not their positions, so the expected ids are read
    // from the simulated interface.
    auto ids = OnMachine([](zelqbus::SimMachine& m) {
      std::vector<uint32_t> out;
      for (const auto& ch : m.Devices().At(0)->Inputs()) out.push_back(ch.id);
      return out;
    });
    Choose(Page(), kMonitor, c.choose);
    EXPECT_EQ(Sent(), (Log{"SetMonitorInput " + std::to_string(ids[static_cast<size_t>(c.firstIndex)]) + " " +
                           std::to_string(ids[static_cast<size_t>(c.secondIndex)]) + " 1"}));
    // What was set shows as selected after a refresh.
    Page().Refresh();
    // The selection has to be found again from the two ids the driver holds: two equal ids must
    // lead back to the single entry, not to the pair that contains it.
    EXPECT_EQ(ComboSelection(Page(), kMonitor), c.choose);
    Choose(Page(), kMonitor, 0);
    Page().Refresh();
    EXPECT_EQ(ComboSelection(Page(), kMonitor), 0);
    TearDown();
  }
}

}  // namespace
