// The console window and its root control over the stand-in bus driver's
// engine: sizing, closing on device loss, the prefs body, menus, settings
// files and the not-in-sync warning.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleLayout.h"
#include "ConsoleResources.h"
#include "ConsoleSettingsFile.h"
#include "DeviceMenu.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "MenuReads.h"
#include "PhonesAssignMenu.h"
#include "PlugInMenu.h"
#include "PlugInsMenu.h"
#include "WinStream.h"
#include "console_window_fixture.h"
#include "zelq_test.h"

namespace {

using ctest::Log;
namespace ui = zelq::automation;

constexpr uint32_t kCreate = 0x1000;
constexpr uint32_t kExisting = 0;

std::string WindowsPath(const std::string& name) {
  char dir[MAX_PATH] = "";
  ::GetWindowsDirectoryA(dir, sizeof dir);
  return std::string(dir) + "\\" + name;
}

std::string PrefsPath() { return WindowsPath(DorvelConsole::kPrefsName); }

// A prefs file as the console writes it: header, versions, body.
class PrefsWriter {
 public:
  // The constructor writes the header and both versions, so a test's chain of calls supplies just
  // the body, in the order ReadPrefs takes it. A chain may stop early to make a file that is cut
  // short.
  PrefsWriter() : stream_(PrefsPath().c_str(), kCreate) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(stream_.Open(3));
    stream_.WriteCString(DorvelConsole::kPrefsName);
    stream_.WriteInt(1);
    stream_.WriteInt(0);
  }
  // Used as a temporary, the writer is destroyed at the end of its statement, so the file is
  // closed before the window opens and reads it.
  ~PrefsWriter() { stream_.Close(); }
  PrefsWriter& Int(int32_t v) {
    stream_.WriteInt(v);
    return *this;
  }
  PrefsWriter& Text(const std::string& t) {
    stream_.WriteCString(t.c_str());
    return *this;
  }

 private:
  WinStream stream_;
};

struct PrefsBody {
  int32_t top = 0, left = 0, width = 0, first = 0, bus = 0, phones = 0;
  std::string names[4];
  int32_t peak = 0;
};

// Nothing in the stream marks a field, so the reads must follow the written order exactly; one
// skipped or added read would shift every value after it. The header and the two versions are read
// and dropped to reach the body.
PrefsBody ReadPrefs() {
  PrefsBody body;
  WinStream stream(PrefsPath().c_str(), kExisting);
  EXPECT_TRUE(stream.Open(3));
  char header[256];
  stream.ReadCString(header, sizeof header);
  stream.ReadInt();
  stream.ReadInt();
  body.top = stream.ReadInt();
  body.left = stream.ReadInt();
  body.width = stream.ReadInt();
  body.first = stream.ReadInt();
  body.bus = stream.ReadInt();
  body.phones = stream.ReadInt();
  for (auto& name : body.names) {
    char text[300] = "";
    stream.ReadCString(text, sizeof text);
    name = text;
  }
  body.peak = stream.ReadInt();
  stream.Close();
  return body;
}

using DorvelConsoleTest = ctest::WindowTest;

TEST(ConsoleLayoutTest, WidthSnapsToWholeColumnsWithinTheDevicesLimits) {
  struct Case {
    int32_t inputs, requested, expected;
  };
  // Each expected width is 127 plus 41 for each column: 291 is 4 columns, 537 is 10, 660 is 13 and
  // 947 is 20. With 20 inputs, 700 has room for 13.97 columns and goes down to 13, while 500 has
  // room for 9 and is raised to the minimum of ten.
  const Case cases[] = {
      {4, 300, 291},  {4, 2000, 291},  // the window's 440 minimum then wins
      {8, 300, 455},  {8, 1000, 455},  {9, 300, 537},  {9, 2000, 537},  {20, 700, 660},
      {20, 500, 537}, {20, 2000, 947}, {20, 128, 537}, {25, 2000, 947},  // only twenty columns exist
      {0, 700, 127},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console_layout::SnapWidth(c.inputs, c.requested), c.expected)
        << c.inputs << " inputs, " << c.requested << " wide";
}

