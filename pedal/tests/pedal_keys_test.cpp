// The pedal service's window against the fake bus driver: keystrokes into a
// recording sink, and the registration's states on the test clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeBusDriver.h"
#include "FakeInterfaces.h"
#include "NotifySink.h"
#include "QVDAKeys.h"
#include "QVDAKeysApp.h"
#include "RecordDispatch.h"
#include "zelq/clock.h"
#include "zelq/display.h"
#include "zelq/machine.h"
#include "zelq_test.h"

namespace {

constexpr uint32_t kRegister = Op(ApiOpcode::RegisterClient);
constexpr uint32_t kUnregister = Op(ApiOpcode::UnregisterClient);
// A key parameter as the key selector captures it: repeat 1, scan 0x30 (B).
constexpr uint32_t kKeyB = 0x00300001;

// Keys as "<vk hex><+|->", e.g. "11+" for Ctrl down.
class RecordingKeys : public KeySink {
 public:
  // The session's worker may call this while the test thread waits, hence the lock. An extended
  // 0x25 going down becomes 25e+.
  void Key(uint8_t virtualKey, uint8_t scan, bool extended, bool down) override {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%s%s", virtualKey, extended ? "e" : "", down ? "+" : "-");
    std::lock_guard<std::mutex> g(lock_);
    keys_.push_back(text);
    scans_.push_back(scan);
    changed_.notify_all();
  }
  // Empties both lists, so scan codes must be read with Scans before this call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(lock_);
    scans_.clear();
    return std::exchange(keys_, {});
  }
  std::vector<uint8_t> Scans() {
    std::lock_guard<std::mutex> g(lock_);
    return scans_;
  }
  bool AwaitCount(size_t n) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(zelq::testing::kHangGuardMs),
                             [&] { return keys_.size() >= n; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> keys_;
  std::vector<uint8_t> scans_;
};

using Keys = std::vector<std::string>;

// In 0x4205 the low byte 5 sets bits 0 and 2, Ctrl and Shift, and the high byte 0x42 is the key:
// six edges, with the modifiers released in the order they were pressed. 0x014B0001 has bit 24
// set, which marks the key itself as extended but not its modifiers.
TEST(PedalKeys, TheKeyWordGivesModifiersAroundTheKey) {
  const struct {
    uint32_t parameter;
    uint32_t word;
    Keys keys;
  } cases[] = {
      {kKeyB, 0x4205, {"11+", "10+", "42+", "42-", "11-", "10-"}},
      {0, 0x4205, {}},  // no key for this edge
      {kKeyB, 0x4100, {"41+", "41-"}},
      {kKeyB, 0x7402, {"12+", "74+", "74-", "12-"}},
      {0x014B0001, 0x2507, {"11+", "12+", "10+", "25e+", "25e-", "11-", "12-", "10-"}},  // an extended key
  };
  RecordingKeys sink;
  QVDAKeys keys(&sink);
  for (const auto& c : cases) {
    keys.DoKeyNotification(c.parameter, c.word);
    EXPECT_EQ(sink.Take(), c.keys) << std::hex << c.parameter << " " << c.word;
  }
  // The loop's last Take cleared the scans, so just these four edges remain: Ctrl down, B down, B
  // up, Ctrl up.
  keys.DoKeyNotification(kKeyB, 0x4201);
  EXPECT_EQ(sink.Scans(), (std::vector<uint8_t>{0x1D, 0x30, 0x30, 0x1D})) << "the keys' own scan codes";
}

// Runs the window against the fake driver on a clock that stands still until After moves it, so
// timer ticks come at chosen moments. Each test calls Create itself, which leaves room for
// settings or failures that must be in place first.
class PedalWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZELQ_HEADLESS", "1", 1);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    zelq::SetTickCountOverride(100000);
    fake_ = FakeBusDriver::Install();
    interfaces_ = std::make_unique<FakeInterfaces>(*fake_);
  }
  // The window goes first, since its end unregisters through the fake driver; a test that has
  // destroyed it already sets window_ to null.
  void TearDown() override {
    if (window_) window_->DestroyWindow();  // deletes itself
    Pump();
    EndApiSession();
    interfaces_.reset();
    fake_->Uninstall();
    zelq::ClearTickCountOverride();
  }

  // The window deletes itself once destroyed, so window_ owns nothing. sink_ is a fixture member
  // and outlives it, as the constructor requires.
  void Create() {
    window_ = new QVDAKeys(&sink_);
    ASSERT_TRUE(window_->CreateHidden());
    EXPECT_FALSE(window_->IsWindowVisible());
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Moves the test clock and runs what became due.
  static void After(uint64_t milliseconds) {
    Pump();
    zelq::AdvanceTickCount(milliseconds);
    Pump();
  }
  void Notify(uint32_t flags, uint32_t parameter = 0, uint32_t word = 0) {
    QVDAKeys::OnPedalNotification(window_, flags, parameter, word);
  }
  void Arrival(DWORD type = DBT_DEVTYP_DEVICEINTERFACE, WPARAM event = DBT_DEVICEARRIVAL) {
    DEV_BROADCAST_DEVICEINTERFACE_A record{};
    record.dbcc_size = sizeof record;
    record.dbcc_devicetype = type;
    EXPECT_TRUE(window_->SendMessage(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record)));
  }
  bool Registered() { return CurrentApiSession() != nullptr && window_->RegistrationOpen(); }

  std::shared_ptr<FakeBusDriver> fake_;
  std::unique_ptr<FakeInterfaces> interfaces_;
  RecordingKeys sink_;
  QVDAKeys* window_ = nullptr;
};

