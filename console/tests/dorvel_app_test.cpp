// The console program's start-up: one instance at a time, and no window
// without an interface that offers the mixer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleResources.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "DriverFlags.h"
#include "DriverSession.h"
#include "console_engine_fixture.h"

namespace {

namespace ui = zelq::automation;

// Notes that start-up got as far as the dialog, then runs the real one, so a test can tell a
// refusal before the window from a dialog that was tried and failed.
class TestDorvelApp : public DorvelApp {
 public:
  bool ranDialog = false;

 protected:
  void RunMainDialog() override {
    ranDialog = true;
    DorvelApp::RunMainDialog();
  }
};

// Has to run before a DorvelDlg is made. The three sets of resources are gathered in one object
// and registered together.
void RegisterConsoleTables() {
  fwtest::RegisterSkinOnce();
  zelq::ResourceTables tables;
  AddConsoleResources(tables);
  AddTalkbackResources(tables);
  AddPresetDialogResources(tables);
  zelq::RegisterResources(tables);
  DorvelDlg::RegisterWindowClass();
}

TEST(DorvelAppTest, WithoutAnInterfaceBothBoxesShowAndNoWindowStays) {
  // A plain TEST has no fixture, so the flags, display, resources and engine are set up by hand
  // here, and the engine and flags are put back at the end.
  ResetDriverFlagsForTest();
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  RegisterConsoleTables();
  zelqbus::SimConfig config;
  std::string error;
  ASSERT_TRUE(zelqbus::SimConfig::Parse("", &config, &error)) << error;
  auto engine = zelqbus::BusEngine::Create(config, &error);
  ASSERT_TRUE(engine) << error;
  engine->Install();

  std::vector<std::string> boxes;
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kMessageBox) {
      boxes.push_back(m.text);
      return ui::Reply::Answer(IDOK);
    }
    return ui::Reply::Run();
  });
  TestDorvelApp app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(app.ranDialog);
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0], "No ZELQ Audio Devices that support DorvelDSP found");
  EXPECT_EQ(boxes[1], "No ZELQ Audio devices detected.");
  EXPECT_EQ(CurrentApiSession(), nullptr) << "the session is ended";
  EXPECT_EQ(::FindWindowA(DorvelDlg::kClassName, nullptr), nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  engine->Uninstall();
  ResetDriverFlagsForTest();
}

class SecondInstanceTest : public ctest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterConsoleTables();
  }
};

TEST_F(SecondInstanceTest, ASecondInstanceRaisesTheRetitledWindowWithoutTheDriver) {
  DorvelDlg dlg;
  // Both start at the failing value, so the test cannot pass if the idle step below never runs.
  bool raised = false, ranSecond = true;
  std::string title;
  ui::Session session([](const ui::Modal&) { return ui::Reply::Run(); });
  int step = 0;
  session.OnIdle([&] {
    zelq::AdvanceTickCount(MainDeviceDlg::kHeartbeatMs);
    // Two heartbeats pass first; the third call, with step at 2, starts the second instance while
    // the window is up.
    if (step++ == 2) {
      title = ctest::WindowText(dlg.m_hWnd);
      // The window is run straight from DorvelDlg, so the test makes the run-once mutex itself.
      HANDLE first = ::CreateMutexA(nullptr, FALSE, DorvelApp::kRunOnceName);  // the first instance's
      Mark();
      TestDorvelApp second;
      EXPECT_FALSE(second.InitInstance());
      ranSecond = second.ranDialog;
      raised = ::GetForegroundWindow() == dlg.m_hWnd;
      EXPECT_TRUE(Sent(false).empty()) << "no driver contact";
      ::CloseHandle(first);
      dlg.PostMessage(WM_CLOSE);
    }
    // Caps the run at 100 idle calls should the close not end it.
    return step < 100;
  });
  dlg.DoModal();
  EXPECT_EQ(title, "Tavelorn -Desk");
  EXPECT_FALSE(ranSecond);
  EXPECT_TRUE(raised);
  EXPECT_TRUE(DorvelApp::RaiseRunningWindow() == false) << "none once closed";
}

}  // namespace
