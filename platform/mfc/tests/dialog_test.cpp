// The class library's windows: CDialog's modal loop (result, failure,
// exceptions), PreTranslateMessage, command tables, accelerators, CWinApp's
// loop, CMenu.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mfc/afxwin.h"
#include "zelq/automation.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelq/resources.h"

namespace ui = zelq::automation;

namespace {

constexpr UINT kDialog = 102;
constexpr UINT kBrokenDialog = 103;
constexpr UINT kMenu = 133;
constexpr UINT kAccelerators = 134;
constexpr UINT kExit = 32773;
constexpr UINT kToggle = 32789;

// Gives each test a headless display and a resource module of its own, holding a good dialog with
// a menu, a dialog that cannot be built, and an accelerator table.
class ClassLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    module_ = zelq::CreateResourceModule();
    zelq::ResourceTables t;
    t.dialogs[kDialog] = {
        "Tavelorn", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, 178, 201};
    t.dialogs[kDialog].menuId = kMenu;
    // Its only control names a window class that does not exist, so creating the dialog must fail.
    t.dialogs[kBrokenDialog] = {"broken", WS_POPUP, 0, 0, 50, 50, {{"NoSuchControl", "", 5, WS_VISIBLE, 0, 0, 10, 10}}};
    t.menus[kMenu] = {{{"&File", {{"E&xit (Alt-F4)", kExit}}}, {"&Talkback", {{"Toggle &Talkback\tCtrl+T", kToggle}}}}};
    // Ctrl+T gives the same command as the Talkback menu item.
    t.accelerators[kAccelerators] = {{FVIRTKEY | FCONTROL, 'T', static_cast<WORD>(kToggle)}};
    zelq::RegisterResources(t, module_);
    AfxSetResourceHandle(module_);
  }
  void TearDown() override {
    // The handle is reset before the tables it refers to are cleared.
    AfxSetResourceHandle(nullptr);
    zelq::ClearResources(module_);
  }
  HINSTANCE module_ = nullptr;
};

// A dialog that logs what happens to it, with hooks for the tests.
class TestDlg : public CDialog {
 public:
  explicit TestDlg(UINT id = kDialog) : CDialog(id) {}
  // Optional hook; its answer becomes OnInitDialog's, and it may end the dialog or throw.
  std::function<BOOL()> onInit;
  std::function<void(UINT_PTR)> onTimer;
  std::vector<std::string> log;
  HACCEL accelerators = nullptr;
  int toggles = 0;

  // Logs before calling the hook, so "init" is recorded even if the hook throws.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    log.push_back("init");
    return onInit ? onInit() : TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) log.push_back("pre key " + std::to_string(msg->wParam));
    if (msg->message == WM_COMMAND) log.push_back("pre command " + std::to_string(LOWORD(msg->wParam)));
    // TranslateAccelerator sends its WM_COMMAND straight to the window, so an accelerator's
    // command leaves no "pre command" entry, unlike a posted one.
    if (accelerators) ::TranslateAcceleratorA(m_hWnd, accelerators, msg);
    // Enter never closes this dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }

 protected:
  void OnTimer(UINT_PTR id) override {
    if (onTimer) onTimer(id);
  }
  void OnKeyDown(UINT key, UINT, UINT) override { log.push_back("key " + std::to_string(key)); }
  void OnExit() {
    log.push_back("exit");
    // Sent, not posted, so the close is handled before OnExit returns; DoModal then answers
    // IDCANCEL, as the "menu Exit" case checks.
    SendMessage(WM_CLOSE);
  }
  void OnToggle() {
    ++toggles;
    log.push_back("toggle");
  }
  // Commands that the table does not handle, such as IDOK and IDCANCEL, go on to CDialog.
  BOOL OnCmdMsg(UINT id, UINT code) override {
    static const CommandEntry<TestDlg> kCommands[] = {{kExit, kExit, 0, &TestDlg::OnExit},
                                                      {kToggle, kToggle, 0, &TestDlg::OnToggle}};
    return DispatchCommand(this, kCommands, id, code) || CDialog::OnCmdMsg(id, code);
  }
};

