// The "General" page over the engine: its lists, the wave options by
// Windows version, the pedal and the key combination of each edge.
#include "GeneralPage.h"
#include "setup_fixture.h"
#include "zelq/display.h"
#include "zelq/machine.h"

using namespace stest;
using namespace setupres;

namespace {

class GeneralPageTest : public SetupTest {
 protected:
  GeneralPage& Page() { return Dialog().General(); }
};

TEST_F(GeneralPageTest, ListsShowTheDriversChoicesWithTheCurrentOneSelected) {
  StartMachine();
  Open();
  EXPECT_EQ(ComboItems(Page(), kRates), (Log{"44100", "48000"}));
  EXPECT_EQ(ComboSelection(Page(), kRates), 1);
  EXPECT_EQ(ComboItems(Page(), kBufferSizes), (Log{"128", "256", "512"})) << "blocks of 16 samples";
  EXPECT_EQ(ComboSelection(Page(), kBufferSizes), 1);
  EXPECT_EQ(ComboItems(Page(), kClockSources), (Log{"Internal", "S/PDIF"}));
  EXPECT_EQ(ComboSelection(Page(), kClockSources), 0);

  // A refresh lists each entry once.
  Page().Refresh();
  Page().Refresh();
  EXPECT_EQ(ComboItems(Page(), kRates).size(), 2u);
}

TEST_F(GeneralPageTest, ADriverThatNeverEndsAListDoesNotHoldThePage) {
  StartMachine();
  // Each index gets the same answer, so the driver's list has no end; the page has to stop at
  // kMaxListEntries, which is 256.
  SetFault(ApiOpcode::GetSampleRateByIndex, Answering(44100));
  Open();
  EXPECT_EQ(ComboItems(Page(), kRates).size(), 256u);
  EXPECT_EQ(ComboItems(Page(), kBufferSizes).size(), 3u) << "the next lists are read";
}

TEST_F(GeneralPageTest, ChangesGoToTheDriverWithTheTokenWhereGuarded) {
  StartMachine();
  Open();
  const uint32_t token = OnMachine([](zelqbus::SimMachine& m) { return m.Token().Value(); });
  ASSERT_NE(token, 0u);
  Choose(Page(), kRates, 0);
  Choose(Page(), kBufferSizes, 2);
  Choose(Page(), kClockSources, 1);
  // The source's id comes from the driver, so the one at list position 1 is read from the machine
  // instead of being written here.
  const uint32_t spdif = OnMachine([](zelqbus::SimMachine& m) { return m.Rates().ClockSourceIdAt(1); });
  // Entry 2 of the buffer sizes is 512 samples, sent as 32 blocks of 16. The rate and the buffer
  // size carry the token; the clock source does not.
  EXPECT_EQ(Sent(), (Log{"SetSampleRate 44100 " + std::to_string(token), "SetBufferSize 32 " + std::to_string(token),
                         "SetClockSource " + std::to_string(spdif)}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(GeneralPageTest, WaveOptionsAreOfferedOnlyBeforeWindowsSix) {
  struct Case {
    const char* version;
    bool offered;
  };
  // Version 10 also catches a comparison of versions as text, in which "10" would sort before "6".
  for (const Case& c : {Case{"5.1.2600", true}, Case{"6.0.6000", false}, Case{"10.0.19045", false}}) {
    SCOPED_TRACE(c.version);
    // Set before the machine and the dialog start, so that both run under the version of the case.
    zelq::SetMachineSetting("windows.version", c.version);
    StartMachine();
    Open();
    // Each box has to be both hidden and disabled, since a box that is only hidden could still
    // count as usable.
    for (int id : {kFullWave, kWaveSync}) {
      EXPECT_EQ(Visible(Page(), id), c.offered);
      EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(Page().m_hWnd, id)) != FALSE, c.offered);
    }
    if (c.offered) {
      Press(Page(), kFullWave);
      Press(Page(), kWaveSync);
      EXPECT_EQ(Sent(), (Log{"SetFullWaveSupport 1", "SetWaveSyncDisabled 1"}));
    } else {
      // When the options are not offered, both boxes still have to be checked, although nobody can
      // see them.
      EXPECT_EQ(::IsDlgButtonChecked(Page().m_hWnd, kFullWave), static_cast<UINT>(BST_CHECKED));
      EXPECT_EQ(::IsDlgButtonChecked(Page().m_hWnd, kWaveSync), static_cast<UINT>(BST_CHECKED));
    }
    TearDown();
  }
}

TEST_F(GeneralPageTest, NoWaveCommandIsSentFromWindowsSixOn) {
  zelq::SetMachineSetting("windows.version", "6.1.7601");
  StartMachine();
  Mark();
  Open();
  // Open marks after it; look at everything from the machine's start.
  auto opcodes = OnMachine([](zelqbus::SimMachine& m) { return m.Log().Opcodes(); });
  // Opcodes 173 to 176 are the ones that must not appear, queries made while the page fills
  // included.
  for (uint32_t op : opcodes) EXPECT_TRUE(op < 173 || op > 176) << op;
}

TEST_F(GeneralPageTest, PedalEnableShowsTheKeysAndDisableEmptiesThem) {
  StartMachine();
  OnMachine([](zelqbus::SimMachine& m) {
    m.FootPedal().SetEnabled(true);
    m.FootPedal().SetKey(0, zelqbus::PedalKey{0x003F0001, 0x7401});  // CTRL + F5
  });
  // Opened after the pedal is set, so the page reads this state when it fills.
  Open();
  EXPECT_EQ(::IsDlgButtonChecked(Page().m_hWnd, kEnablePedal), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(ItemText(Page(), kPedalDownText), "CTRL - F5");
  EXPECT_EQ(ItemText(Page(), kPedalUpText), "None");

  // The box is checked, so this press turns the pedal off. The texts then become empty and not
  // "None", which stands for an enabled edge that has no key.
  Press(Page(), kEnablePedal);
  EXPECT_EQ(Sent(), (Log{"SetPedalEnabled 0"}));
  EXPECT_EQ(ItemText(Page(), kPedalDownText), "");
  EXPECT_EQ(ItemText(Page(), kPedalUpText), "");
  for (int id : {kPedalDownLabel, kPedalDownSet, kPedalUpLabel, kPedalUpSet})
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Page().m_hWnd, id)));
}

