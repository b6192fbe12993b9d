// Roads into the running console from outside its own panels: a
// control-surface plug-in setting the mixer through the host, a double-click
// on a bus tab asking for the bus's name, and the audio setup program
// (another process, over the bus driver's daemon) changing the sample rate
// and the phones. The console's heartbeat runs on
// the test clock; only the other program's news is awaited.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleResources.h"
#include "DorvelDlg.h"
#include "MouseHoldOff.h"
#include "PhonesAssignMenu.h"
#include "PlugInPrefs.h"
#include "bus_daemon.h"
#include "child_process.h"
#include "console_engine_fixture.h"
#include "plugin/TestPlugIn.h"
#include "plugin_host_fixture.h"
#include "zelq/guid.h"
#include "zelq/paths.h"
#include "zelq_test.h"

namespace {

using ctest::Log;
using namespace DorvelPlugInApi;
namespace ui = zelq::automation;
using zelq::testing::ChildProcess;

constexpr char kServer[] = "C:\\Program Files\\Surfaces\\surface.dll";

// Surface A installed, listed and enabled.
void InstallSurfaceA() {
  const std::filesystem::path host = zelq::HostPathFromWindows(kServer);
  std::filesystem::create_directories(host.parent_path());
  std::filesystem::copy_file(CONSOLE_TEST_PLUGIN, host, std::filesystem::copy_options::overwrite_existing);
  const std::string clsid = zelq::GuidText(CLSID_SurfaceA);
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\InprocServer32").c_str(), REG_SZ, kServer, 0),
            ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kPlugInListKey) + "\\A").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "clsid", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                           static_cast<DWORD>(clsid.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(PlugInPrefs::WritePreference("Surface A", "Enabled", true));
}

// What the model pushes to one input's strip, passed on to the strip.
class WatchedStrip final : public ChannelClient {
 public:
  WatchedStrip(FWMediator& model, int32_t input) : model_(model), input_(input) {
    strip_ = model.RegisteredChannelClient(input);
    model.SetChannelClient(input, this);
  }
  ~WatchedStrip() {
    if (model_.RegisteredChannelClient(input_) == this) model_.SetChannelClient(input_, strip_);
  }
  void SetMeter(uint32_t v) override {
    Pass([&](ChannelClient& c) { c.SetMeter(v); });
  }
  void SetSolo(bool on) override {
    Pass([&](ChannelClient& c) { c.SetSolo(on); });
  }
  void SetMute(bool on) override {
    mute = on;
    Pass([&](ChannelClient& c) { c.SetMute(on); });
  }
  void SetBoost(bool on) override {
    Pass([&](ChannelClient& c) { c.SetBoost(on); });
  }
  void SetInputLevel(bool on) override {
    Pass([&](ChannelClient& c) { c.SetInputLevel(on); });
  }
  void SetPan(int32_t pan) override {
    Pass([&](ChannelClient& c) { c.SetPan(pan); });
  }
  void SetFader(uint32_t level) override {
    fader = level;
    Pass([&](ChannelClient& c) { c.SetFader(level); });
  }
  void SetTalkbackMic(bool on) override {
    Pass([&](ChannelClient& c) { c.SetTalkbackMic(on); });
  }
  void SetListenbackMic(bool on) override {
    Pass([&](ChannelClient& c) { c.SetListenbackMic(on); });
  }
  void SetTrim(int32_t p, bool mark) override {
    Pass([&](ChannelClient& c) { c.SetTrim(p, mark); });
  }
  void SetPad(bool on) override {
    Pass([&](ChannelClient& c) { c.SetPad(on); });
  }
  void SetPhaseInvert(bool on) override {
    Pass([&](ChannelClient& c) { c.SetPhaseInvert(on); });
  }

  int64_t fader = -1;
  bool mute = false;

 private:
  template <class Fn>
  void Pass(Fn&& fn) {
    if (strip_) fn(*strip_);
  }
  FWMediator& model_;
  int32_t input_;
  ChannelClient* strip_ = nullptr;
};

