// zelqbusd in a process of its own, its clients in others: registration,
// notifications between two processes, pedal and plug through the front
// panel, a client that misbehaves or dies while the daemon serves on, and
// a clean shutdown.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "ApiRequests.h"
#include "NotifySink.h"
#include "PedalInterfaceClass.h"
#include "bus_daemon.h"
#include "child_process.h"
#include "daemon_road.h"
#include "windows.h"
#include "zelq/automation.h"
#include "zelq_test.h"
#include "zelqbus/control_socket.h"

namespace zelqbus {
namespace {

using zelq::testing::ChildProcess;

// The two fixed parts take 11 and 9 characters, so a line longer than 20 has at least one
// character of id between them: "registered 5 status 0" passes at 21, while an empty id or another
// status fails.
bool Registered(const std::string& line) {
  return line.rfind("registered ", 0) == 0 && line.size() > 20 && line.substr(line.size() - 9) == " status 0";
}

class DaemonTest : public zelq::testing::DaemonRoad {
 protected:
  // The programs' side only: no wave driver registers beside them.
  std::vector<std::string> DaemonArgs() const override { return {"--manual-clock", "--no-kernel"}; }
  // The test process is an API client itself, so its session is ended after each test, ahead of
  // the base class's own teardown.
  void TearDown() override {
    EndApiSession();
    DaemonRoad::TearDown();
  }
};

// Checks one registration from both ends: the id and rate the client gets back, and what the front
// panel lists and logs about it.
TEST_F(DaemonTest, HandshakeAndRegistrationOverTheSocket) {
  NotifySink sink;
  ApiStatus status{};
  uint32_t id = OpenApiClient(&status, 1, sink.Descriptor());
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GetSampleRate(&status), 48000u);
  std::string clients = Panel("clients");
  EXPECT_NE(clients.find("mode 1"), std::string::npos) << clients;
  std::string log = Panel("log 3");
  EXPECT_NE(log.find("CheckApiVersion(0) 0x12 -> 0"), std::string::npos) << log;
  EXPECT_NE(log.find("RegisterClient(6)"), std::string::npos) << log;
}

// Three programs share the daemon: this one, a child that waits for notifications, and a second
// child that changes the rate and exits. Each change has to reach programs other than the one that
// made it.
TEST_F(DaemonTest, AChangeInOneProgramIsToldToAnother) {
  NotifySink mine;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 1, mine.Descriptor()), 0u);

  ChildProcess other("zelqbus_client", {"register", "3", "wait"});
  // Reading this line first means the child is registered before the clock source changes;
  // otherwise the notification could go out with nobody there to hear it.
  ASSERT_TRUE(Registered(other.ReadLine()));
  SetClockSource(&status, GetClockSourceId(&status, 1));
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(other.ReadLine(), "notified 0x20 0x0 0x0");

  ChildProcess setter("zelqbus_client", {"register", "3", "set-rate", "96000"});
  EXPECT_TRUE(Registered(setter.ReadLine()));
  EXPECT_EQ(setter.ReadLine(), "status 0");
  EXPECT_EQ(setter.Wait(), 0);
  // The setter has already exited, so the notification and the new rate both have to come through
  // the daemon and not from the process that asked.
  ASSERT_TRUE(mine.AwaitCount(1));
  EXPECT_EQ(mine.Received()[0], (NotifySink::Words{NotifyChanged20, 0, 0}));
  EXPECT_EQ(other.ReadLine(), "notified 0x20 0x0 0x0");
  EXPECT_EQ(GetSampleRate(&status), 96000u);
  // The waiting child runs until its input closes, so this has to come before Wait.
  other.CloseInput();
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(DaemonTest, PedalEdgesAndPlugsFromTheFrontPanel) {
  NotifySink sink;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 2, sink.Descriptor()), 0u);
  SetPedalEnabled(&status, 1);
  SetPedalKey(&status, 0, 0x3F0001, 0x7405);
  ASSERT_EQ(status.code, 0);
  // One tap gives two notifications: the press carries the two key words set above, the release
  // carries zeros. The reply names the state the pedal is left in.
  EXPECT_EQ(Panel("pedal tap"), "pedal up\n");
  ASSERT_TRUE(sink.AwaitCount(2));
  EXPECT_EQ(sink.Received()[0], (NotifySink::Words{NotifyPedalKey, 0x3F0001, 0x7405}));
  EXPECT_EQ(sink.Received()[1], (NotifySink::Words{NotifyPedalKey, 0, 0}));

  Panel("unplug 2");
  // The sink keeps what it has received, so the counts run on through the test: two for the tap,
  // the third for the unplug, the fourth for the plug.
  ASSERT_TRUE(sink.AwaitCount(3));
  // Going offline and the changed device list arrive as one notification with both flags; the
  // return below sets only the device flag.
  EXPECT_EQ(sink.Received()[2], (NotifySink::Words{NotifyOffline | NotifyDevicesChanged, 0, 0}));
  EXPECT_NE(Daemon().ReadLine().find("removed"), std::string::npos);
  Panel("plug 2");
  ASSERT_TRUE(sink.AwaitCount(4));
  EXPECT_EQ(sink.Received()[3], (NotifySink::Words{NotifyDevicesChanged, 0, 0}));
}