TEST_F(GeneralPageTest, KeyTextNamesModifiersAndKey) {
  struct Case {
    uint32_t parameter;
    uint32_t word;
    const char* text;
  };
  // The high byte of the word is the virtual key and the low byte the modifiers: 0x7405 is F5
  // (0x74) with CTRL (1) and SHIFT (4), and 0x4202 is B (0x42) with ALT (2). A parameter of 0
  // means "None" whatever the word holds, and a key that has no name gives "Unknown".
  for (const Case& c :
       {Case{0, 0x7405, "None"}, Case{0x003F0001, 0x7405, "CTRL - SHIFT - F5"}, Case{0x00300001, 0x4202, "ALT - B"},
        Case{0x001C0001, 0x0D00, "Enter"}, Case{0x007F0001, 0, "Unknown"}}) {
    EXPECT_EQ(GeneralPage::KeyText(c.parameter, c.word), c.text) << std::hex << c.parameter;
  }
}

// "Set" runs the selector for its edge; the selector here is answered by
// the session as a user would (a key, Clear, Cancel, OK alone).
class PedalKeyTest : public GeneralPageTest {
 protected:
  void SetUp() override {
    GeneralPageTest::SetUp();
    StartMachine();
    OnMachine([](zelqbus::SimMachine& m) {
      m.FootPedal().SetEnabled(true);
      // Edge 1 is the release. It starts with F5 so that a test can tell an unchanged key from a
      // cleared one.
      m.FootPedal().SetKey(1, zelqbus::PedalKey{0x003F0001, 0x7400});  // F5
    });
    Open();
  }
  // Runs "Set" of the button: the selector gets the keys, then `close` is
  // clicked (after the keys went through the dialog's loop).
  void Set(int button, std::function<void()> keys, int close) {
    // The callback stays in onDialog after Set returns, so it holds its own copies of the keys and
    // the button.
    onDialog = [this, keys, close](const ui::Modal& m) {
      if (m.templateId == kKeySelectorDialog) {
        prompts.push_back(Text(::GetDlgItem(m.window, kKeyPrompt)));
        // Copied out, because the steps run later in the dialog's loop, when the Modal passed here
        // may be gone.
        HWND w = m.window;
        steps.push_back([w, keys] {
          ::SetFocus(w);
          keys();
        });
        // A step of its own, and posted instead of sent, so the click takes its turn behind the
        // messages the keys have queued.
        steps.push_back([w, close] { ::PostMessageA(w, WM_COMMAND, MAKEWPARAM(close, BN_CLICKED), 0); });
      }
      return ui::Reply::Run();
    };
    Press(Dialog().General(), button);
  }