TEST_F(DorvelConsoleTest, WindowSnapsItsWidthAndKeepsTheDraggedEdgesOpposite) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
        ASSERT_NE(d.Console(), nullptr);
        EXPECT_EQ(ClientWidth(d), 537) << "20 inputs open at ten columns";
        // The sizing rectangle is that of the whole window while the snapped widths are client
        // widths, so the frame is added going in and taken off when comparing.
        const int fx = d.NonClientWidth();
        RECT r{100, 50, 100 + 700 + fx, 50 + 479 + d.NonClientHeight()};
        // WM_SIZING passes a rectangle that the handler changes in place. It is sent, not posted,
        // so that the local is still alive and already adjusted when the call returns. Here 700
        // snaps to 660, and as the left edge is dragged, it is that edge which takes up the 40
        // pixels.
        d.SendMessage(WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.right, 100 + 700 + fx) << "the right edge stays";
        EXPECT_EQ(r.right - r.left - fx, 660);
        RECT s{100, 50, 100 + 2000, 50 + 479};
        d.SendMessage(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&s));
        EXPECT_EQ(s.left, 100);
        EXPECT_EQ(s.right - s.left - fx, 947);
        // A size asked of the window keeps the height and snaps the width.
        d.SetConsoleBounds({-3, 40}, {700, 300});
        CRect w;
        d.GetWindowRect(&w);
        // One negative coordinate sends the window to the origin in both directions: the asked
        // left of -3 also discards the valid top of 40.
        EXPECT_EQ(w.left, 0);
        EXPECT_EQ(w.top, 0);
        CRect c;
        d.GetClientRect(&c);
        EXPECT_EQ(c.Width(), 660);
        EXPECT_EQ(c.Height(), 479);
        EXPECT_EQ(d.Console()->Size().width, 660);
        // 660 less the fixed 127 leaves 533, which is 13 columns of 41.
        EXPECT_EQ(d.Console()->Model().VisibleInputCount(), 13);
      })});
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DorvelConsoleTest, UnpluggingTheOnlyInterfacesClosesTheWindowAndWritesThePrefs) {
  DorvelDlg dlg(Dialogs());
  int ticksAfterNews = 0;
  Run(dlg, {Do([&](DorvelDlg&) {
              // Made empty when the console read it.
              ::DeleteFileA(PrefsPath().c_str());
              OnMachine([](zelqbus::SimMachine& m) {
                m.Unplug(m.Devices().At(0)->Id());
                m.Unplug(m.Devices().At(1)->Id());
              });
              // The driver's news comes on its own thread, one note per
              // interface; the heartbeat that finds none left closes.
              EXPECT_TRUE(zelq::testing::AwaitCondition([] {
                return (ReadDriverFlags() & (kFlagDeviceListChanged | kFlagDeviceOffline)) != 0;
              })) << "the driver's news of the unplugging";
            }),
            [&](DorvelDlg& d) {
              // While a flag still stands, the step answers false and is tried again at the next
              // heartbeat, uncounted. The count therefore covers just the heartbeats after the
              // news was taken with the root still there, and passing 50 ends the step if the
              // window never closes.
              if (ReadDriverFlags() & (kFlagDeviceListChanged | kFlagDeviceOffline)) return false;
              return d.Root() == nullptr || ++ticksAfterNews > 50;
            }});
  EXPECT_EQ(dlg.Root(), nullptr);
  EXPECT_LE(ticksAfterNews, 2) << "closed by the console's own heartbeat";
  // The first step deleted the file after the console had read it, so its presence here proves a
  // write made since then.
  EXPECT_NE(::GetFileAttributesA(PrefsPath().c_str()), INVALID_FILE_ATTRIBUTES) << "prefs written on the way out";
  EXPECT_TRUE(boxes.empty());
}

