// The timecode program's window and start: the whole window on the headless
// display, a second start, no interface, and the interface going away.
#include "SMPTEApplet.h"
#include "child_process.h"
#include "console_fixture.h"
#include "zelq/display.h"
#include "zelq/gdi.h"
#include "zelq/surface.h"
#include "zelq_test.h"

namespace tctest {
namespace {

class AppletTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    ConsoleTest::SetUp();
    listener.reset();  // the window signs in for itself
    zelq::RegisterResources(HoradialResources());
  }

  // Runs the program's start; each step runs at one idle moment of the
  // window's loop, on a clock moved a tenth of a second.
  void RunApp(std::vector<std::function<void(SMPTEApplet&)>> steps) {
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) {
        boxes.push_back(m.text);
        return ui::Reply::Answer(IDOK);
      }
      return ui::Reply::Run();
    });
    size_t next = 0;
    session.OnIdle([&] {
      auto* window = dynamic_cast<SMPTEApplet*>(app.m_pMainWnd);
      if (!window || !window->m_hWnd) return true;
      zelq::AdvanceTickCount(100);
      if (next < steps.size()) steps[next](*window);
      ++next;
      if (next > steps.size() + 20) window->PostMessage(WM_CLOSE);  // a step that should have closed it did not
      return true;
    });
    EXPECT_FALSE(app.InitInstance());
    ranSteps = next;
  }

  SMPTEApp app;
  std::vector<std::string> boxes;
  size_t ranSteps = 0;
};

TEST_F(AppletTest, WindowHasItsFixedClientAreaAndClosesWhenTheInterfaceGoes) {
  const std::string png = (zelq::testing::Root() / "horadial.png").string();
  PackedPoint position;
  PackedSize size;
  RunApp({
      [&](SMPTEApplet& w) {
        CRect client;
        w.GetClientRect(&client);
        EXPECT_EQ(client.Width(), 488);
        EXPECT_EQ(client.Height(), 267);
        w.SetConsoleBounds({40, 30}, {10, 10});
        w.GetConsoleRect(&position, &size);
        EXPECT_TRUE(zelq::WriteWindowPng(w.m_hWnd, png));
      },
      [&](SMPTEApplet& w) {
        w.SetConsoleBounds({-5, 30}, {10, 10});
        CRect r;
        w.GetWindowRect(&r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        interfaces->Clear();
        SetDriverFlags(kFlagDeviceListChanged);
      },
  });
  EXPECT_EQ(position, (PackedPoint{40, 30}));
  EXPECT_EQ(size, (PackedSize{488, 267}));
  EXPECT_LE(ranSteps, 5u) << "the console closed the window";
  EXPECT_TRUE(boxes.empty());
  zelq::Surface shot;
  ASSERT_TRUE(zelq::ReadPng(png, shot));
  EXPECT_GE(shot.width, 488);
  // The next start finds the prefs the close wrote.
  EXPECT_TRUE(std::filesystem::exists(zelq::testing::Root() / "Windows" / SMPTEConsole::kPrefsName));
}

TEST_F(AppletTest, WithoutAnInterfaceBothBoxesShowAndTheProgramEnds) {
  interfaces->Clear();
  RunApp({});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "No ZELQ Audio Devices that support SMPTE found");
  EXPECT_EQ(boxes[1], "No ZELQ Audio devices detected.");
  EXPECT_FALSE(fake_->SessionOpen()) << "the session was ended";
}

TEST_F(AppletTest, ASecondStartBringsTheFirstWindowForwardAndRegistersNothing) {
  HANDLE first = CreateMutexA(nullptr, FALSE, kHoradialMutex);
  ASSERT_NE(first, nullptr);
  HWND running = CreateWindowExA(0, "Static", kHoradialTitle, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  HWND other =
      CreateWindowExA(0, "Static", "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  interfaces->Forget();
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(GetForegroundWindow(), running);
  EXPECT_TRUE(interfaces->Commands().empty());
  DestroyWindow(other);
  DestroyWindow(running);
  CloseHandle(first);
}

}  // namespace
}  // namespace tctest

namespace tctest {
namespace {

// The program itself, headless for its picture: without a bus driver it
// pictures the first box and ends instead of running on.
TEST(HoradialProgram, ScreenshotWithoutADriverPicturesTheBoxAndEnds) {
  std::string picture = (zelq::testing::Root() / "horadial.png").string();
  zelq::testing::ChildProcess program(HORADIAL_PATH, {"--screenshot", picture});
  ASSERT_TRUE(program.Ended(zelq::testing::kHangGuardMs)) << "Horadial ran on";
  EXPECT_EQ(program.Wait(), 0);
  zelq::Surface image;
  ASSERT_TRUE(zelq::ReadPng(picture, image));
  EXPECT_LT(image.width, 488) << "a box, not the panel";
  EXPECT_GT(image.width, 100);
}

}  // namespace
}  // namespace tctest