  std::vector<std::string> prompts;
};

void NoKeys() {}

TEST_F(PedalKeyTest, EachEdgeGetsItsCapturedCombination) {
  Set(
      kPedalUpSet, [] { ui::KeyPress('B', ui::kAlt); }, IDOK);
  Set(
      kPedalDownSet, [] { ui::KeyPress(VK_F5, ui::kControl | ui::kShift); }, IDOK);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0], "Enter the key combination to use when the pedal is released:");
  EXPECT_EQ(prompts[1], "Enter the key combination to use when the pedal is depressed:");
  Log sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The first 14 characters hold the command and the edge, and the last field is the key word. The
  // parameter between them is left unchecked.
  EXPECT_EQ(sent[0].substr(0, 14), "SetPedalKey 1 ");
  EXPECT_EQ(sent[0].substr(sent[0].rfind(' ')), " " + std::to_string(0x4202));
  EXPECT_EQ(sent[1].substr(0, 14), "SetPedalKey 0 ");
  EXPECT_EQ(sent[1].substr(sent[1].rfind(' ')), " " + std::to_string(0x7405));
  EXPECT_EQ(ItemText(Page(), kPedalUpText), "ALT - B");
  EXPECT_EQ(ItemText(Page(), kPedalDownText), "CTRL - SHIFT - F5");
  zelqbus::PedalKey key;
  // Read back from the machine: the driver has to hold the key, not merely have been sent it.
  OnMachine([&](zelqbus::SimMachine& m) { return m.FootPedal().Key(0, &key); });
  EXPECT_EQ(key.word, 0x7405u);
}

// The main dialog's pixels in its own window; rectangles given in screen
// coordinates are left out of comparisons.
struct Picture {
  RECT window{};
  std::vector<uint32_t> pixels;
  int width = 0;
};

Picture Take(HWND window) {
  Picture p;
  ::GetWindowRect(window, &p.window);
  auto surface = zelq::WindowSurface(window);
  // With no surface the picture stays empty with a width of 0, which Changed reports as a
  // difference.
  if (!surface) return p;
  p.pixels = surface->pixels;
  p.width = surface->width;
  return p;
}

// Where the two pictures differ, outside the given screen rectangles.
std::vector<POINT> Changed(const Picture& a, const Picture& b, HWND window, const std::vector<HWND>& skip) {
  std::vector<POINT> out;
  // Pictures that cannot be compared give one point at (-1, -1). Without this, two missing
  // pictures would pass as equal.
  if (a.pixels.size() != b.pixels.size() || a.width != b.width || !a.width) return {{-1, -1}};
  RECT client;
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] == b.pixels[i]) continue;
    // Turns the pixel's index into a screen point: with a width of 400 and the window at (100,
    // 50), index 805 is column 5 of row 2, so (105, 52).
    POINT screen{a.window.left + static_cast<LONG>(i % a.width), a.window.top + static_cast<LONG>(i / a.width)};
    if (!::PtInRect(&client, screen)) continue;  // the caption changes with activation
    bool skipped = false;
    for (HWND h : skip) {
      RECT r;
      ::GetWindowRect(h, &r);
      skipped = skipped || ::PtInRect(&r, screen);
    }
    if (!skipped) out.push_back(screen);
  }
  return out;
}