// A refresh is due when interfaces go, and the heartbeat that re-reads them
// runs before the driver's news of the unplugging arrives (the news is taken
// away again here to hold the heartbeat in that moment). Parameter: how many
// of the two interfaces go.
class UnpluggedBeforeTheNews : public ctest::WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnpluggedBeforeTheNews, TheConsoleActsAsOnTheNewsWithoutABox) {
  const int gone = GetParam();
  DorvelDlg dlg(Dialogs());
  auto title = [](DorvelDlg& d) {
    char text[128] = "";
    ::GetWindowTextA(d.m_hWnd, text, sizeof text);
    return std::string(text);
  };
  std::string before, after;
  Run(dlg, {Do([&](DorvelDlg& d) {
              before = title(d);
              OnMachine([gone](zelqbus::SimMachine& m) {
                for (int i = 0; i < gone; ++i) m.Unplug(m.Devices().At(static_cast<uint32_t>(i))->Id());
              });
              // The news must have arrived before it is cleared. Clearing sooner would let the
              // driver's thread set the flag afterwards, and the heartbeat would then act on the
              // news and not on its own reading.
              EXPECT_TRUE(zelq::testing::AwaitCondition([] { return (ReadDriverFlags() & kFlagDeviceOffline) != 0; }))
                  << "the driver's news of the unplugging";
              ClearDriverFlags(kFlagDeviceOffline | kFlagDeviceListChanged);
              // With the news gone, this flag is what makes the next heartbeat read the interfaces
              // again.
              SetDriverFlags(kFlagRefreshSoon);
            }),
            Tick(), Tick(), Do([&](DorvelDlg& d) { after = d.m_hWnd ? title(d) : ""; }), Tick()});
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // With one interface left, the title is the witness, as it ends in the name of the interface in
  // use: "Tavelorn -Desk" becomes "Tavelorn -Booth". With none left, the missing root is.
  if (gone == 1)
    EXPECT_NE(before, after) << "the console went over to the interface left";
  else
    EXPECT_EQ(dlg.Root(), nullptr) << "the window closed with no interface left";
}

INSTANTIATE_TEST_SUITE_P(OneOrBoth, UnpluggedBeforeTheNews, ::testing::Values(1, 2));

TEST_F(DorvelConsoleTest, AClosePostedWhileAPresetDialogRunsWaitsForIt) {
  // The device goes while the preset dialog is open; its nested heartbeat
  // must not delete the console under the dialog.
  class NestedDialogs : public ConsoleDialogs {
   public:
    explicit NestedDialogs(std::function<void()> unplug) : unplug_(std::move(unplug)) {}
    // Stands for a dialog's own modal loop: the interfaces go, the news arrives, three heartbeats
    // are pumped, and only then does the after callback look at the console. All of it happens
    // before this method returns, so the look is taken while the dialog still counts as open.
    void RunLoadPreset(FWMediator&) override {
      unplug_();
      // The driver's news comes on its own thread.
      EXPECT_TRUE(zelq::testing::AwaitCondition([] {
        return (ReadDriverFlags() & (kFlagDeviceListChanged | kFlagDeviceOffline)) != 0;
      })) << "the driver's news of the unplugging";
      // Heartbeats from inside the dialog's loop.
      for (int i = 0; i < 3; ++i) {
        // Time has to move a full heartbeat before each pump, or no heartbeat would be due for it
        // to deliver.
        zelq::AdvanceTickCount(MainDeviceDlg::kHeartbeatMs);
        ui::Pump();
      }
      *ran = true;
      after();
    }
    std::function<void()> after;
    void RunSavePreset(FWMediator&) override {}
    void WithSettingsFile(bool, const std::function<void(CStream&)>&) override {}
    // Points at a local of the test, because the dialogs object is moved into the window and the
    // test keeps no handle on it. It has to be set before the dialog runs, as does the after
    // callback.
    bool* ran;

   private:
    std::function<void()> unplug_;
  };
  // The window takes the dialogs in its constructor, so they exist first. The callback reaches the
  // window through this pointer, which is filled in before Run starts.
  DorvelDlg* window = nullptr;
  bool aliveAfterNestedTicks = false;
  auto nested = std::make_unique<NestedDialogs>([this] {
    OnMachine([](zelqbus::SimMachine& m) {
      m.Unplug(m.Devices().At(0)->Id());
      m.Unplug(m.Devices().At(1)->Id());
    });
  });
  bool ran = false;
  nested->ran = &ran;
  nested->after = [&] { aliveAfterNestedTicks = window->Root() != nullptr; };
  DorvelDlg dlg(std::move(nested));
  window = &dlg;
  // OnCommand does not return until the nested dialog is done. The ticks after it give the
  // postponed close its heartbeats.
  Run(dlg, {Do([](DorvelDlg& d) { d.Console()->OnCommand(kCmdLoadPreset); }), Tick(), Tick(), Tick()});
  EXPECT_TRUE(ran);
  EXPECT_TRUE(aliveAfterNestedTicks) << "the console outlives the dialog it runs";
  EXPECT_EQ(dlg.Root(), nullptr) << "and the window closed after it";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DorvelConsoleTest, HostilePrefsAreClampedOrIgnoredAndNamesStayAligned) {
  const std::string longName(100, 'N');
  // Each bad number falls back or is brought into range: the negative top puts the window at the
  // origin, 700 snaps to 660, input -5 becomes 0, bus 7 becomes 0, phones 5 does not count as
  // following the active mix, and a peak hold of 1243 becomes 240.
  PrefsWriter()
      .Int(-20)  // top
      .Int(30)   // left
      .Int(700)
      .Int(-5)  // first visible input
      .Int(7)   // bus
      .Int(5)   // phones
      .Text(longName)
      .Text("Two")
      .Text("")
      .Text("Four")
      .Int(1243);
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
        DorvelConsole& c = *d.Console();
        CRect w;
        d.GetWindowRect(&w);
        EXPECT_EQ(w.left, 0);
        EXPECT_EQ(w.top, 0);
        EXPECT_EQ(ClientWidth(d), 660);
        EXPECT_EQ(c.Model().FirstVisibleInput(), 0);
        EXPECT_EQ(c.Scroller().Value(), 0);
        EXPECT_EQ(c.Model().CurrentBus(), 0);
        EXPECT_FALSE(c.Model().PhonesFollowActiveMix());
        // The same pointer goes through both BusName calls and is released once, after the last
        // use.
        CFString* name = nullptr;
        c.Model().BusName(1, name);
        EXPECT_STREQ(name->Text(), "Two") << "the fields after a long name stay in step";
        c.Model().BusName(0, name);
        // Of the 100 characters the model keeps 64; the prefs written on closing keep 63, as
        // checked below.
        EXPECT_EQ(std::string(name->Text()), longName.substr(0, 64));
        CFString::Release(name);
        EXPECT_EQ(c.PeakHold(), 240);
        // Item 32798 is the one that stands for a hold of 240, so the menu agrees with the
        // corrected value.
        EXPECT_EQ(d.GetMenu()->GetMenuState(32798, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
      })});
  // Run has returned, so the window has closed and written its prefs over the hostile ones. What
  // is read here are the corrected values.
  const PrefsBody written = ReadPrefs();
  EXPECT_EQ(written.names[0], longName.substr(0, 63)) << "a name a reader takes whole";
  EXPECT_EQ(written.names[1], "Two");
  EXPECT_EQ(written.names[3], "Four");
  EXPECT_EQ(written.peak, 240);
  EXPECT_EQ(written.width, 660);
}