// Ends the dialog in different ways and checks DoModal's answer: Escape, the close box and the
// Exit command count as cancel, IDOK answers itself, and EndDialog's value comes back unchanged.
TEST_F(ClassLibraryTest, DoModalAnswersWhatEndedIt) {
  struct Case {
    const char* how;
    std::function<void(TestDlg&)> act;
    INT_PTR want;
  } cases[] = {
      {"Escape", [](TestDlg&) { ui::KeyPress(VK_ESCAPE); }, IDCANCEL},
      {"close box", [](TestDlg& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL},
      {"EndDialog", [](TestDlg& d) { d.PostMessage(WM_COMMAND, IDOK); }, IDOK},
      {"menu Exit", [](TestDlg& d) { d.PostMessage(WM_COMMAND, kExit); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    TestDlg dlg;
    // The callback runs when the dialog comes up: it queues the input or message under test, then
    // Reply::Run lets the dialog process it.
    ui::Session session([&](const ui::Modal& m) {
      EXPECT_EQ(m.templateId, kDialog);
      EXPECT_EQ(m.caption, "Tavelorn");
      c.act(dlg);
      return ui::Reply::Run();
    });
    EXPECT_EQ(dlg.DoModal(), c.want) << c.how;
    // The window is gone and detached by the time DoModal returns.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  // Ended inside OnInitDialog. No session is active here, so DoModal has to return 7 without
  // waiting for input.
  TestDlg early;
  early.onInit = [&] {
    early.EndDialog(7);
    return TRUE;
  };
  EXPECT_EQ(early.DoModal(), 7);
  TestDlg answered;
  // Answer(5) ends the dialog with 5, with no input queued.
  ui::Session session([](const ui::Modal&) { return ui::Reply::Answer(5); });
  EXPECT_EQ(answered.DoModal(), 5);
}

// Both an unknown template id and a control that cannot be created give -1.
TEST_F(ClassLibraryTest, DoModalAnswersMinusOneWhenTheDialogCannotBeMade) {
  TestDlg missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
  TestDlg broken(kBrokenDialog);  // a control of an unknown class
  EXPECT_EQ(broken.DoModal(), -1);
  // The empty log shows that OnInitDialog was not reached.
  EXPECT_TRUE(broken.log.empty());  // never initialised
}

// An exception thrown in a handler must come out of DoModal, but only after the dialog's window is
// destroyed and its owner enabled again.
TEST_F(ClassLibraryTest, AFailureInAHandlerLeavesDoModalWithTheWindowGone) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr));
  TestDlg dlg;
  dlg.m_pParentWnd = &owner;
  HWND seen = nullptr;
  dlg.onInit = [&] {
    // Kept because dlg.m_hWnd is null again by the time the handle is checked.
    seen = dlg.m_hWnd;
    EXPECT_FALSE(owner.IsWindowEnabled());  // the owner waits while the dialog runs
    dlg.SetTimer(1, 10);
    return TRUE;
  };
  dlg.onTimer = [](UINT_PTR) { throw std::runtime_error("from the timer"); };
  // The clock stands at 0 and moves only when the session is idle: one step of 10 makes the 10 ms
  // timer due without real waiting.
  zelq::SetTickCountOverride(0);
  ui::Session session;
  session.OnIdle([] {
    zelq::AdvanceTickCount(10);
    return true;
  });
  EXPECT_THROW(dlg.DoModal(), std::runtime_error);
  EXPECT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_TRUE(owner.IsWindowEnabled());

  // The same for a throw from OnInitDialog, before any message of the modal loop is handled.
  TestDlg failingInit;
  failingInit.onInit = []() -> BOOL { throw std::runtime_error("from OnInitDialog"); };
  EXPECT_THROW(failingInit.DoModal(), std::runtime_error);
  EXPECT_EQ(failingInit.m_hWnd, nullptr);
  owner.DestroyWindow();
}

// Checks which messages pass PreTranslateMessage, and in what order, by comparing the dialog's
// log.
TEST_F(ClassLibraryTest, PreTranslateMessageSeesKeysAndCommandsBeforeDispatch) {
  TestDlg dlg;
  dlg.accelerators = LoadAcceleratorsA(module_, MAKEINTRESOURCEA(kAccelerators));
  ui::Session session([&](const ui::Modal&) {
    ui::KeyPress('A');
    ui::KeyPress(VK_RETURN);          // swallowed by the override
    ui::KeyPress('T', ui::kControl);  // the accelerator
    return ui::Reply::Run();
  });
  // Posted messages come before input: post the commands once the keys are through.
  int step = 0;
  // The first idle call posts the toggle and the second the cancel; both answer true because there
  // is new work. A third would post nothing and answer false.
  session.OnIdle([&] {
    if (step == 0) dlg.PostMessage(WM_COMMAND, kToggle);  // a posted command passes PreTranslateMessage
    if (step == 1) dlg.PostMessage(WM_COMMAND, IDCANCEL);
    return step++ < 2;
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Keeps only the entries under test; others, such as "init", are left out.
  std::vector<std::string> seen;
  for (auto& e : dlg.log)
    if (e == "pre key 65" || e == "key 65" || e == "pre key 13" || e == "key 13" || e == "toggle" ||
        e.rfind("pre command", 0) == 0)
      seen.push_back(e);
  // 'A' (65) is seen and then dispatched; Enter (13) is seen but not dispatched. The first toggle
  // comes from the accelerator and has no "pre command" entry; the posted toggle and cancel (2)
  // have one.
  EXPECT_EQ(seen, (std::vector<std::string>{"pre key 65", "key 65", "pre key 13", "toggle", "pre command 32789",
                                            "toggle", "pre command 2"}));
  EXPECT_EQ(dlg.toggles, 2);
  DestroyAcceleratorTable(dlg.accelerators);
}

// The session's callback runs for the dialog, where it clicks the menu bar, and again for the
// popup that opens, which it answers with the toggle command.
TEST_F(ClassLibraryTest, MenuBarOfTheTemplateRoutesClicksAsPostedCommands) {
  TestDlg dlg;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kPopupMenu) return ui::Reply::Answer(kToggle);
    if (m.kind == ui::ModalKind::kDialog && m.templateId == kDialog) {
      // Click "&Talkback" on the menu bar; the session answers its popup.
      CMenu* bar = dlg.GetMenu();
      EXPECT_NE(bar, nullptr);
      EXPECT_EQ(bar->GetMenuItemCount(), 2u);
      EXPECT_EQ(dlg.GetMenu(), bar);  // the same object each time
      RECT wr;
      dlg.GetWindowRect(&wr);
      // Past the frame and caption, 8 pixels down into the menu bar, and 60 pixels from the left,
      // which should fall on the second title.
      POINT title{wr.left + 60, wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 8};
      // Makes sure the point lies on the menu bar before clicking, so a wrong offset shows up
      // here.
      EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTMENU);
      ui::Click(nullptr, title);
    }
    return ui::Reply::Run();
  });
  // Answers false until the toggle has arrived, then posts IDOK, which ends the dialog.
  session.OnIdle([&] { return dlg.toggles == 1 && dlg.PostMessage(WM_COMMAND, IDOK); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.toggles, 1);
  ASSERT_GE(session.seen().size(), 2u);
  // Entry 0 is the dialog, entry 1 the popup opened from its menu bar.
  EXPECT_EQ(session.seen()[1].kind, ui::ModalKind::kPopupMenu);
}