TEST_F(PedalWindow, RegistersAtTheFirstTickWithItsOwnDescriptor) {
  Create();
  // OnCreate only asks for the open; at 499 ms the timer is not due, and one further millisecond
  // makes the full 500.
  After(QVDAKeys::kTimerMs - 1);
  EXPECT_TRUE(interfaces_->Opcodes().empty());
  After(1);
  ASSERT_TRUE(Registered());
  std::vector<FakeInterfaces::Sent> sent = interfaces_->Commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opcode, kRegister);
  EXPECT_EQ(sent[0].fields[0], 2u) << "mode 2 on Windows 5 and later";
  EXPECT_EQ(sent[0].fields[1], CallbackAddress(&QVDAKeys::OnPedalNotification));
  EXPECT_FALSE(window_->OldKeyboardPath());
  EXPECT_TRUE(window_->SendMessage(WM_QUERYENDSESSION, 0, 0));

  interfaces_->Forget();
  window_->DestroyWindow();
  window_ = nullptr;
  EXPECT_EQ(interfaces_->Commands(), (std::vector<FakeInterfaces::Sent>{{kUnregister, {7}}}));
  EXPECT_EQ(CurrentApiSession(), nullptr) << "closing ends the session";
}

TEST_F(PedalWindow, OnWindows4ItRegistersInMode1) {
  // Must precede Create, because the constructor reads the version once. Major version 4 selects
  // the old keyboard path, which makes the registration's second argument false, seen here as mode
  // 1.
  zelq::SetMachineSetting("windows.version", "4.0.1381");
  Create();
  After(QVDAKeys::kTimerMs);
  EXPECT_TRUE(window_->OldKeyboardPath());
  ASSERT_EQ(interfaces_->Commands().size(), 1u);
  EXPECT_EQ(interfaces_->Commands()[0].fields[0], 1u);
}

TEST_F(PedalWindow, NotificationsCloseOnOfflineWithoutKeyAndTypeOnPedalKey) {
  const struct {
    uint32_t flags;
    uint32_t parameter;
    bool closes;
    Keys keys;
  } cases[] = {
      {NotifyOffline, 0, true, {}},
      {NotifyOffline, 5, false, {}},
      {NotifyOffline | NotifyDevicesChanged, 0, true, {}},
      {NotifyOffline | NotifyPedalKey, 0, true, {}},  // the close, and the (empty) keystroke step
      {NotifyOffline | NotifyPedalKey, kKeyB, false, {"11+", "42+", "42-", "11-"}},
      {NotifyPedalKey, kKeyB, false, {"11+", "42+", "42-", "11-"}},
      {NotifyDevicesChanged, 0, false, {}},
  };
  Create();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.parameter);
    // Reopens what the case before may have closed; while the registration is still open, the tick
    // leaves it alone.
    Arrival();
    After(QVDAKeys::kTimerMs);
    ASSERT_TRUE(Registered());
    interfaces_->Forget();
    Notify(c.flags, c.parameter, 0x4201);
    EXPECT_EQ(sink_.Take(), c.keys);
    EXPECT_TRUE(Registered()) << "nothing happens before the tick";
    After(QVDAKeys::kTimerMs);
    EXPECT_EQ(Registered(), !c.closes);
    EXPECT_EQ(interfaces_->Opcodes(), c.closes ? std::vector<uint32_t>{kUnregister} : std::vector<uint32_t>{});
    EXPECT_EQ(CurrentApiSession() == nullptr, c.closes);
  }
}

TEST_F(PedalWindow, OnlyAnInterfaceArrivalOpensAgain) {
  Create();
  After(QVDAKeys::kTimerMs);
  Notify(NotifyOffline);
  After(QVDAKeys::kTimerMs);
  ASSERT_FALSE(Registered());
  interfaces_->Forget();
  // A port arrival and a device removal both reach the handler, but neither passes its check of
  // event and device type, so the tick finds no request.
  Arrival(DBT_DEVTYP_PORT);
  Arrival(DBT_DEVTYP_DEVICEINTERFACE, DBT_DEVICEREMOVECOMPLETE);
  After(QVDAKeys::kTimerMs);
  EXPECT_TRUE(interfaces_->Opcodes().empty());
  Arrival();
  After(QVDAKeys::kTimerMs);
  EXPECT_TRUE(Registered());
  EXPECT_EQ(interfaces_->Opcodes(), std::vector<uint32_t>{kRegister});
  // Another arrival while open changes nothing.
  interfaces_->Forget();
  Arrival();
  After(QVDAKeys::kTimerMs);
  EXPECT_TRUE(interfaces_->Opcodes().empty());
}