TEST_F(DorvelConsoleTest, PrefsBeyondTheLastPageAndCutShortAreHandled) {
  // At 537 wide ten columns show, so with 20 inputs the last page starts at input 10 and 999 is
  // brought down to that. Bus and peak hold are absent from the file and keep their defaults of 0
  // and 240.
  PrefsWriter().Int(10).Int(20).Int(537).Int(999);  // ends after the first input
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
        EXPECT_EQ(d.Console()->Model().FirstVisibleInput(), 10) << "the last page";
        EXPECT_EQ(d.Console()->Model().CurrentBus(), 0);
        EXPECT_EQ(d.Console()->PeakHold(), 240);
      })});
  EXPECT_EQ(ReadPrefs().first, 10);
}

TEST_F(DorvelConsoleTest, NotInSyncWarningAfter151UnlockedReadingsAndGoneAtTheFirstLocked) {
  DorvelDlg dlg(Dialogs());
  int ticks = 0;
  // Counts the heartbeats seen with the countdown still running, to be compared with the number of
  // passes once the warning is up.
  int unlockedReadings = 0;
  Run(dlg,
      {[&](DorvelDlg&) { return ++ticks > 20; },  // past the start's hold-off
       Do([&](DorvelDlg& d) {
         EXPECT_FALSE(d.Console()->NotInSyncShown());
         OnDevice([](zelqbus::SimDevice& s) { s.SetLocked(false); });
         // The countdown runs after a reload, so the lost lock alone would not start it here.
         SetDriverFlags(kFlagRefreshSoon);  // a reload
       }),
       [&](DorvelDlg& d) {
         DorvelConsole& c = *d.Console();
         // Answering false until the warning shows keeps this step in place, so it samples the
         // countdown once for each heartbeat. The warning must stay hidden for as long as the
         // countdown is above 0.
         if (c.NotInSyncCountdown() > 0) {
           EXPECT_FALSE(c.NotInSyncShown());
           ++unlockedReadings;
         }
         return c.NotInSyncShown();
       },
       Do([&](DorvelDlg& d) {
         EXPECT_EQ(d.Console()->NotInSyncCountdown(), 0);
         // A change made in one step is checked in the next, because the heartbeat between them is
         // what reads the device.
         OnDevice([](zelqbus::SimDevice& s) { s.SetLocked(true); });
       }),
       Do([&](DorvelDlg& d) { EXPECT_FALSE(d.Console()->NotInSyncShown()) << "gone at the first locked reading"; }),
       Do([&](DorvelDlg& d) {
         // The countdown stays at 0 once it has run out. That is why the next loss of lock brings
         // the warning back at once, without another long wait.
         EXPECT_EQ(d.Console()->NotInSyncCountdown(), 0) << "the lock does not restart the countdown";
         OnDevice([](zelqbus::SimDevice& s) { s.SetLocked(false); });
       }),
       Do([&](DorvelDlg& d) { EXPECT_TRUE(d.Console()->NotInSyncShown()) << "back at the first unlocked one"; })});
  // Seen before each pass: 150 passes with the countdown running, the
  // reload's own pass before them.
  EXPECT_EQ(unlockedReadings, DorvelConsole::kNotInSyncPasses - 1);
}