// One popup is shown five times; step selects what the session does each time, so the order of the
// TrackPopupMenu calls must match the cases.
TEST_F(ClassLibraryTest, PopupMenuAnswersTheChoiceOrZeroWhenDismissed) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr));
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 1, "Disabled");
  popup.AppendMenu(MF_STRING, 2, "Out 1");
  popup.AppendMenu(MF_STRING | MF_GRAYED, 3, "Out 2");
  // By position, counted from 0, so this checks "Out 1", whose id is 2.
  popup.CheckMenuItem(1, MF_BYPOSITION | MF_CHECKED);
  std::vector<ui::ModalItem> shown;
  int step = 0;
  ui::Session session([&](const ui::Modal& m) {
    shown = m.items;
    switch (step++) {
      case 0:  // a click on the second item
        ui::Click(nullptr, {(m.items[1].rect.left + m.items[1].rect.right) / 2, m.items[1].rect.top + 4});
        return ui::Reply::Run();
      case 1:  // a click outside dismisses
        ui::Click(nullptr, {m.items[0].rect.right + 50, m.items[0].rect.bottom + 50});
        return ui::Reply::Run();
      case 2:
        ui::KeyPress(VK_ESCAPE);
        return ui::Reply::Run();
      // The click on the grayed third item leaves the menu open, so the keys still reach it; Down
      // then moves from there to the first item and Enter chooses id 1.
      case 3:  // a grayed item cannot be chosen
        ui::Click(nullptr, {(m.items[2].rect.left + m.items[2].rect.right) / 2, m.items[2].rect.top + 4});
        ui::KeyPress(VK_DOWN);
        ui::KeyPress(VK_RETURN);
        return ui::Reply::Run();
    }
    // The fifth showing, without TPM_RETURNCMD, is answered with id 1 directly.
    return ui::Reply::Answer(1);
  });
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY;
  EXPECT_EQ(popup.TrackPopupMenu(flags, 50, 50, &owner), 2);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].text, "Out 1");
  EXPECT_EQ(shown[1].flags & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // Zero stands for no choice, here after the outside click and next after Escape.
  EXPECT_EQ(popup.TrackPopupMenu(flags, 50, 50, &owner), 0);
  EXPECT_EQ(popup.TrackPopupMenu(flags, 50, 50, &owner), 0);
  EXPECT_EQ(popup.TrackPopupMenu(flags, 50, 50, &owner), 1);  // Down wraps to the first item
  // Without TPM_RETURNCMD the choice is posted to the window.
  EXPECT_TRUE(popup.TrackPopupMenu(0, 50, 50, &owner));
  MSG msg;
  bool posted = false;
  // Empties the queue, looking for the posted command with id 1; every message is still
  // dispatched.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_COMMAND && msg.hwnd == owner.m_hWnd && LOWORD(msg.wParam) == 1) posted = true;
    DispatchMessageA(&msg);
  }
  EXPECT_TRUE(posted);
  owner.DestroyWindow();
}

