// Serving a device to other processes, seen from the serving process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/un.h>

#include <filesystem>
#include <set>
#include <thread>

#include "child_process.h"
#include "device_transport_echo.h"
#include "device_transport_support.h"
#include "zelq_test.h"
#include "windows.h"
#include "zelq/device.h"
#include "zelq/device_server.h"
#include "zelq/handles.h"

namespace {

using zelq::DeviceServer;
using namespace zelq::testing;

// Serves an echo device from the test process and drives it through the Win32 calls, from this
// process and from helper children. The fixture starts a server over an EchoProvider, the tests
// open the device by name and send it requests, and the provider's record of callers shows which
// connections came and went. Tests keep in step with a child through the lines it prints, and with
// the provider through its WaitFor calls, so that a check is not made before the event it is
// about. Tests that need the server in another process, or set up differently, stand outside the
// fixture.
HANDLE OpenDevice(const std::string& name) {
  return CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Echoes `text` through the device; true when it came back whole.
bool Echoes(HANDLE device, const std::string& text) {
  // The answer buffer is exactly as long as the request, so a shorter answer shows in the count
  // and a wrong one in the bytes.
  std::string out(text.size(), '\0');
  DWORD got = 0;
  // Nothing here sets the last error itself, so after a failed request the caller can still ask
  // GetLastError for the cause.
  return DeviceIoControl(device, kEcho, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), out.data(),
                         static_cast<DWORD>(out.size()), &got, nullptr) &&
         got == text.size() && out == text;
}

// Each test gets its own provider and its own server. The provider is declared before the server
// because members are initialised in that order and the server is built from it.
class DeviceServing : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a started
  // server.
  void SetUp() override { ASSERT_EQ(server_.Start(), static_cast<uint32_t>(ERROR_SUCCESS)); }
  std::shared_ptr<EchoProvider> provider_ = std::make_shared<EchoProvider>();
  DeviceServer server_{"Echo", provider_};
};

TEST_F(DeviceServing, ServesSeveralProcessesWithSeveralHandles) {
  ChildProcess a("device_transport_helper", {"client", "Echo", "2"});
  ChildProcess b("device_transport_helper", {"client", "Echo", "2"});
  ASSERT_EQ(a.ReadLine(), "open " + std::to_string(a.pid()));
  ASSERT_EQ(b.ReadLine(), "open " + std::to_string(b.pid()));
  // Two processes with two handles each make four connections.
  ASSERT_TRUE(provider_->WaitForLive(4));
  // A multiset, since each process id must turn up twice and the order in which the clients
  // connected does not matter.
  std::multiset<uint32_t> pids;
  for (auto& caller : provider_->callers()) pids.insert(caller->ProcessId());
  EXPECT_EQ(pids,
            (std::multiset<uint32_t>{uint32_t(a.pid()), uint32_t(a.pid()), uint32_t(b.pid()), uint32_t(b.pid())}));

  // Each client waits on its own events for what this thread writes now.
  ASSERT_TRUE(provider_->WaitForLater(4));
  EXPECT_EQ(provider_->FlushLater(), 4);
  EXPECT_EQ(a.ReadLine(), "signalled");
  EXPECT_EQ(b.ReadLine(), "signalled");

  // The clients end once their input is closed; waiting for both exits first means the four
  // connections have no owner left when their end is checked.
  a.CloseInput();
  b.CloseInput();
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_TRUE(provider_->WaitForDestroyed(4));
}

TEST_F(DeviceServing, AKilledClientIsCleanedUp) {
  ChildProcess client("device_transport_helper", {"hold", "Echo"});
  ASSERT_EQ(client.ReadLine(), "open");
  ASSERT_TRUE(provider_->WaitForLive(1));
  // This share keeps the caller object usable after its connection is gone, which is what the
  // refusals below are asked of.
  auto caller = provider_->callers().at(0);

  client.Kill();
  EXPECT_TRUE(provider_->WaitForDestroyed(1));
  // Held on by the provider, the caller now refuses everything.
  char byte;
  EXPECT_FALSE(caller->ReadMemory(0x1000, &byte, 1));
  EXPECT_FALSE(caller->WriteMemory(0x1000, &byte, 1));
  EXPECT_FALSE(caller->SignalEvent(zelq::HandleValueForDescriptor(3)));
  EXPECT_FALSE(caller->QueueApc(4, 0, 0));
}