TEST_F(DorvelConsoleTest, PeakHoldMenuNormalisesAndIgnoresTheCheckedItem) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
        DorvelConsole& c = *d.Console();
        CMenu* bar = d.GetMenu();
        auto checked = [&](UINT id) { return (bar->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
        EXPECT_EQ(c.PeakHold(), 240);
        EXPECT_TRUE(checked(32798));
        EXPECT_TRUE(c.OnCommand(32796));
        EXPECT_EQ(c.PeakHold(), 0);
        EXPECT_TRUE(checked(32796));
        EXPECT_FALSE(checked(32798));
        // 77 is not a hold the menu offers, so it becomes 240 and the check mark moves back to
        // that item.
        c.SetPeakHold(77);
        EXPECT_EQ(c.PeakHold(), 240);
        EXPECT_TRUE(checked(32798));
        c.OnCommand(32802);
        EXPECT_EQ(c.PeakHold(), DorvelConsole::kInfinitePeakHold);
        EXPECT_TRUE(checked(32802));
      })});
}

TEST_F(DorvelConsoleTest, MenuCommandsReachTheConsoleAndItsPopups) {
  DorvelDlg dlg(Dialogs());
  Run(dlg, {Do([&](DorvelDlg& d) {
              DorvelConsole& c = *d.Console();
              CMenu* bar = d.GetMenu();
              // File, Edit, then the console's three popups.
              ASSERT_EQ(bar->GetMenuItemCount(), 5u);
              char text[64];
              bar->GetMenuString(4, text, sizeof text, MF_BYPOSITION);
              EXPECT_STREQ(text, "&Control Surfaces");
              EXPECT_EQ(c.Devices().GetMenuItemCount(), 2u);
              EXPECT_EQ(c.Devices().GetMenuState(DeviceMenu::kFirstId, MF_BYCOMMAND) & MF_CHECKED,
                        static_cast<UINT>(MF_CHECKED));
              // Both commands are posted, so they wait in the queue until this step has returned
              // and are then handled in the order given. Marking the log first keeps the start-up
              // traffic out of what is examined at the end.
              Mark();
              d.PostMessage(WM_COMMAND, kCmdSavePreset);
              d.PostMessage(WM_COMMAND, DeviceMenu::kFirstId + 1);
            }),
            Do([&](DorvelDlg& d) {
              EXPECT_EQ(d.Console()->Devices().GetMenuState(DeviceMenu::kFirstId + 1, MF_BYCOMMAND) & MF_CHECKED,
                        static_cast<UINT>(MF_CHECKED))
                  << "the mark moves at once";
            }),
            Tick(), Tick(), Do([&](DorvelDlg& d) {
              // The title is read two ticks later than the check mark, since it changes only once
              // the switch has gone through.
              char title[128];
              ::GetWindowTextA(d.m_hWnd, title, sizeof title);
              EXPECT_STREQ(title, "Tavelorn -Booth");
            })});
  EXPECT_EQ(dialogsLog, (Log{"save preset"}));
  const Log sent = Sent();
  // Looks for one command and leaves the rest of the log open, as switching interfaces may send
  // others.
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SetTalkback 0"), sent.end()) << ::testing::PrintToString(sent);
}

