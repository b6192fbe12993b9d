// The setup program's main dialog and its run: tabs, the timer's reaction
// to notifications, OK and Cancel, and the result broadcast.
#include <algorithm>

#include "zelqbus/setup_snapshot.h"

#include "DriverText.h"
#include "qvdacnsl.h"
#include "setup_fixture.h"

using namespace stest;
using namespace setupres;

namespace {

// 49443 in decimal, the first number on the command lines below. It lies in 0xC000 to 0xFFFF, the
// range of registered window messages.
constexpr UINT kResultMessage = 0xC123;

struct Broadcast {
  WPARAM wParam;
  LPARAM lParam;
};
// Global because a window procedure gets no test object; SetUp empties it, so each test counts
// from zero.
std::vector<Broadcast> g_heard;

LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kResultMessage) g_heard.push_back({wParam, lParam});
  return ::DefWindowProcA(window, message, wParam, lParam);
}

class SetupDialogTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    g_heard.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Listener;
    wc.lpszClassName = "SetupResultListener";
    ::RegisterClassA(&wc);
    // A top-level window without a parent, since a broadcast message goes to top-level windows and
    // not to children.
    listener_ = ::CreateWindowExA(0, "SetupResultListener", "listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
  }
  void TearDown() override {
    if (listener_) ::DestroyWindow(listener_);
    listener_ = nullptr;
    SetupTest::TearDown();
  }

  // Runs the program; `act` is done to its dialog once it is up.
  int32_t Run(const std::string& commandLine, std::function<void(HWND)> act) {
    // The hook is called before the dialog runs, so `act` is queued as a step and done when the
    // dialog's loop would wait. The template check leaves other dialogs alone. When the program
    // ends before its main dialog comes up, `act` is never called.
    onDialog = [this, act](const ui::Modal& m) {
      if (m.templateId == kMainDialog) {
        HWND w = m.window;
        steps.push_back([w, act] { act(w); });
      }
      return ui::Reply::Run();
    };
    int32_t result = RunSetupProgram(SetupCommandLine::Parse(commandLine));
    // Runs what is still queued in this thread, so a result message that was posted reaches
    // Listener before the test looks at g_heard.
    ui::Pump();
    return result;
  }
  HWND listener_ = nullptr;
};

// Posted, not sent: the click is handled by the dialog's own loop after the step that made it has
// returned.
void Command(HWND dialog, int id) { ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(SetupDialogTest, TabsListTheGeneralPageAndEachInterface) {
  StartMachine();
  CqvdacnslDlg& dlg = Open();
  ASSERT_EQ(dlg.Tabs().GetItemCount(), 3);
  Log names;
  for (int i = 0; i < 3; ++i) {
    char text[64] = "";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    dlg.Tabs().GetItem(i, &item);
    names.push_back(text);
  }
  // "General" comes first, then the interfaces in the order of kTwoInterfaces. DeviceCount leaves
  // "General" out, hence 3 tabs and 2 devices.
  EXPECT_EQ(names, (Log{"General", "Rack", "Desk"}));
  EXPECT_EQ(dlg.DeviceCount(), 2);
  EXPECT_EQ(ItemText(dlg, kVersionText), "driver: 2.8.4");
  EXPECT_TRUE(dlg.General().IsWindowVisible());
  EXPECT_FALSE(dlg.Device().IsWindowVisible());
}

TEST_F(SetupDialogTest, TheUsersTabChoiceShowsItsPage) {
  StartMachine();
  CqvdacnslDlg& dlg = Open();
  // Setting the selection from code does not make a tab control notify its owner, so the
  // TCN_SELCHANGE that a user's click would cause is sent by hand.
  auto choose = [&](int tab) {
    dlg.Tabs().SetCurSel(tab);
    NMHDR header{dlg.Tabs().m_hWnd, static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
    dlg.SendMessage(WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&header));
  };
  choose(2);
  EXPECT_TRUE(dlg.Device().IsWindowVisible());
  EXPECT_FALSE(dlg.General().IsWindowVisible());
  EXPECT_EQ(dlg.Device().Device(), 0x0001F5A007000002u);
  // The text for "Desk" in kTwoInterfaces gives no firmware or hardware line, so these are the
  // values the machine answers without them.
  EXPECT_EQ(ItemText(dlg, kVersionText), "firmware: 1.0, hardware: v1");
  choose(0);
  EXPECT_TRUE(dlg.General().IsWindowVisible());
  EXPECT_EQ(ItemText(dlg, kVersionText), "driver: 2.8.4");
}

TEST_F(SetupDialogTest, WithoutInterfacesOnlyGeneralIsThere) {
  StartMachine("[driver]\nsample-rates = 48000\nsample-rate = 48000\n");
  CqvdacnslDlg& dlg = Open();
  EXPECT_EQ(dlg.Tabs().GetItemCount(), 1);
  EXPECT_EQ(dlg.DeviceCount(), 0);
}

TEST_F(SetupDialogTest, OkCommitsAndBroadcastsZero) {
  StartMachine();
  Mark();
  // The first number is the message to broadcast, the second comes back as its lParam. A negative
  // one must keep its sign at the full width of LPARAM.
  const int32_t result = Run("49443 -5", [](HWND w) { Command(w, IDOK); });
  EXPECT_EQ(result, kSetupOK);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].wParam, 0u);
  EXPECT_EQ(g_heard[0].lParam, static_cast<LPARAM>(-5));
  // Sent() leaves the questions out, so the positions counted from the end below are those of
  // commands that change something.
  Log sent = Sent();
  // The commit, then the token released and the client gone.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "CommitSetup"), 1);
  EXPECT_EQ(sent[sent.size() - 3], "CommitSetup");
  // rfind at position 0 tests for a prefix: the fields described after the command's name are left
  // open.
  EXPECT_EQ(sent[sent.size() - 2].rfind("ReleaseConfigToken", 0), 0u);
  EXPECT_EQ(sent[sent.size() - 1].rfind("UnregisterClient", 0), 0u);
  EXPECT_TRUE(shown.empty());
}