TEST_F(DaemonTest, AMeterFollowsASignalFromThePanelAndItsFader) {
  ApiStatus status{};
  uint64_t id = 0;
  BufferRef out{8, ApiAddress(&id)};
  GetDeviceId(&status, &out, 0);
  // The panel counts inputs from one and the API from zero, so input 4 here is index 3 in the
  // meters and in the fader call.
  EXPECT_EQ(Panel("signal 1 4 sine 0x4000 1000"), "input 4 sine\n");
  uint32_t request[2] = {0, 1}, meters[24] = {};
  GetBusMeters(&status, id, ApiAddress(request), ApiAddress(meters));
  ASSERT_EQ(status.code, 0);
  EXPECT_NEAR(meters[3], 0x4000, 8);
  SetInputFader(&status, id, 0, 3, 0x4000);
  PrepareMixerChanges(&status, id);
  ApplyMixerChanges(&status, id);
  GetBusMeters(&status, id, ApiAddress(request), ApiAddress(meters));
  // With the fader at 0x4000 the meter falls from 0x4000 to 0x1000, a quarter. The tolerance of 8
  // allows for small deviations from the exact level.
  EXPECT_NEAR(meters[3], 0x1000, 8);
}

// The child prints one line per attempt, in a fixed order: a request that comes back with an error
// status, two that fail outright, then a good one. This process stays registered throughout and
// asks for the rate at the end, so harm to either client would show.
TEST_F(DaemonTest, AClientWithBadAddressesGetsErrorsAndTheOthersAreServed) {
  NotifySink sink;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 1, sink.Descriptor()), 0u);
  ChildProcess bad("zelqbus_client", {"bad-address", "rate"});
  EXPECT_EQ(bad.ReadLine(), "status 11 zqioctl.c");
  EXPECT_EQ(bad.ReadLine(), "request failed") << "the block";
  EXPECT_EQ(bad.ReadLine(), "request failed") << "the status record";
  EXPECT_EQ(bad.ReadLine(), "rate 48000 status 0") << "the same program is still served";
  EXPECT_EQ(bad.Wait(), 0);
  EXPECT_EQ(GetSampleRate(&status), 48000u);
  EXPECT_EQ(status.code, 0);
}

TEST_F(DaemonTest, AClientThatDiesIsCleanedUp) {
  ChildProcess doomed("zelqbus_client", {"register", "2", "wait"});
  ASSERT_TRUE(Registered(doomed.ReadLine()));
  EXPECT_NE(Panel("clients").find("mode 2"), std::string::npos);
  doomed.Kill();
  // The daemon prints this line when it closes the dead client's session. Waiting for it keeps the
  // client list below from being read before the cleanup.
  EXPECT_EQ(Daemon().ReadLine(), "zelqbusd: session of zelqbus_client closed");
  EXPECT_EQ(Panel("clients"), "no clients\n");
  ApiStatus status{};
  EXPECT_EQ(GetSampleRate(&status), 48000u) << "and serves on";
}

