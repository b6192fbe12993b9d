// Tests of the timecode console: the fake bus driver with one interface
// offering timecode, a window stand-in for the tree and the test clock.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FakeBusDriver.h"
#include "FakeInterfaces.h"
#include "HardwarePnPListener.h"
#include "HoradialResources.h"
#include "SMPTEConsole.h"
#include "widget_test_util.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace tctest {

namespace ui = zelq::automation;
using Sent = FakeInterfaces::Sent;

// The window as the console sees it: bounds asked and given.
class RecordingWindow : public ConsoleClient {
 public:
  void SetConsoleBounds(PackedPoint p, PackedSize) override {
    bounds.push_back(p);
    position = p.x < 0 || p.y < 0 ? PackedPoint{0, 0} : p;
  }
  void GetConsoleRect(PackedPoint* p, PackedSize* s) override {
    *p = position;
    *s = {488, 267};
  }
  CMenu* GetWindowMenu() override { return nullptr; }
  void SetTitle(const char*) override {}
  void ForwardMessage(uintptr_t, uintptr_t, uintptr_t) override {}

  std::vector<PackedPoint> bounds;
  PackedPoint position;
};

class ConsoleTest : public ::testing::Test {
 public:
  static constexpr uint64_t kDeviceId = 0x0001F2000000AB02ull;

 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    // Menus and boxes need an owner window.
    host.window = CreateWindowExA(0, "Static", "panel", WS_POPUP | WS_VISIBLE, 0, 0, 488, 267, nullptr, nullptr,
                                  nullptr, nullptr);
    fwtest::RegisterSkinOnce();
    zelq::RegisterResources(HoradialResources());
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(1'000'000);
    fake_ = FakeBusDriver::Install();
    interfaces = std::make_unique<FakeInterfaces>(*fake_);
    FakeInterfaces::Interface i;
    i.id = kDeviceId;
    i.model = 2;
    interfaces->Add(i);
    interfaces->SetClientId(23);
    interfaces->SetAnswer(Op(ApiOpcode::GetFrameRate), 3);
    interfaces->SetAnswer(Op(ApiOpcode::GetFrameCountFormat), 3);
    interfaces->SetAnswer(Op(ApiOpcode::GetSampleRate), 48000);
    listener = std::make_unique<HardwarePnPListener>(kSignInPosition);
  }
  void TearDown() override {
    console.reset();
    if (host.window) DestroyWindow(host.window);
    listener.reset();
    EndApiSession();
    interfaces.reset();
    fake_->Uninstall();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
  }

  // A laid-out console whose start-up commands are forgotten.
  SMPTEConsole& Open() {
    console = std::make_unique<SMPTEConsole>(nullptr, &window);
    console->SetHost(&host);
    console->Layout();
    interfaces->Forget();
    return *console;
  }
  // Commands of one opcode since the last Forget.
  std::vector<Sent> SentOf(ApiOpcode opcode) const {
    std::vector<Sent> out;
    for (const Sent& s : interfaces->Commands())
      if (s.opcode == Op(opcode)) out.push_back(s);
    return out;
  }
  // A heartbeat a tenth of a second after the last.
  void Tick() {
    zelq::AdvanceTickCount(100);
    console->Idle();
  }

  RecordingWindow window;
  wtest::WidgetHost host{488, 268};
  std::shared_ptr<FakeBusDriver> fake_;
  std::unique_ptr<FakeInterfaces> interfaces;
  std::unique_ptr<HardwarePnPListener> listener;
  std::unique_ptr<SMPTEConsole> console;
};

}  // namespace tctest