// Runs the console's window; each step runs at one idle moment, one
// heartbeat after the last, and a step answering false stays for the next
// moment. After the last step the window closes. Message boxes are noted
// and closed; other modal windows go to onModal first, then run.
using Step = std::function<bool(DorvelDlg&)>;
INT_PTR RunConsole(DorvelDlg& dlg, std::vector<Step> steps, Log* boxes,
                   std::function<void(const ui::Modal&)> onModal = nullptr) {
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kMessageBox) {
      boxes->push_back(m.text);
      return ui::Reply::Answer(IDOK);
    }
    if (onModal) onModal(m);
    return ui::Reply::Run();
  });
  size_t next = 0;
  int guard = 0;
  bool inStep = false;
  session.OnIdle([&] {
    if (++guard > 20000) return false;
    zelq::AdvanceTickCount(MainDeviceDlg::kHeartbeatMs);
    // A step that opened a modal window waits for it; no other step runs
    // from that window's loop.
    if (inStep) return true;
    if (next < steps.size()) {
      inStep = true;
      if (steps[next](dlg)) ++next;
      inStep = false;
      return true;
    }
    if (dlg.m_hWnd && ::IsWindow(dlg.m_hWnd)) dlg.PostMessage(WM_CLOSE);
    return next++ == steps.size();
  });
  AfxGetApp();
  return dlg.DoModal();
}

Step Do(std::function<void(DorvelDlg&)> act) {
  return [act](DorvelDlg& d) {
    act(d);
    return true;
  };
}

void RegisterConsoleResources() {
  zelq::ResourceTables tables;
  AddConsoleResources(tables);
  zelq::RegisterResources(tables);
  DorvelDlg::RegisterWindowClass();
  DorvelConsole::ClearPendingForTest();
  PlugInHost::ForgetPreferencesForTest();
  PlugInCalls::Reset();
}

// --- A control surface ---

class SurfaceRoadTest : public ctest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterConsoleResources();
  }
  void TearDown() override {
    PlugInCalls::Reset();
    EngineTest::TearDown();
  }
  Log boxes;
};