TEST_F(SetupDialogTest, CancelAndTheCloseBoxRestoreTheSnapshot) {
  for (UINT how : {static_cast<UINT>(IDCANCEL), static_cast<UINT>(SC_CLOSE)}) {
    SCOPED_TRACE(how);
    StartMachine();
    Mark();
    const int32_t result = Run("49443 7", [how](HWND w) {
      // The user changes the rate, then leaves.
      CqvdacnslDlg* dlg = static_cast<CqvdacnslDlg*>(CWnd::FromHandlePermanent(w));
      Choose(dlg->General(), kRates, 0);
      if (how == SC_CLOSE)
        ::PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        Command(w, IDCANCEL);
    });
    EXPECT_EQ(result, kSetupCancel);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].wParam, 1u);
    EXPECT_EQ(g_heard[0].lParam, 7);
    // The whole log with its fields is copied here, as Sent() gives only descriptions. `restore`
    // points into this copy, which must outlive it.
    auto entries = OnMachine([&](zelqbus::SimMachine& m) { return m.Log().Since(0); });
    const zelqbus::LoggedCommand* restore = nullptr;
    for (const auto& e : entries)
      if (e.opcode == static_cast<uint32_t>(ApiOpcode::RestoreSetup)) restore = &e;
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->fields[1], zelqbus::kSetupSnapshotSize) << "the snapshot as read";
    EXPECT_EQ(restore->fields[2], 1u) << "the token is held";
    EXPECT_EQ(restore->code, 0);
    EXPECT_EQ(OnMachine([](zelqbus::SimMachine& m) { return m.Rates().Rate(); }), 48000u) << "restored";
    EXPECT_FALSE(SentAny(ApiOpcode::CommitSetup));
    // The second way of leaving needs a new machine, an empty g_heard and a new listener, so the
    // fixture is taken down and set up by hand. The last SetUp leaves it whole for the framework's
    // own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(SetupDialogTest, AnotherSetupWindowIsBroughtForward) {
  StartMachine();
  // A plain static control that shares only the title with the real dialog: the title is enough
  // for the program to take it for a running one.
  HWND other = ::CreateWindowExA(0, "Static", "Quimbrel", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  Mark();
  const int32_t result = Run("49443 3", [](HWND w) { Command(w, IDOK); });
  EXPECT_EQ(result, kSetupNotRun);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].wParam, static_cast<WPARAM>(-1)) << "all bits set";
  EXPECT_EQ(::GetForegroundWindow(), other);
  // With false the questions are listed too, so an empty log means the program ended without
  // sending the driver anything.
  EXPECT_EQ(Sent(false), Log{});
  ::DestroyWindow(other);
}

TEST_F(SetupDialogTest, WithoutTheDriverTheBoxIsShownAndMinusOneSent) {
  StartMachine();
  OnMachine([](zelqbus::SimMachine& m) { m.Faults().noDevice = true; });
  const int32_t result = Run("49443 0", [](HWND w) { Command(w, IDOK); });
  EXPECT_EQ(result, kSetupNotRun);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], DriverErrorText(15));
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].wParam, static_cast<WPARAM>(-1));
}