TEST_F(DeviceServing, ClosingAHandleEndsItsConnectionBeforeReturning) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(provider_->WaitForLive(1));
  auto caller = provider_->callers().at(0);
  // Client and server are the same process here, so the address stays valid throughout. The later
  // refusal can then only come from the closed handle, not from a bad address.
  auto block = std::make_unique<uint64_t>(0);
  uint64_t record = 7;
  EXPECT_TRUE(caller->WriteMemory(reinterpret_cast<uint64_t>(block.get()), &record, sizeof record));

  EXPECT_TRUE(CloseHandle(device));
  // The memory the handle used may be freed at once: nothing reaches it now.
  EXPECT_TRUE(provider_->WaitForDestroyed(1, 0));
  record = 8;
  EXPECT_FALSE(caller->WriteMemory(reinterpret_cast<uint64_t>(block.get()), &record, sizeof record));
  // Still the 7 of the first write: the refused write of 8 left no trace.
  EXPECT_EQ(*block, 7u);
}

TEST_F(DeviceServing, RequestsFromManyThreadsGetTheirOwnAnswers) {
  HANDLE shared = OpenDevice("Echo");
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  // Threads only count their failures; the check is made once, after all of them have been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    // The thread number is captured by value because the loop goes on changing its own while the
    // thread runs.
    threads.emplace_back([&, t] {
      // Half share one handle, half have one each.
      HANDLE own = t % 2 ? OpenDevice("Echo") : shared;
      for (int i = 0; i < 200; ++i) {
        // The text names both thread and request, such as "thread 3 request 17", so an answer
        // handed to the wrong request is noticed. A handle that failed to open counts here as
        // well.
        if (!Echoes(own, "thread " + std::to_string(t) + " request " + std::to_string(i))) ++wrong;
      }
      if (own != shared) CloseHandle(own);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  CloseHandle(shared);
  // One shared handle plus the three of threads 1, 3 and 5.
  EXPECT_TRUE(provider_->WaitForDestroyed(4));
}

// Silent connections cost the server a descriptor each only while few, and
// no thread: a client that says hello is served however many are held.
TEST_F(DeviceServing, SilentConnectionsDoNotShutOutAClientThatSpeaks) {
  // Well above the 1024 descriptors the server is left with below, so it cannot keep one for each
  // silent connection.
  constexpr int kSilent = 2000;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < kSilent + 100) GTEST_SKIP() << "the helper cannot hold " << kSilent << " descriptors";
  // The server has the descriptors a process usually starts with.
  rlimit usual = limit;
  // Only the soft limit goes down, and never above what it was. The hard limit is inherited by the
  // helper and stays high enough for its 2000 connections.
  usual.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  // The limit belongs to the whole process and would reach later tests. A destructor puts it back
  // even when an ASSERT leaves the test early.
  struct Restore {
    rlimit limit;
    ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{limit};

  ChildProcess flood("device_transport_helper", {"silent", "Echo", std::to_string(kSilent)});
  // The line comes once all connections are held, so the open below really meets a crowded server.
  ASSERT_EQ(flood.ReadLine(), "held " + std::to_string(kSilent));
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(Echoes(device, "served"));
  EXPECT_EQ(provider_->callers().size(), 1u) << "only the client that spoke was opened";
  CloseHandle(device);
  flood.CloseInput();
  EXPECT_EQ(flood.Wait(), 0);
}

// The server runs in a child here because it has to be killed in the middle of a request.
TEST(DeviceServerDeath, FailsTheRequestInProgress) {
  ChildProcess server("device_transport_helper", {"serve", "Echo"});
  ASSERT_EQ(server.ReadLine(), "ready");
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // Written by the waiting thread and read only after the join. It stays 0 if the request wrongly
  // succeeds, which fails the comparison.
  DWORD error = 0;
  std::thread waiting([&] {
    DWORD got = 0;
    if (!DeviceIoControl(device, kStall, nullptr, 0, nullptr, 0, &got, nullptr)) error = GetLastError();
  });
  // Shows that the request has reached the server; killing it earlier could make the request fail
  // for another reason.
  EXPECT_EQ(server.ReadLine(), "stalled");
  server.Kill();
  waiting.join();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(DeviceServing, OneLiveServerPerNameAndStaleSocketsAreReplaced) {
  auto other = std::make_shared<EchoProvider>();
  // The name differs only in case, yet it counts as the same device.
  DeviceServer rival("ECHO", other);
  EXPECT_EQ(rival.Start(), static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(server_.Start(), static_cast<uint32_t>(ERROR_ALREADY_EXISTS));

  // Stopping hangs up on connected clients and removes the socket.
  HANDLE before = OpenDevice("Echo");
  ASSERT_NE(before, INVALID_HANDLE_VALUE);
  server_.Stop();
  EXPECT_TRUE(provider_->WaitForDestroyed(1));
  EXPECT_FALSE(Echoes(before, "gone"));
  // An old handle reports a lost device, while a new open finds no device at all.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  std::string path = zelq::DeviceSocketPath("Echo");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(OpenDevice("Echo"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(LeaveStaleSocket(path));
  // The same object whose first Start was refused: a failed start does not spoil a later one, and
  // a socket file nobody listens on does not count as a live server.
  ASSERT_EQ(rival.Start(), static_cast<uint32_t>(ERROR_SUCCESS));
  HANDLE after = OpenDevice("Echo");
  ASSERT_NE(after, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Echoes(after, "served by the rival"));
  EXPECT_TRUE(other->WaitForLive(1));
  CloseHandle(after);
  CloseHandle(before);
}

TEST_F(DeviceServing, ARefusedOpenFailsCreateFileWithTheProvidersError) {
  struct Case {
    uint32_t refusal;
    DWORD seen;
  } cases[] = {
      {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
      {ERROR_SUCCESS, ERROR_GEN_FAILURE},  // refused without saying why
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    // Replaces the refusal of the case before. A refusal with ERROR_SUCCESS must not look like
    // success to the caller, so it turns into ERROR_GEN_FAILURE.
    provider_->Refuse(c.refusal);
    EXPECT_EQ(OpenDevice("Echo"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.seen);
  }
  EXPECT_TRUE(provider_->callers().empty());
}

// A device whose requests point nowhere carries no plan; it opens and
// answers as any other.
TEST(DeviceServingWithoutPlan, OpensAndAnswers) {
  // Gives the same error for every code, so seeing it in the client shows that the request got as
  // far as the connection.
  struct Refusing : zelq::DeviceConnection {
    uint32_t Control(uint32_t, uint64_t, uint32_t, uint64_t, uint32_t, uint32_t*) override {
      return ERROR_INVALID_FUNCTION;
    }
  };
  // The caller is dropped at once, since the connection never touches the client's memory.
  struct Plain : zelq::DeviceProvider {
    std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller>, uint32_t*) override {
      return std::make_unique<Refusing>();
    }
  };
  DeviceServer server("Plain", std::make_shared<Plain>());
  ASSERT_EQ(server.Start(), static_cast<uint32_t>(ERROR_SUCCESS));
  HANDLE device = OpenDevice("Plain");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  EXPECT_FALSE(DeviceIoControl(device, 1, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(DeviceServing, DeviceNamesCannotLeaveTheDeviceFolder) {
  // A server of another machine root, reachable from ours through a link.
  auto root = zelq::testing::Root();
  // The server started next places its socket under this other root; the variable is set back
  // before anything is opened.
  setenv("ZELQ_ROOT", (root / "other").c_str(), 1);
  auto elsewhere = std::make_shared<EchoProvider>();
  DeviceServer foreign("Foreign", elsewhere);
  ASSERT_EQ(foreign.Start(), static_cast<uint32_t>(ERROR_SUCCESS));
  setenv("ZELQ_ROOT", root.c_str(), 1);
  std::filesystem::create_directory_symlink(root / "other/run/dev", root / "LINK");
  std::filesystem::create_directories(root / "run/dev");

  // From run/dev the name climbs two folders to the root and follows LINK into the other root's
  // device folder. Followed as a plain path it would leave ours, so it must count as not found.
  EXPECT_EQ(OpenDevice("../../LINK/FOREIGN"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(elsewhere->callers().empty());
  EXPECT_EQ(DeviceServer("a/b", elsewhere).Start(), static_cast<uint32_t>(ERROR_INVALID_NAME));
}

TEST(DeviceServingLongRoot, WorksUnderAMachineRootLongerThanASocketAddress) {
  // The two folder names alone make 120 characters, more than the 108 that sun_path holds on
  // Linux. The ASSERT_GT below keeps the test honest where the size differs.
  auto root = zelq::testing::Root() / std::string(60, 'r') / std::string(60, 's');
  setenv("ZELQ_ROOT", root.c_str(), 1);
  ASSERT_GT(zelq::DeviceSocketPath("Echo").size(), sizeof(sockaddr_un::sun_path));
  auto provider = std::make_shared<EchoProvider>();
  DeviceServer server("Echo", provider);
  ASSERT_EQ(server.Start(), static_cast<uint32_t>(ERROR_SUCCESS));
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Echoes(device, "long way round"));
  CloseHandle(device);
  server.Stop();
  EXPECT_FALSE(std::filesystem::exists(zelq::DeviceSocketPath("Echo")));
}

}  // namespace