// The popups as the user sees them, item by item.
Log MenuItems(CMenu& menu) {
  // An entry is the item's id, a star if it is checked, and its text, so comparing two lists
  // catches a change of order, id, mark or wording alike.
  Log items;
  for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
    char text[128] = "";
    ::GetMenuStringA(menu.GetSafeHmenu(), i, text, sizeof text, MF_BYPOSITION);
    const bool checked = menu.GetMenuState(i, MF_BYPOSITION) & MF_CHECKED;
    items.push_back(std::to_string(menu.GetMenuItemID(static_cast<int>(i))) + (checked ? " * " : " ") + text);
  }
  return items;
}

// The window's first picture needs none of the popups: they are filled once
// it is out, as the start-up would have filled them, and a popup's command
// that comes before it still finds its item.
TEST_F(DorvelConsoleTest, PopupsAreFilledAfterTheFirstPaintYetAnswerCommandsBeforeIt) {
  struct Probe : DorvelDlg {
    using DorvelDlg::DorvelDlg;
    // Called as soon as the base class has built the console, before the first step runs. It is
    // called without a test for empty, so it must be set before Run.
    std::function<void(DorvelDlg&)> created;
    void CreateConsole(Control** root) override {
      DorvelDlg::CreateConsole(root);
      created(*this);
    }
  };
  auto count = [](const Log& sent, const std::string& command) {
    // rfind with position 0 matches only at the start, so a command is counted whatever arguments
    // follow it.
    return std::count_if(sent.begin(), sent.end(), [&](const std::string& e) { return e.rfind(command, 0) == 0; });
  };
  // A destination's menu id is kFirstId plus its number, so this item must send
  // "SetPhonesAssignment 3".
  const UINT lineOut = PhonesAssignMenu::kFirstId + 3;
  for (const bool commandFirst : {false, true}) {
    SCOPED_TRACE(commandFirst ? "a command before the paint" : "no command");
    Probe dlg(Dialogs());
    Log startUp;
    // Starts at a value other than 0, so that the 0 expected below can only come from the
    // callback.
    UINT phonesAtStart = 99;
    dlg.created = [&](DorvelDlg& d) {
      // Taken while the window is still being created, so it holds just what start-up itself asked
      // of the driver.
      startUp = Sent(false);
      phonesAtStart = d.Console()->Phones().GetMenuItemCount();
      // Posted, so it is handled after creation, when the message loop takes it from the queue.
      if (commandFirst) d.PostMessage(WM_COMMAND, lineOut);
    };
    Mark();
    Run(dlg, {Do([&](DorvelDlg& d) {
          DorvelConsole& c = *d.Console();
          EXPECT_EQ(count(startUp, "GetMixDestinationName"), 0);
          EXPECT_EQ(phonesAtStart, 0u);
          EXPECT_EQ(c.Devices().GetMenuItemCount(), 2u);
          EXPECT_GT(c.Phones().GetMenuItemCount(), 3u);
          EXPECT_EQ(c.Phones().GetMenuState(lineOut, MF_BYCOMMAND) & MF_CHECKED, commandFirst ? UINT{MF_CHECKED} : 0u);
        })});
    EXPECT_EQ(count(Sent(), "SetPhonesAssignment 3"), commandFirst ? 1 : 0);
  }
}

