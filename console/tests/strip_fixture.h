// The console's panels over a mixer model on the fake mixer: a window that
// really double-buffers (with a native window behind it for the entry box and
// menus), the strip and master texts and images, and the test clock.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "StripStrings.h"
#include "widget_test_util.h"
#include "zelq/display.h"

namespace striptest {

using wtest::Log;

// The console as the model sees it; nothing to do for these panels.
class QuietConsole : public BusClient {
 public:
  void RefreshLayout() override {}
  void SetInputRange(int32_t, int32_t, int32_t) override {}
  void SetMasterFader(uint32_t) override {}
  void SetMasterClip(uint32_t, uint32_t) override {}
  void SetMasterMeters(uint32_t, uint32_t) override {}
  void RefreshAll() override {}
  void SetSoloActive(bool) override {}
  void ShowIncludeComputerOutput(bool) override {}
  void ShowTalkback(bool) override {}
  void ShowListenback(bool) override {}
  void ShowTalkbackLink(bool) override {}
};

inline void RegisterConsoleResources() {
  static bool done = [] {
    zelq::ResourceTables t;
    AddStripStrings(t);
    zelq::RegisterResources(t);
    return true;
  }();
  (void)done;
}

class ConsoleTest : public wtest::WidgetTest {
 protected:
  static constexpr int kWidth = 400, kHeight = 480;

  void SetUp() override {
    WidgetTest::SetUp();
    RegisterConsoleResources();
    for (uint16_t id : {10011, 10013, 10070, 10029, 10030, 10035, 10036, 10086, 10087, 10088, 10089, 10096, 10097})
      cache_->AddBitmap(id);
    ResetDriverFlagsForTest();
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "ConsoleTestWindow";
    RegisterClassA(&c);
    host.window = CreateWindowExA(0, "ConsoleTestWindow", "Console", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, nullptr, nullptr);
    host.origin = {200, 100};
    driver_ = FakeBusDriver::Install();
    fake = std::make_unique<FakeMixer>(*driver_);
    fake->SetDestinationCount(2);
  }
  void TearDown() override {
    model.reset();
    EndApiSession();
    driver_->Uninstall();
    ResetDriverFlagsForTest();
    DestroyWindow(host.window);
    WidgetTest::TearDown();
  }

  // A model of one interface of the model code, past its read hold-off,
  // with the fake's log empty.
  FWMediator& MakeModel(uint32_t modelCode = 2, uint32_t inputs = 18) {
    FakeMixer::Device d;
    d.model = modelCode;
    fake->SetDevices({d});
    fake->SetInputCount(inputs);
    model = std::make_unique<FWMediator>();
    model->SetBusClient(&console);
    AdvanceMs(1000);
    fake->ClearLog();
    return *model;
  }
  // Hands the state to the model as a read of the driver would.
  void ReadState(MixerSnapshot state) {
    state.status |= MixerSnapshot::kInSync;
    fake->SetState(state);
    AdvanceMs(1000);
    uint32_t status = 0;
    ASSERT_TRUE(model->ReadMixerState(&status));
    fake->ClearLog();
  }
  Log Changes() {
    Log changes = fake->Changes();
    fake->ClearLog();
    return changes;
  }

  wtest::WidgetHost host{kWidth, kHeight};
  wtest::Panel root{nullptr, {0, 0}, {kWidth, kHeight}};
  wtest::Mouse mouse{root};
  QuietConsole console;
  std::unique_ptr<FakeMixer> fake;
  std::unique_ptr<FWMediator> model;

 private:
  BitmapCacheRef cache_;
  std::shared_ptr<FakeBusDriver> driver_;
};

// The commit that follows every gesture.
inline const Log kCommit{"PrepareMixerChanges", "ApplyMixerChanges"};

inline Log Then(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace striptest