TEST_F(PedalWindow, AFailedOpenWaitsForTheNextArrival) {
  interfaces_->Fail(kRegister, 15, "zqclient.c");
  Create();
  After(QVDAKeys::kTimerMs);
  EXPECT_FALSE(Registered());
  EXPECT_EQ(CurrentApiSession(), nullptr);
  interfaces_->Fail(kRegister, 0);
  interfaces_->Forget();
  // The first tick already took the request and the failed open does not put it back, so later
  // ticks have nothing to do even with the driver working again.
  After(3 * QVDAKeys::kTimerMs);
  EXPECT_TRUE(interfaces_->Opcodes().empty()) << "no retry on its own";
  Arrival();
  After(QVDAKeys::kTimerMs);
  EXPECT_TRUE(Registered());
}

TEST_F(PedalWindow, AnUnplugAndPlugBetweenTwoTicksStillRenewsTheRegistration) {
  Create();
  After(QVDAKeys::kTimerMs);
  ASSERT_TRUE(Registered());
  interfaces_->Forget();
  // The offline notice stores kClose and the arrival turns it into kReopen, so a single tick
  // unregisters and registers, in that order.
  Notify(NotifyOffline);
  Arrival();
  After(QVDAKeys::kTimerMs);
  EXPECT_EQ(interfaces_->Opcodes(), (std::vector<uint32_t>{kUnregister, kRegister}));
  EXPECT_TRUE(Registered());
  // Offline after the arrival: the close wins.
  interfaces_->Forget();
  // Here kOpen is pending and RequestClose overwrites it, so no register follows.
  Arrival();
  Notify(NotifyOffline);
  After(QVDAKeys::kTimerMs);
  EXPECT_EQ(interfaces_->Opcodes(), std::vector<uint32_t>{kUnregister});
}

TEST_F(PedalWindow, ThePedalsRecordTypesOnTheWorkerAndClosingWaitsForIt) {
  Create();
  After(QVDAKeys::kTimerMs);
  ASSERT_TRUE(Registered());
  // Takes the descriptor the window really registered, found 12 bytes into the 44-byte argument
  // block, rather than building one by hand.
  std::vector<uint8_t> registered;
  for (const auto& r : fake_->Requests())
    if (r.number == CtlCallApi && r.value == kRegister) registered = r.args;
  ASSERT_EQ(registered.size(), 44u);
  // The record carries that descriptor at its start and the three data words, flags, key parameter
  // and key word, at kPayloadDataOffset; the other bytes stay zero.
  std::vector<uint8_t> payload(sizeof(DriverRecord::payload), 0);
  std::memcpy(payload.data(), registered.data() + 12, sizeof(CallbackDescriptor));
  const uint32_t words[3] = {NotifyPedalKey, kKeyB, 0x4205};
  std::memcpy(payload.data() + kPayloadDataOffset, words, sizeof words);
  ASSERT_TRUE(fake_->PostRingRecord(RecordNotify, payload.data(), payload.size()));
  ASSERT_TRUE(sink_.AwaitCount(6));
  EXPECT_EQ(sink_.Take(), (Keys{"11+", "10+", "42+", "42-", "11-", "10-"}));

  // A record still being typed when the window goes is finished first.
  ASSERT_TRUE(fake_->PostRingRecord(RecordNotify, payload.data(), payload.size()));
  // Destroying the window resets the registration, which joins the worker; after that it can add
  // nothing to the sink.
  window_->DestroyWindow();
  window_ = nullptr;
  EXPECT_EQ(CurrentApiSession(), nullptr);
  // The worker may not have reached the record at all, so zero edges are as valid as six; a number
  // between would mean a combination cut short, with modifiers perhaps left down.
  Keys typed = sink_.Take();
  EXPECT_TRUE(typed.empty() || typed.size() == 6u) << typed.size();
}

TEST(PedalApp, ASecondCopyEndsWithoutAWindow) {
  setenv("ZELQ_HEADLESS", "1", 1);
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  // This handle plays the running copy: the mutex name already exists when InitInstance asks for
  // it, so InitInstance closes its own handle and returns FALSE before making a window.
  HANDLE first = CreateMutexA(nullptr, FALSE, kPedalMutexName);
  ASSERT_NE(first, nullptr);
  {
    QVDAKeysApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, kPedalWindowTitle), nullptr);
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  CloseHandle(first);
}

}  // namespace