TEST_F(DorvelConsoleTest, PopupsRebuiltWithinABatchReadTheirListsOnce) {
  // Both menus share this one reader, so a batch opened on it covers the two together.
  MenuReads reads(*model);
  PhonesAssignMenu phones(*model, &reads);
  DeviceMenu devices(*model, &reads);
  auto rebuild = [&] {
    phones.Rebuild();
    devices.Rebuild();
  };
  auto count = [](const Log& sent, const std::string& command) {
    return std::count_if(sent.begin(), sent.end(), [&](const std::string& e) { return e.rfind(command, 0) == 0; });
  };
  Mark();
  rebuild();
  // The log of one plain rebuild is the yardstick for the rest of the test, both for the number of
  // reads and for their order.
  const Log once = Sent(false);
  const Log phonesShown = MenuItems(phones), devicesShown = MenuItems(devices);
  // Several names must have been read, or reading a list once would prove little.
  ASSERT_GT(count(once, "GetMixDestinationName"), 1);
  ASSERT_GT(count(once, "GetDeviceId"), 1);

  // Outside a batch each rebuild asks the driver again.
  Mark();
  rebuild();
  EXPECT_EQ(Sent(false), once);
  {
    MenuReads::Batch batch(reads);
    // A second batch inside the first must not disturb what the outer one keeps. Both end with the
    // block.
    MenuReads::Batch nested(reads);
    Mark();
    rebuild();
    rebuild();
    rebuild();
    const Log batched = Sent(false);
    // Three rebuilds cost the list reads of one.
    EXPECT_EQ(count(batched, "GetMixDestinationName"), count(once, "GetMixDestinationName"));
    EXPECT_EQ(count(batched, "GetDeviceId"), count(once, "GetDeviceId"));
    // What may change between rebuilds is still read each time.
    EXPECT_EQ(count(batched, "GetPhonesAssignment"), 3 * count(once, "GetPhonesAssignment"));
    EXPECT_EQ(MenuItems(phones), phonesShown);
    EXPECT_EQ(MenuItems(devices), devicesShown);

    // Another interface has destinations of its own; the check moves at once.
    ASSERT_TRUE(model->SelectDevice(1));
    // Marked after the switch, so the model's own traffic for selecting the interface is not
    // counted.
    Mark();
    rebuild();
    EXPECT_GT(count(Sent(false), "GetMixDestinationName"), 1);
    // The list of interfaces does not depend on which one is selected, so the batch goes on
    // serving it while the destinations are read anew.
    EXPECT_EQ(count(Sent(false), "GetDeviceId"), 0);
    EXPECT_NE(MenuItems(devices), devicesShown);
  }
  // Closed: the next rebuild reads afresh.
  ASSERT_TRUE(model->SelectDevice(0));
  Mark();
  rebuild();
  // The first interface is selected again, so a fresh read must give the very same log as at the
  // start.
  EXPECT_EQ(Sent(false), once);
  EXPECT_EQ(MenuItems(devices), devicesShown);
}

TEST_F(DorvelConsoleTest, TheModelsInterfaceListServesABatchOnlyAndShowsAsARead) {
  MenuReads reads(*model);
  DeviceMenu devices(*model, &reads);
  auto asked = [](const Log& sent) {
    return std::count_if(sent.begin(), sent.end(), [](const std::string& e) { return e.rfind("GetDeviceId", 0) == 0; });
  };
  Mark();
  devices.Rebuild();
  ASSERT_GT(asked(Sent(false)), 1);
  const Log shown = MenuItems(devices);

  reads.TakeModelDevices();  // no batch: nothing taken
  Mark();
  devices.Rebuild();
  EXPECT_GT(asked(Sent(false)), 1);
  {
    MenuReads::Batch batch(reads);
    // With the model's list handed over, not even the first rebuild in the batch asks the driver,
    // where the batch alone still costs one round of reads.
    reads.TakeModelDevices();
    Mark();
    devices.Rebuild();
    EXPECT_EQ(asked(Sent(false)), 0);
    // The list taken from the model must give the same ids, marks and texts as one read from the
    // driver.
    EXPECT_EQ(MenuItems(devices), shown);
  }
  Mark();
  devices.Rebuild();
  EXPECT_GT(asked(Sent(false)), 1) << "closed: read afresh";
}

