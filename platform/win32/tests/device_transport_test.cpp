// A device served by another process, seen from the process that opens it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>

#include <filesystem>

#include "child_process.h"
#include "device_transport_echo.h"
#include "device_transport_support.h"
#include "windows.h"
#include "zelq/device.h"
#include "zelq/handles.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;
using namespace zelq::testing;

// Goes through CreateFileA with the "\\.\" prefix, so the tests take the same way in as a program
// would.
HANDLE OpenDevice(const std::string& name) {
  return CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// Sends a request; the Win32 error it ends with, 0 for success.
DWORD Request(HANDLE device, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize,
              DWORD* got = nullptr) {
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), static_cast<DWORD>(inSize), out,
                            static_cast<DWORD>(outSize), &returned, nullptr);
  if (got) *got = returned;
  // The last error is read only after a failure, as a successful call need not reset it.
  return ok ? 0 : GetLastError();
}

// The event's handle value is itself the request's input; the server has to find the caller's
// event from that number.
DWORD Signal(HANDLE device, uint64_t handleValue) {
  return Request(device, kSignal, &handleValue, sizeof handleValue, nullptr, 0);
}

// Starts a separate server process for "Echo" before each test; the fixture's ChildProcess kills
// it when the test ends.
class ServedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ChildProcess>("device_transport_helper", std::vector<std::string>{"serve", "Echo"});
    // The server prints this once it serves the device; opening earlier could find nobody there.
    ASSERT_EQ(server_->ReadLine(), "ready");
  }
  std::unique_ptr<ChildProcess> server_;
};