TEST_F(SetupDialogTest, AFailureWhileOpeningEndsTheProgram) {
  StartMachine();
  // The snapshot is asked for while the dialog opens, so the failure comes before the user could
  // choose, and the run counts as not run instead of cancelled.
  SetFault(ApiOpcode::GetSetupSnapshot, Failing(9));
  const int32_t result = Run("49443 0", [](HWND w) { Command(w, IDOK); });
  EXPECT_EQ(result, kSetupNotRun);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(::FindWindowA(nullptr, "Quimbrel"), nullptr);
}

TEST_F(SetupDialogTest, CommandLineNumbersOutsideRegisteredMessagesAreNotBroadcast) {
  StartMachine();
  // 16 is below 0xC000, so it is no registered message. The setup still runs and commits; only the
  // broadcast is left out.
  const int32_t result = Run("16 0", [](HWND w) { Command(w, IDOK); });
  EXPECT_EQ(result, kSetupOK);
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(SetupDialogTest, AFailedCommitIsNotReportedAsOk) {
  StartMachine();
  SetFault(ApiOpcode::CommitSetup, Failing(27));
  const int32_t result = Run("49443 0", [](HWND w) { Command(w, IDOK); });
  // The user pressed OK, yet the caller hears 4 and not 0, so it can't take the settings for kept.
  EXPECT_EQ(result, kSetupEndedOtherwise);
  EXPECT_EQ(shown.size(), 1u);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].wParam, 4u);
}

// The timer's tick, as the dialog's own timer gives it.
class TickTest : public SetupTest {
 protected:
  // Sent straight to the dialog, so a test decides how many notifications gather before a tick.
  void Tick() { Dialog().SendMessage(WM_TIMER, CqvdacnslDlg::kTimerId); }
  // Counts over the whole log, not from the mark; a test that wants a fresh count clears the log
  // first. Commands differ in their number of fields, so the size is checked before the field is
  // read.
  size_t Count(ApiOpcode opcode, size_t field, uint64_t value) {
    auto entries = OnMachine([](zelqbus::SimMachine& m) { return m.Log().Since(0); });
    size_t n = 0;
    for (const auto& e : entries) {
      if (e.opcode == static_cast<uint32_t>(opcode) && e.fields.size() > field && e.fields[field] == value) ++n;
    }
    return n;
  }
};

TEST_F(TickTest, ARebuildAndARefreshComeOnceEach) {
  StartMachine();
  Open();
  OnMachine([](zelqbus::SimMachine& m) { m.Log().Clear(); });
  // Two notifications before a single tick: 0x10 asks for a rebuild of the tabs, 0x20 for a
  // refresh of the page.
  Dialog().Registration().OnNotification(0x10, 0, 0);
  Dialog().Registration().OnNotification(0x20, 0, 0);
  Tick();
  EXPECT_EQ(Count(ApiOpcode::GetDeviceId, 1, 0), 1u) << "one rebuild";
  // The rebuild shows "General" again, the refresh lists once more.
  EXPECT_EQ(Count(ApiOpcode::GetSampleRateByIndex, 0, 0), 2u);

  OnMachine([](zelqbus::SimMachine& m) { m.Log().Clear(); });
  // Nothing was notified since the last tick, so this one must send nothing: the earlier tick used
  // up what it acted on. The three bits given next cause no command either.
  Tick();
  Dialog().Registration().OnNotification(0x40 | 0x400 | 0x800, 0, 0);
  Tick();
  EXPECT_EQ(OnMachine([](zelqbus::SimMachine& m) { return m.Log().Size(); }), 0u);
}

TEST_F(TickTest, ANewInterfaceGetsItsTab) {
  StartMachine();
  Open();
  ASSERT_EQ(Dialog().Tabs().GetItemCount(), 3);
  std::string error;
  zelqbus::DeviceConfig added;
  added.model = 6;
  added.name = "Third";
  ASSERT_TRUE(OnMachine([&](zelqbus::SimMachine& m) { return m.AddInterface(added, &error); })) << error;
  Dialog().Registration().OnNotification(0x10, 0, 0);
  Tick();
  EXPECT_EQ(Dialog().Tabs().GetItemCount(), 4);
  EXPECT_EQ(Dialog().DeviceCount(), 3);
}

TEST_F(TickTest, AFailureShowsItsBoxOnceAndCancels) {
  StartMachine();
  Open();
  // Set after Open, so that opening succeeds and the refresh asked for by 0x20 is what fails.
  SetFault(ApiOpcode::GetSampleRate, Failing(27));
  Dialog().Registration().OnNotification(0x20, 0, 0);
  Tick();
  // A second tick after the failure must neither show the box again nor restore twice.
  Tick();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(Count(ApiOpcode::RestoreSetup, 2, 1), 1u);
  EXPECT_EQ(Dialog().Result(), kSetupCancel);
}

}  // namespace