TEST_F(SurfaceRoadTest, AFaderAMuteAndTalkbackSetFromASurfaceShowWithinTwoHeartbeats) {
  InstallSurfaceA();
  constexpr int32_t kInput = 3;
  constexpr int32_t kGain = 0x2000;
  std::unique_ptr<WatchedStrip> strip;
  int heartbeats = -1;
  int stripBeats = -1;
  bool moved = false;
  int settling = 0;
  DorvelDlg dlg;
  RunConsole(dlg,
             {// The start-up's own refreshes first, which lay the strips out anew,
              // and its hold-off of the state reads.
              [&](DorvelDlg&) {
                return ++settling > 3 && !MouseHoldOff::Active() &&
                       !(ReadDriverFlags() & (kFlagRefreshSoon | kFlagDeviceListChanged));
              },
              Do([&](DorvelDlg& d) {
                ASSERT_NE(d.Console(), nullptr);
                ASSERT_TRUE(d.Console()->SurfaceHost().PlugInEnabled(0));
                strip = std::make_unique<WatchedStrip>(d.Console()->Model(), kInput);
                // On its next idle call the surface moves input 3's fader, mutes
                // it on bus 1 and switches talkback on.
                PlugInCalls::script = [&](const std::string&, const std::string& call, DorvelPlugInHost* host) {
                  if (call != "Idle" || moved) return;
                  moved = true;
                  SurfaceParameter fader{kScopeInput, kInputFader, 0, kInput, kGain, {}};
                  SurfaceParameter mute{kScopeInput, kInputMute, 0, kInput, 1, {}};
                  EXPECT_TRUE(host->SetParameter(&fader));
                  EXPECT_TRUE(host->SetParameter(&mute));
                  SurfaceParameter talkback{kScopeBus, kBusTalkback, 0, 0, 1, {}};
                  EXPECT_TRUE(host->SetParameter(&talkback));
                };
                PlugInCalls::log.clear();
              }),
              [&](DorvelDlg& d) {
                if (moved) ++heartbeats;
                if (strip->fader == kGain && strip->mute && stripBeats < 0) stripBeats = heartbeats;
                const bool lit = d.Console()->Talkback().Talkback().State() == kBtnOn;
                return (stripBeats >= 0 && lit) || heartbeats > 50;
              },
              Do([&](DorvelDlg&) {
                strip.reset();
                PlugInCalls::script = nullptr;
                // The interface committed it once, and the surface heard the new
                // values back as changes of the state.
                const zelqbus::MixerSettings mix =
                    OnDevice([](zelqbus::SimDevice& dev) { return dev.Mixer().Running(); });
                EXPECT_EQ(mix.buses[0].inputs[kInput].fader, kGain);
                EXPECT_TRUE(mix.buses[0].inputs[kInput].mute);
                const Log heard = PlugInCalls::Matching("A Notify 1 ");
                EXPECT_NE(std::find(heard.begin(), heard.end(), "A Notify 1 128 0 3 8192"), heard.end());
                EXPECT_NE(std::find(heard.begin(), heard.end(), "A Notify 1 64 0 3 1"), heard.end());
              })},
             &boxes);
  EXPECT_EQ(stripBeats, 0) << "the heartbeat that ran the surface also shows what it set";
  EXPECT_LE(heartbeats, 1) << "talkback shows once the driver's state is read back";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SurfaceRoadTest, SharedSurfacesStopWhileTheTalkbackDialogIsActiveAndStartWithTheConsole) {
  InstallSurfaceA();
  ASSERT_TRUE(PlugInPrefs::WritePreference(kGlobalPrefsSubkey, "DisableInBackground", true));
  DorvelDlg dlg;
  Log whileDialog, afterConsole;
  RunConsole(dlg, {Do([&](DorvelDlg& d) {
               ASSERT_TRUE(PlugInHost::DisableInBackground());
               PlugInCalls::log.clear();
               d.SendMessage(WM_COMMAND, DorvelDlg::kCmdConfigureTalkback, 0);
               ASSERT_NE(d.Console()->TalkbackDialog(), nullptr);
               whileDialog = PlugInCalls::Matching("A St");
               PlugInCalls::log.clear();
               d.SetForegroundWindow();
               afterConsole = PlugInCalls::Matching("A St");
             })},
             &boxes);
  EXPECT_EQ(whileDialog, Log{"A Stop"});
  EXPECT_EQ(afterConsole, Log{"A Start"});
  EXPECT_TRUE(boxes.empty());
}

// --- The bus tabs ---

using RenameRoadTest = SurfaceRoadTest;

TEST_F(RenameRoadTest, DoubleClickingABusTabEditsThatBusesName) {
  constexpr int kTab2X = 170, kTab2Y = 454 + 10;  // the middle of the second tab
  std::string title;
  DorvelDlg dlg;
  RunConsole(dlg,
             {Do([&](DorvelDlg& d) {
                const LPARAM at = MAKELPARAM(kTab2X, kTab2Y);
                d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                d.SendMessage(WM_LBUTTONUP, 0, at);
                d.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
                d.SendMessage(WM_LBUTTONUP, 0, at);
              }),
              Do([&](DorvelDlg& d) {
                DorvelConsole& c = *d.Console();
                EXPECT_EQ(c.Model().CurrentBus(), 1);
                CFString* name = nullptr;
                c.Model().BusName(1, name);
                EXPECT_STREQ(name ? name->Text() : "", "Drums");
                CFString::Release(name);
                ASSERT_NE(c.Tabs().Caption(1), nullptr);
                EXPECT_STREQ(c.Tabs().Caption(1)->Text(), "Drums");
              })},
             &boxes, [&](const ui::Modal& m) {
               if (!::GetDlgItem(m.window, kIdBusName)) return;  // the console's own window
               title = ctest::WindowText(m.window);
               ::SetDlgItemTextA(m.window, kIdBusName, "Drums");
               ::PostMessageA(m.window, WM_COMMAND, IDOK, 0);
             });
  EXPECT_EQ(title, "Edit Bus Name");
  EXPECT_TRUE(boxes.empty());
}