TEST(ServedDeviceMissing, NobodyServingIsAMissingDevice) {
  ASSERT_TRUE(LeaveStaleSocket(zelq::DeviceSocketPath("Stale")));

  // Three ways to have no server: no socket file, a socket nobody listens on, and a name that
  // cannot be a file name. The caller sees the same error for each.
  for (const char* name : {"Nobody", "Stale", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenDevice(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST_F(ServedDevice, ReadsWritesAndSignalsTheCaller) {
  HANDLE device = OpenDevice("ECHO");  // names are case-insensitive
  ASSERT_NE(device, INVALID_HANDLE_VALUE);

  char out[16] = {};
  DWORD got = 0;
  // Six bytes: the five letters and the terminating zero, which lets the answer be compared as a
  // string.
  ASSERT_EQ(Request(device, kEcho, "hello", 6, out, sizeof out, &got), 0u);
  EXPECT_EQ(got, 6u);
  EXPECT_STREQ(out, "hello");

  uint32_t pid = 0;
  ASSERT_EQ(Request(device, kWhoAmI, nullptr, 0, &pid, sizeof pid), 0u);
  // The helper is another process, so getting our own id back shows that it knows who is calling.
  EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));

  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(event)), 0u);
  EXPECT_EQ(WaitForSingleObject(event, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);

  // Written and signalled by the server after the request has returned.
  char later[32] = {};
  // Carries the buffer's address, the event and the size inside the input, so the server must
  // reach this process's memory by itself.
  EchoLater request{reinterpret_cast<uint64_t>(later), reinterpret_cast<uint64_t>(event), sizeof later};
  ASSERT_EQ(Request(device, kLater, &request, sizeof request, nullptr, 0), 0u);
  // The event has to be awaited before the buffer is read, because the request returns without
  // waiting for the write. It resets itself after the earlier wait, so this wait cannot pass on
  // the old signal.
  ASSERT_EQ(WaitForSingleObject(event, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(std::string(later), "later " + std::to_string(getpid()));

  CloseHandle(event);
  EXPECT_TRUE(CloseHandle(device));
}

// Handle values come back into use after CloseHandle. A server that kept the first event by its
// value would signal the old one, and the wait on the second would time out.
TEST_F(ServedDevice, AClosedEventsValueNamesTheNewEvent) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(first)), 0u);
  ASSERT_EQ(WaitForSingleObject(first, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(first);

  HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The lowest free descriptor is handed out again, which gives both events the same value;
  // without that the test would prove nothing.
  ASSERT_EQ(second, first) << "the descriptor was expected to be reused";
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(second)), 0u);
  EXPECT_EQ(WaitForSingleObject(second, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(second);
  CloseHandle(device);
}

// Each bad request has to come back as an error code while the connection and the server carry on.
TEST_F(ServedDevice, BadRequestsAreErrorAnswersAndServingGoesOn) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);

  // A readable page followed by an inaccessible one, and a read-only page.
  long page = sysconf(_SC_PAGESIZE);
  // Three pages in a row: the first stays writable, the second becomes the hole and the third
  // becomes read-only.
  auto* pages = static_cast<char*>(
      mmap(nullptr, static_cast<size_t>(3 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, static_cast<size_t>(page), PROT_NONE), 0);
  ASSERT_EQ(mprotect(pages + 2 * page, static_cast<size_t>(page), PROT_READ), 0);
  // Eight bytes before the hole: a 16-byte input from here has 8 readable bytes and 8 that are
  // not. The 400-byte case is split 200 and 200 in the same way.
  char* edge = pages + page - 8;
  char* readOnly = pages + 2 * page;
  char out[64] = {};

  // Small buffers travel with the request and its answer, large ones are
  // reached by the server: both ways refuse the same addresses.
  struct Case {
    const char* what;
    const void* in;
    size_t inSize;
    void* out;
    size_t outSize;
  } memoryCases[] = {
      {"unmapped input", reinterpret_cast<void*>(0x10), 8, out, sizeof out},
      {"unmapped output", "12345678", 8, reinterpret_cast<void*>(0x10), sizeof out},
      {"unmapped small output", "12345678", 8, reinterpret_cast<void*>(0x10), 8},
      {"input running into a hole", edge, 16, out, sizeof out},
      {"large input running into a hole", pages + page - 200, 400, out, sizeof out},
      {"read-only output", "12345678", 8, readOnly, sizeof out},
      {"read-only small output", "12345678", 8, readOnly, 8},
  };
  for (const Case& c : memoryCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Request(device, kEcho, c.in, c.inSize, c.out, c.outSize), static_cast<DWORD>(ERROR_NOACCESS));
  }

  int pipeFds[2];
  // Non-blocking like a real event, so the pipe must be told apart by its kind and not by that
  // flag.
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
  int blocking = eventfd(0, EFD_CLOEXEC);
  int closed = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Closed at once, so its number is valid in form but names nothing when the server looks for it.
  close(closed);
  struct Target {
    const char* what;
    uint64_t value;
  } notEvents[] = {
      {"pipe", zelq::HandleValueForDescriptor(pipeFds[0])},
      {"blocking eventfd", zelq::HandleValueForDescriptor(blocking)},
      {"closed descriptor", zelq::HandleValueForDescriptor(closed)},
      {"no descriptor", 4},
      {"garbage", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const Target& t : notEvents) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(Signal(device, t.value), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // An eventfd becomes readable once its counter is above zero, so a poll that finds nothing shows
  // that the refusal came before any write.
  pollfd written{blocking, POLLIN, 0};
  EXPECT_EQ(poll(&written, 1, 0), 0) << "nothing may have been written to the blocking eventfd";

  // The same handle and a new one still work.
  HANDLE other = OpenDevice("Echo");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The old handle shows that its connection survived the refusals, the new one that the server
  // still accepts clients.
  for (HANDLE h : {device, other}) {
    memset(out, 0, sizeof out);
    EXPECT_EQ(Request(h, kEcho, "still", 6, out, sizeof out), 0u);
    EXPECT_STREQ(out, "still");
  }

  close(pipeFds[0]);
  close(pipeFds[1]);
  close(blocking);
  munmap(pages, static_cast<size_t>(3 * page));
  CloseHandle(other);
  CloseHandle(device);
}

TEST_F(ServedDevice, ServerDeathFailsRequestsAndANewServerTakesOver) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  char out[8] = {};
  ASSERT_EQ(Request(device, kEcho, "one", 4, out, sizeof out), 0u);

  server_->Kill();
  // Twice, because the first request may be the one that discovers the broken connection; the next
  // must fail in the same way.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Request(device, kEcho, "two", 4, out, sizeof out), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  }
  // Its socket file is left behind, served by nobody.
  EXPECT_TRUE(std::filesystem::exists(zelq::DeviceSocketPath("Echo")));
  EXPECT_EQ(OpenDevice("Echo"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Serves the same name although the dead server's socket file is still in place, so it has to
  // take that path over.
  ChildProcess successor("device_transport_helper", {"serve", "Echo"});
  ASSERT_EQ(successor.ReadLine(), "ready");
  HANDLE fresh = OpenDevice("Echo");
  ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Request(fresh, kEcho, "three", 6, out, sizeof out), 0u);
  EXPECT_STREQ(out, "three");
  // A handle stays bound to the server it was opened on: it does not move to the successor, and
  // the caller has to open the device again.
  EXPECT_EQ(Request(device, kEcho, "four", 5, out, sizeof out), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

  EXPECT_TRUE(CloseHandle(device));
  EXPECT_TRUE(CloseHandle(fresh));
}

}  // namespace