class TestApp : public CWinApp {
 public:
  using CWinApp::CWinApp;
  // The close is only queued here. Once the loop runs it destroys the window, and
  // CWnd::OnNcDestroy then clears m_pMainWnd and posts the quit message.
  BOOL InitInstance() override {
    auto* main = new Main;
    if (!main->CreateEx(0, AfxRegisterWndClass(0), "Quimbrel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                        nullptr, nullptr))
      return FALSE;
    m_pMainWnd = main;
    main->PostMessage(WM_CLOSE);
    return TRUE;
  }
  // Adding 10 shows that AfxWinMain returns this override's value: the quit code 0 becomes 10.
  int ExitInstance() override { return CWinApp::ExitInstance() + 10; }

 private:
  struct Main : CWnd {
    // Allowed because OnNcDestroy calls this last, after detaching. The object must therefore be
    // made with new.
    void PostNcDestroy() override { delete this; }  // the window object goes with its window
  };
};

TEST_F(ClassLibraryTest, TheApplicationRunsUntilItsMainWindowIsGone) {
  TestApp app("Quimbrel");
  // Constructing the object is enough to make it the current application.
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_STREQ(AfxGetAppName(), "Quimbrel");
  // A writable array, because the command line is passed as a non-const char pointer.
  char line[] = "1234 -1";
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, line, SW_SHOWNORMAL), 10);
  EXPECT_STREQ(app.m_lpCmdLine, "1234 -1");
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "Quimbrel"), nullptr);
  // A box after the main window is gone still shows (nothing ended the thread's loops).
  ui::Session session([](const ui::Modal&) { return ui::Reply::Answer(IDOK); });
  EXPECT_EQ(AfxMessageBox("after"), IDOK);
}

TEST_F(ClassLibraryTest, ModelessDialogLivesUntilDestroyed) {
  TestDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog));
  EXPECT_TRUE(dlg.IsWindowVisible());
  // The dialog itself must come back, not a temporary wrapper, which shows that it is in the
  // permanent map.
  EXPECT_EQ(CWnd::FromHandle(dlg.m_hWnd), &dlg);
  ui::Pump();
  EXPECT_EQ(dlg.log.front(), "init");
  dlg.DestroyWindow();
  // DestroyWindow works at once: the handle is cleared before it returns, with no further pumping.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