// --- The audio setup program ---

// The machine of the console's engine tests, served by the daemon.
class SetupRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(1'000'000);
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fwtest::RegisterSkinOnce();
    RegisterConsoleResources();
    std::ofstream(zelq::testing::Root() / "zelqbus.conf") << ctest::kTwoInterfaces;
    daemon_ = std::make_unique<zelq::testing::BusDaemon>(ZELQBUSD_PATH, std::vector<std::string>{"--manual-clock"});
    ASSERT_TRUE(daemon_->Serving(zelq::testing::kHangGuardMs));
  }
  void TearDown() override {
    EndApiSession();
    int exitCode;
    zelq::testing::FrontPanel(ZELQBUSCTL_PATH, {"shutdown"}, &exitCode);
    EXPECT_EQ(daemon_->process().Wait(), 0);
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
    PlugInCalls::Reset();
  }

  // Runs the setup program's change in a process of its own, to its end.
  static void ChangeSetup(std::vector<std::string> steps) {
    ChildProcess setup(SETUP_GLUE_CLIENT, steps);
    EXPECT_EQ(setup.ReadLine(zelq::testing::kHangGuardMs), "done");
    EXPECT_EQ(setup.Wait(), 0);
  }

  // Waits for the other program's news, then counts the console's
  // heartbeats until shown() holds.
  static Step ShownWithin(int* heartbeats, std::function<bool(DorvelDlg&)> shown) {
    auto news = std::make_shared<bool>(false);
    return [=](DorvelDlg& d) {
      if (shown(d)) return true;
      if (*news || (ReadDriverFlags() & kFlagRefreshSoon)) {
        *news = true;
        ++*heartbeats;
      }
      return *heartbeats > 50;
    };
  }

  static bool Checked(CMenu& menu, UINT id) { return (menu.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

  Log boxes;

 private:
  std::unique_ptr<zelq::testing::BusDaemon> daemon_;
};

TEST_F(SetupRoadTest, ARateAndAPhonesAssignmentChosenInTheSetupProgramShowInTheConsole) {
  InstallSurfaceA();
  int rateBeats = 0;
  int phonesBeats = 0;
  const UINT lineOut = PhonesAssignMenu::kFirstId + 3;
  DorvelDlg dlg;
  RunConsole(dlg,
             {Do([&](DorvelDlg& d) {
                DorvelConsole& c = *d.Console();
                ASSERT_EQ(c.Model().BusCount(), 4);
                ASSERT_EQ(c.Tabs().BusCount(), 4);
                ASSERT_FALSE(Checked(c.Phones(), lineOut));
                PlugInCalls::log.clear();
                ChangeSetup({"rate", "192000"});
              }),
              ShownWithin(&rateBeats,
                          [](DorvelDlg& d) {
                            return d.Console()->Model().BusCount() == 2 && d.Console()->Tabs().BusCount() == 2;
                          }),
              Do([&](DorvelDlg&) {
                // The surfaces were told to read again what they show.
                const Log refreshes = PlugInCalls::Matching("A Notify 8 1");
                EXPECT_FALSE(refreshes.empty());
                ChangeSetup({"phones", "0", "3"});
              }),
              ShownWithin(&phonesBeats,
                          [&](DorvelDlg& d) {
                            DorvelConsole& c = *d.Console();
                            return Checked(c.Phones(), lineOut) && !Checked(c.Phones(), PhonesAssignMenu::kFirstId);
                          })},
             &boxes);
  EXPECT_LE(rateBeats, 2);
  EXPECT_LE(phonesBeats, 2);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