// Runs the tool through popen's shell, so callers can put redirections such as 2>&1 in args;
// without one, only standard output is collected. Output is read to its end before pclose, so the
// tool cannot block on a full pipe. Returns the exit code, or -1 if the command did not exit
// normally.
int RunZelqbusctl(const std::string& args, std::string* output) {
  std::string command = std::string(ZELQBUSCTL_PATH) + " " + args;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  output->clear();
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) output->append(buffer, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DaemonTest, ZelqbusctlIsTheFrontPanelWithExitCodes) {
  auto run = RunZelqbusctl;
  std::string out;
  EXPECT_EQ(run("list", &out), 0);
  EXPECT_NE(out.find("model 2  \"ZELQ Q20\"  present ready"), std::string::npos) << out;
  // A command the daemon does not know gives 1; DaemonAbsent below expects 2 when no answer comes
  // at all.
  EXPECT_EQ(run("frobnicate", &out), 1);
  EXPECT_EQ(run("fault 36 7 zqclock.c times 1", &out), 0);
  ApiStatus status{};
  GetSampleRate(&status);
  // The code and file name given to the fault command come back in the status of the next API
  // call.
  EXPECT_EQ(status.code, 7);
  EXPECT_EQ(DriverFileOf(status), "zqclock.c");
}

// What windows registered for the pedal's interface class were told.
struct DeviceChange {
  HWND window;
  WPARAM event;
  std::string name;
};
// A window procedure gets no pointer to the test, so it leaves its findings here. Whoever uses the
// list clears it first.
std::vector<DeviceChange> deviceChanges;