TEST_F(DorvelConsoleTest, MenuIdsOfThePopupsAreDisjoint) {
  struct Range {
    const char* name;
    UINT first, end;
  };
  // The ranges include their first id and exclude their end, so two may touch: the plug-ins range
  // ends exactly where the phones range begins.
  const Range ranges[] = {
      {"phones", PhonesAssignMenu::kFirstId, PhonesAssignMenu::kFirstId + PhonesAssignMenu::kMaxDestination},
      {"devices", DeviceMenu::kFirstId, DeviceMenu::kFirstId + DeviceMenu::kMaxItems},
      {"plug-ins", PlugInsMenu::kFollowId, PhonesAssignMenu::kFirstId},
  };
  for (const Range& a : ranges)
    for (const Range& b : ranges)
      if (&a != &b) {
        EXPECT_TRUE(a.end <= b.first || b.end <= a.first) << a.name << " and " << b.name;
      }
  // These commands belong to no popup, among them the peak hold items 32796 and 32802. An id
  // inside a range would be taken for a popup's item.
  for (UINT id : {32774u, 32775u, 32776u, 32777u, 32778u, 32796u, 32802u, 57634u, 57637u})
    for (const Range& r : ranges) EXPECT_FALSE(id >= r.first && id < r.end) << id << " in " << r.name;

  PhonesAssignMenu phones(*model);
  DeviceMenu devices(*model);
  phones.Rebuild();
  devices.Rebuild();
  for (UINT i = 0; i < phones.GetMenuItemCount(); ++i)
    EXPECT_FALSE(devices.Contains(phones.GetMenuItemID(static_cast<int>(i))));
  // Choosing a destination sends the phones there and selects no device.
  const UINT last = phones.GetMenuItemID(static_cast<int>(phones.GetMenuItemCount() - 1));
  Mark();
  // The device menu is offered the phones id first and must refuse it without sending anything,
  // since the log below may hold one command only.
  EXPECT_FALSE(devices.OnCommand(last));
  EXPECT_TRUE(phones.OnCommand(last));
  EXPECT_EQ(Sent(), (Log{"SetPhonesAssignment " + std::to_string(last - PhonesAssignMenu::kFirstId)}));
}

class SettingsFileTest : public ctest::EngineTest {
 protected:
  std::string path = WindowsPath("mix.dvf");
  // Writes by length, so the NUL bytes in the test data reach the file. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  void WriteFile(const std::string& bytes) {
    WinStream s(path.c_str(), kCreate);
    ASSERT_TRUE(s.Open(3));
    s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    s.Close();
  }
};

TEST_F(SettingsFileTest, OnlyAFileWithTheIdentifierIsApplied) {
  const std::string id = console_file::kIdentifier;
  // The length is given because the text contains NULs; without it the string would end after its
  // first byte.
  const std::string tail("\x01\0\0\0\x01\0\0\0", 8);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The stored text must match the identifier as a whole: a longer one, its first 20 characters,
  // and bytes with no terminator are all refused.
  const Case cases[] = {
      {"empty", ""},
      {"another program's", std::string("com.other.program.files", 23) + '\0' + tail},
      {"identifier and more", id + "X" + '\0' + tail},
      {"identifier cut short", id.substr(0, 20) + '\0' + tail},
      {"300 bytes without a NUL", std::string(300, 'c')},
  };
  for (const Case& c : cases) {
    WriteFile(c.bytes);
    WinStream s(path.c_str(), kExisting);
    ASSERT_TRUE(s.Open(3));
    Mark();
    EXPECT_FALSE(console_file::Load(*model, s)) << c.what;
    // The refusal must come before the mixer is touched, so a wrong file leaves no command in the
    // log.
    EXPECT_TRUE(Sent().empty()) << c.what;
    s.Close();
  }
}

TEST_F(SettingsFileTest, SaveAndLoadReplayTheMixer) {
  model->SetBusName(2, "Drums");
  {
    WinStream s(path.c_str(), kCreate);
    ASSERT_TRUE(s.Open(3));
    console_file::Save(*model, s);
    s.Close();
  }
  // Changed after saving, so that a load which did nothing would leave "Other" and fail the test.
  model->SetBusName(2, "Other");
  WinStream s(path.c_str(), kExisting);
  ASSERT_TRUE(s.Open(3));
  Mark();
  EXPECT_TRUE(console_file::Load(*model, s));
  s.Close();
  EXPECT_FALSE(Sent().empty()) << "the body goes to the interface";
  CFString* name = nullptr;
  model->BusName(2, name);
  EXPECT_STREQ(name->Text(), "Drums");
  CFString::Release(name);
}

TEST_F(SettingsFileTest, AFileThatCannotBeOpenedIsReportedNotIgnored) {
  // The folder does not exist, so the open fails.
  WinStream missing(WindowsPath("no such folder\\x.dvf").c_str(), kExisting);
  bool used = false;
  // Caught by hand so that the error's code can be checked as well as its type.
  try {
    UseSettingsFile(missing, [&](CStream&) { used = true; });
    ADD_FAILURE() << "no failure";
  } catch (const CnslError& e) {
    EXPECT_EQ(e.code, kCnslFileFailed);
  }
  // The callback must not be given a stream that never opened.
  EXPECT_FALSE(used);
}

}  // namespace