TEST_F(PedalKeyTest, TheMainDialogStaysWholeBehindTheSelectorAndAfterIt) {
  // The program's main window: the selector's owner, disabled while it is up.
  CWinApp app("Quimbrel");
  app.m_pMainWnd = &Dialog();
  HWND main = Dialog().m_hWnd;
  // Paints still waiting are done first; otherwise they would show up later as changes.
  ui::Pump();
  Picture before = Take(main), during;
  // The button used and the text it sets change; nothing else may.
  // The button used, the text it sets and the default button (which follows
  // the focus) change; nothing else may.
  std::vector<HWND> changing{::GetDlgItem(Page().m_hWnd, kPedalDownSet), ::GetDlgItem(Page().m_hWnd, kPedalDownText),
                             ::GetDlgItem(main, IDOK)};
  // Clicked with the mouse, as the user does: the press and the capture of
  // the button come before the selector.
  HWND set = ::GetDlgItem(Page().m_hWnd, kPedalDownSet);
  // Capturing by reference works because the selector opens and closes within the click below,
  // while these variables are still alive.
  onDialog = [&](const ui::Modal& m) {
    if (m.templateId == kKeySelectorDialog) {
      HWND w = m.window;
      // Taken before the key and the click, while the selector is still up and the main dialog
      // lies behind it.
      steps.push_back([&] { during = Take(main); });
      steps.push_back([] { ui::KeyPress('B', ui::kControl); });
      steps.push_back([w] {
        RECT ok;
        ::GetClientRect(::GetDlgItem(w, IDOK), &ok);
        ui::Click(::GetDlgItem(w, IDOK), {ok.right / 2, ok.bottom / 2});
      });
    }
    return ui::Reply::Run();
  };
  RECT r;
  ::GetClientRect(set, &r);
  ui::Click(set, {r.right / 2, r.bottom / 2});
  ui::Pump();
  ASSERT_EQ(ItemText(Page(), kPedalDownText), "CTRL - B");
  Picture after = Take(main);
  auto behind = Changed(before, during, main, changing);
  // The message reads behind[0] only when the check fails, and then the list has at least one
  // point.
  EXPECT_TRUE(behind.empty()) << behind.size() << " pixels changed behind the selector, the first at " << behind[0].x
                              << "," << behind[0].y;
  auto closed = Changed(before, after, main, changing);
  EXPECT_TRUE(closed.empty()) << closed.size() << " pixels changed after the selector closed, the first at "
                              << closed[0].x << "," << closed[0].y;
  EXPECT_EQ(::GetFocus(), set) << "the focus did not go back to the button";
  app.m_pMainWnd = nullptr;
}

TEST_F(PedalKeyTest, ClearAssignsNoKey) {
  Set(kPedalUpSet, NoKeys, kKeyClear);
  // "Clear" sends a zero parameter and a zero word, and KeyText shows a zero parameter as "None".
  EXPECT_EQ(Sent(), (Log{"SetPedalKey 1 0 0"}));
  EXPECT_EQ(ItemText(Page(), kPedalUpText), "None");
}

TEST_F(PedalKeyTest, CancelAndOkWithoutAKeyChangeNothing) {
  Set(
      kPedalUpSet, [] { ui::KeyPress('Q'); }, IDCANCEL);
  // OK with no key captured is not the same as "Clear": nothing is sent, and the F5 from SetUp
  // stays.
  Set(kPedalUpSet, NoKeys, IDOK);
  EXPECT_EQ(Sent(), Log{});
  EXPECT_EQ(ItemText(Page(), kPedalUpText), "F5");
}

TEST_F(PedalKeyTest, AFailedAssignmentIsShown) {
  // Set after SetUp has opened the dialog, so only the assignment itself fails. The driver's error
  // number has to appear in the one box shown.
  SetFault(ApiOpcode::SetPedalKey, Failing(27));
  Set(kPedalUpSet, NoKeys, kKeyClear);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("ZELQ error 27"), std::string::npos) << shown[0];
}

}  // namespace