LRESULT CALLBACK PedalListener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) {
    // The record may be null, and its type is checked before the class and name, which only an
    // interface record has. The name is copied because the record need not outlive the message.
    auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
    if (record && record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
        record->dbcc_classguid == kPedalInterfaceClass)
      deviceChanges.push_back({window, wParam, record->dbcc_name});
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Two windows register for the same class, and each unplug or plug must reach both, in the order
// they registered.
TEST_F(DaemonTest, PlugAndUnplugAnnounceThePedalInterfaceToRegisteredWindows) {
  deviceChanges.clear();
  WNDCLASSA c{};
  c.lpfnWndProc = PedalListener;
  c.lpszClassName = "PedalListener";
  RegisterClassA(&c);
  HWND windows[2];
  HDEVNOTIFY registrations[2];
  for (int i = 0; i < 2; ++i) {
    windows[i] = CreateWindowA("PedalListener", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(windows[i]);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kPedalInterfaceClass;
    registrations[i] = RegisterDeviceNotificationA(windows[i], &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(registrations[i], nullptr);
  }

  std::string out;
  ASSERT_EQ(RunZelqbusctl("unplug 2", &out), 0) << out;
  // Both removals are awaited before the plug, which gives the list a fixed order for the loop
  // below.
  ASSERT_TRUE(zelq::automation::RunUntil([] { return deviceChanges.size() == 2; }));
  ASSERT_EQ(RunZelqbusctl("plug 2", &out), 0) << out;
  ASSERT_TRUE(zelq::automation::RunUntil([] { return deviceChanges.size() == 4; }));
  // Entries 0 and 1 are the removals and 2 and 3 the arrivals, with the windows alternating: entry
  // 2 is the arrival told to windows[0].
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(deviceChanges[i].window, windows[i % 2]);
    EXPECT_EQ(deviceChanges[i].event, static_cast<WPARAM>(i < 2 ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL));
    EXPECT_EQ(deviceChanges[i].name, deviceChanges[0].name) << "one interface path for one interface";
  }
  EXPECT_EQ(deviceChanges[0].name.rfind("\\\\?\\ZELQFW#PEDAL#", 0), 0u) << deviceChanges[0].name;

  // A window that unregistered hears nothing more while the other still does.
  EXPECT_TRUE(UnregisterDeviceNotification(registrations[0]));
  ASSERT_EQ(RunZelqbusctl("unplug 2", &out), 0) << out;
  ASSERT_TRUE(zelq::automation::RunUntil([] { return deviceChanges.size() == 5; }));
  // Were windows[0] still registered, it would be told first, as in the earlier rounds, and this
  // entry would be its own.
  EXPECT_EQ(deviceChanges[4].window, windows[1]);
  EXPECT_TRUE(UnregisterDeviceNotification(registrations[1]));
  for (HWND w : windows) DestroyWindow(w);
}

// Once "shutdown" is answered, the daemon has let go of the bus device and
// its front panel: a new one started right then serves.
TEST(DaemonRestart, ANewDaemonServesOnceShutdownIsAnswered) {
  zelq::testing::BusDaemon first("zelqbusd", {});
  ASSERT_TRUE(first.Serving());
  std::string reply;
  ASSERT_TRUE(SendControl("shutdown", &reply));
  zelq::testing::BusDaemon second("zelqbusd", {});
  EXPECT_TRUE(second.Serving());
  // The first process is waited for only after the second serves, so the restart depends on the
  // shutdown reply alone and not on the first one's exit.
  EXPECT_EQ(first.process().Wait(), 0);
  ASSERT_TRUE(SendControl("shutdown", &reply));
  EXPECT_EQ(second.process().Wait(), 0);
}

// The kernel's verbs too: the front panel answers once they are there.
// A few starts, asked as soon as the socket is there.
TEST(DaemonStart, EveryVerbIsServedFromTheFirstAnswer) {
  for (int start = 0; start < 3; ++start) {
    // Unlike the fixture's daemon, this one runs with its kernel side, so "record stop" has to be
    // known. Nothing is being recorded; any reply passes unless it calls the command unknown.
    zelq::testing::BusDaemon daemon("zelqbusd", {"--manual-clock"});
    std::string reply;
    ASSERT_TRUE(zelq::testing::AwaitCondition([&] { return SendControl("record stop", &reply); },
                                              zelq::testing::kHangGuardMs, 1));
    EXPECT_EQ(reply.find("unknown command"), std::string::npos) << reply;
    // Asked only after the first reply, since waiting for the daemon to serve beforehand would
    // hide a verb that arrives late.
    EXPECT_TRUE(daemon.Serving());
    ASSERT_TRUE(SendControl("shutdown", &reply));
    EXPECT_EQ(daemon.process().Wait(), 0);
  }
}

TEST(DaemonAbsent, ZelqbusctlSaysSo) {
  std::string out;
  EXPECT_EQ(RunZelqbusctl("list 2>&1", &out), 2);
  EXPECT_EQ(out, "zelqbusctl: no zelqbusd answers on " + ControlSocketPath().string() + "\n");

  // A daemon that goes away between taking the command and answering it.
  std::filesystem::create_directories(ControlSocketPath().parent_path());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, ControlSocketPath().c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // Stands in for the daemon on a thread of its own, because RunZelqbusctl blocks until the tool
  // exits. It takes the command before closing, so the tool has been heard and then gets no
  // answer, a different message from the one for no daemon.
  std::thread dies([&] {
    int fd = accept(listener, nullptr, nullptr);
    char line[8];
    (void)!recv(fd, line, sizeof line, 0);
    close(fd);
  });
  EXPECT_EQ(RunZelqbusctl("list 2>&1", &out), 2);
  EXPECT_EQ(out, "zelqbusctl: zelqbusd hung up without answering\n");
  // The thread uses the listener by reference, so it is joined before the descriptor closes.
  dies.join();
  close(listener);
}

}  // namespace
}  // namespace zelqbus
