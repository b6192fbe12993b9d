// A device served by another process, seen from the process that opens it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>

#include <algorithm>
#include <filesystem>

#include "child_process.h"
#include "../src/device_wire.h"
#include "device_transport_echo.h"
#include "device_transport_support.h"
#include "windows.h"
#include "zelq/device.h"
#include "zelq/handles.h"
#include "zelq_test.h"

namespace {

using zelq::testing::ChildProcess;
using namespace zelq::testing;

// Returns INVALID_HANDLE_VALUE on failure, with the reason left in GetLastError.
HANDLE OpenDevice(const std::string& name) {
  return CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Sends a request; the Win32 error it ends with, 0 for success.
DWORD Request(HANDLE device, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize,
              DWORD* got = nullptr) {
  // A call without an OVERLAPPED must supply a place for the byte count, so a local one is passed
  // even when the caller does not ask for it.
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), static_cast<DWORD>(inSize), out,
                            static_cast<DWORD>(outSize), &returned, nullptr);
  if (got) *got = returned;
  return ok ? 0 : GetLastError();
}

// Takes a plain number rather than a HANDLE, so that tests can also send values that name no
// event.
DWORD Signal(HANDLE device, uint64_t handleValue) {
  return Request(device, kSignal, &handleValue, sizeof handleValue, nullptr, 0);
}

// Gives each test its own server process, so a test that garbles connections or kills the server
// cannot disturb the next one.
class ServedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ChildProcess>("device_transport_helper", std::vector<std::string>{"serve", "Echo"});
    // Waiting for this line keeps the test from opening the device before the helper serves it. If
    // it does not come, the fatal assertion keeps the test body from running.
    ASSERT_EQ(server_->ReadLine(), "ready");
  }
  std::unique_ptr<ChildProcess> server_;
};

// Runs without the fixture, so no Echo server is started. A name with no socket, a socket file
// without a listener and a name that is a path component must all look the same to the caller: no
// such device.
TEST(ServedDeviceMissing, NobodyServingIsAMissingDevice) {
  ASSERT_TRUE(LeaveStaleSocket(zelq::DeviceSocketPath("Stale")));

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
  // The size 6 includes the NUL, so the echoed bytes form a complete C string.
  ASSERT_EQ(Request(device, kEcho, "hello", 6, out, sizeof out, &got), 0u);
  EXPECT_EQ(got, 6u);
  EXPECT_STREQ(out, "hello");

  uint32_t pid = 0;
  ASSERT_EQ(Request(device, kWhoAmI, nullptr, 0, &pid, sizeof pid), 0u);
  // The server is another process, so its own id would differ: the answer must identify the
  // caller.
  EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));

  // Auto-reset and initially unsignalled. The successful wait below consumes the signal, so the
  // later wait on the same event can only be satisfied by a new one.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(event)), 0u);
  EXPECT_EQ(WaitForSingleObject(event, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);

  // Written and signalled by the server after the request has returned.
  char later[32] = {};
  // The request carries bare addresses, so the buffer and the event must stay alive until the
  // server has used them. The wait has to come before the buffer is read, since the request
  // returning does not mean the text is there.
  EchoLater request{reinterpret_cast<uint64_t>(later), reinterpret_cast<uint64_t>(event), sizeof later};
  ASSERT_EQ(Request(device, kLater, &request, sizeof request, nullptr, 0), 0u);
  ASSERT_EQ(WaitForSingleObject(event, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(std::string(later), "later " + std::to_string(getpid()));

  CloseHandle(event);
  EXPECT_TRUE(CloseHandle(device));
}

// Handle values follow descriptor numbers, and a closed number is given out again. A server that
// held on to the event it first met under a value would signal the old one, and the second wait
// would time out.
TEST_F(ServedDevice, AClosedEventsValueNamesTheNewEvent) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(first)), 0u);
  ASSERT_EQ(WaitForSingleObject(first, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(first);

  HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Fatal, because with two different values the rest would not exercise reuse. Opening any other
  // descriptor between the close and this creation could take the number.
  ASSERT_EQ(second, first) << "the descriptor was expected to be reused";
  ASSERT_EQ(Signal(device, reinterpret_cast<uint64_t>(second)), 0u);
  EXPECT_EQ(WaitForSingleObject(second, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  CloseHandle(second);
  CloseHandle(device);
}

TEST_F(ServedDevice, BadRequestsAreErrorAnswersAndServingGoesOn) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);

  // A readable page followed by an inaccessible one, and a read-only page.
  long page = sysconf(_SC_PAGESIZE);
  // Mapping three pages at once guarantees that the inaccessible page directly follows the first
  // one, instead of whatever else might lie there.
  auto* pages = static_cast<char*>(
      mmap(nullptr, static_cast<size_t>(3 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, static_cast<size_t>(page), PROT_NONE), 0);
  ASSERT_EQ(mprotect(pages + 2 * page, static_cast<size_t>(page), PROT_READ), 0);
  // Eight bytes before the hole, so a 16-byte input has 8 readable bytes and 8 that are not. The
  // large case starts 200 bytes before it and asks for 400, which splits in the same way.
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
  // Each bad address must come back as an error of the request; the device handle stays in use
  // throughout, so a refusal must not cost the connection.
  for (const Case& c : memoryCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Request(device, kEcho, c.in, c.inSize, c.out, c.outSize), static_cast<DWORD>(ERROR_NOACCESS));
  }

  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
  // Created without EFD_NONBLOCK on purpose: being an eventfd is not enough to be accepted as an
  // event.
  int blocking = eventfd(0, EFD_CLOEXEC);
  int closed = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Only the number is kept. A descriptor opened before the loop could receive it and turn this
  // case into a different one.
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
  // that the refused signal left no trace.
  pollfd written{blocking, POLLIN, 0};
  EXPECT_EQ(poll(&written, 1, 0), 0) << "nothing may have been written to the blocking eventfd";

  // The same handle and a new one still work.
  HANDLE other = OpenDevice("Echo");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  for (HANDLE h : {device, other}) {
    // Cleared each time so that the second handle cannot pass on the text left by the first.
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

// The input of kFollow holds a pointer to a block, whose first word is again a pointer. The cases
// compare a block sent along with the request to one the server fetches from the caller's memory,
// and check that writes and bad addresses behave properly for both.
TEST_F(ServedDevice, WhatTheDevicesPlanPointsToTravelsWithTheRequest) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  const uint64_t word = 0x1122334455667788;
  const uint64_t second = 0x0102030405060708;
  const uint64_t marks = 0xEEEEEEEEEEEEEEEE;

  // A block that runs from a readable page into an inaccessible one, and one
  // in a read-only page.
  long page = sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<uint8_t*>(
      mmap(nullptr, static_cast<size_t>(3 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  // The first element is the address to follow, the second a value the device overwrites.
  uint64_t start[2] = {reinterpret_cast<uint64_t>(&word), second};
  // The 16 bytes of the block end exactly at the page boundary, so only a block longer than this
  // runs into the hole.
  uint8_t* edge = pages + page - sizeof start;
  uint8_t* readOnly = pages + 2 * page;
  // Both copies must be made before the protection changes; writing to the last page afterwards
  // would fault.
  memcpy(edge, start, sizeof start);
  memcpy(readOnly, start, sizeof start);
  ASSERT_EQ(mprotect(pages + page, static_cast<size_t>(page), PROT_NONE), 0);
  ASSERT_EQ(mprotect(readOnly, static_cast<size_t>(page), PROT_READ), 0);

  struct Case {
    const char* what;
    void* block;  // null: a fresh block holding `start`
    uint32_t kind;
    uint64_t wordAt;  // 0: the word's address
    DWORD error;
    // Tells the two ways apart. A carried block is a copy taken when the request was sent, so the
    // device still reads the old second word after its write; a block read from the caller shows
    // the new marks.
    uint64_t again;  // what the device read after it overwrote the block
  } cases[] = {
      {"carried: read as sent", nullptr, 1, 0, 0, second},
      {"not in the plan: read from the caller", nullptr, 0, 0, 0, marks},
      {"unmapped block", reinterpret_cast<void*>(0x10), 1, 0, static_cast<DWORD>(ERROR_NOACCESS), 0},
      {"block running into a hole", edge, 2, 0, static_cast<DWORD>(ERROR_NOACCESS), 0},
      {"unmapped word", nullptr, 1, 0x10, static_cast<DWORD>(ERROR_NOACCESS), 0},
      {"carried yet read-only: the write still fails", readOnly, 1, 0, static_cast<DWORD>(ERROR_NOACCESS), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for every case because the device overwrites the second word. A wordAt of 0x10
    // replaces the good address, which makes the block readable but the word it points to not.
    uint64_t fresh[3] = {c.wordAt ? c.wordAt : start[0], second, 0};
    EchoFollow follow{reinterpret_cast<uint64_t>(c.block ? c.block : fresh), c.kind};
    EchoFollowed answer{};
    ASSERT_EQ(Request(device, kFollow, &follow, sizeof follow, &answer, sizeof answer), c.error);
    // A failed request has no answer to check.
    if (c.error) continue;
    EXPECT_EQ(answer.word, word);
    EXPECT_EQ(answer.again, c.again);
    // Holds for the carried block too: reading comes from the copy, but the write goes to the
    // caller's own memory. This is also why the carried read-only block ends in ERROR_NOACCESS.
    EXPECT_EQ(fresh[1], marks) << "the device's write reached the caller";
  }

  munmap(pages, static_cast<size_t>(3 * page));
  CloseHandle(device);
}

// A client that speaks the wire itself, as a hostile one would.
class RawClient {
 public:
  // Performs the opening exchange in the order connect, Hello, OpenReply, plan. Any failing step
  // leaves opened() false, and tests must check that before sending.
  RawClient() {
    zelq::wire::SocketAddress address(zelq::DeviceSocketPath("Echo"));
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    zelq::wire::Hello hello{zelq::wire::kMagic, zelq::wire::kVersion};
    zelq::wire::OpenReply reply{};
    opened_ = connect(fd_, address.address(), address.length()) == 0 && Send(&hello, sizeof hello) &&
              zelq::wire::RecvAll(fd_, &reply, sizeof reply) && reply.error == 0;
    // The plan's bytes are not used but have to be read off the stream, or the first Receive would
    // take them for the start of a reply. If an earlier step failed, the zeroed reply gives a size
    // of 0.
    std::vector<uint8_t> plan(reply.planSize);
    opened_ = opened_ && zelq::wire::RecvAll(fd_, plan.data(), plan.size());
  }
  ~RawClient() { close(fd_); }
  bool opened() const { return opened_; }
  bool Send(const void* data, size_t size) { return zelq::wire::SendAll(fd_, data, size); }
  bool Receive(zelq::wire::Reply* reply) { return zelq::wire::RecvAll(fd_, reply, sizeof *reply); }
  // Whether the server hung up without a word.
  bool HungUp() {
    // A closed connection makes poll report the socket readable and recv return 0. A single byte
    // of an answer would make recv return 1, and silence until the time limit fails the poll, so
    // both count as not hung up.
    pollfd p{fd_, POLLIN, 0};
    char c;
    return poll(&p, 1, zelq::testing::kHangGuardMs) == 1 && recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool opened_ = false;
};

// A request and its tail as one message.
std::vector<uint8_t> Message(zelq::wire::Request request, const std::vector<uint8_t>& tail) {
  // A tail size set by the caller is kept even when it does not match the bytes, which lets a case
  // announce kMaxTail + 1 while sending none. Zero means the true size is filled in.
  if (!request.tail) request.tail = static_cast<uint16_t>(tail.size());
  std::vector<uint8_t> out(sizeof request + tail.size());
  memcpy(out.data(), &request, sizeof request);
  std::copy(tail.begin(), tail.end(), out.begin() + sizeof request);
  return out;
}

// The size is what the header claims and present is how many bytes really follow; 100 against 4
// gives a part that runs past its tail.
std::vector<uint8_t> PartBytes(uint64_t address, uint32_t size, size_t present) {
  zelq::wire::PartHeader h{address, size};
  std::vector<uint8_t> out(sizeof h + present, 0);
  memcpy(out.data(), &h, sizeof h);
  return out;
}

TEST_F(ServedDevice, GarbledRequestsEndOnlyTheirConnection) {
  using Wire = zelq::wire::Request;
  // Each message breaks one rule. For example, an 8-byte input with only 4 bytes carried is
  // inconsistent, while 200 bytes carried out of 200 agree with each other and are refused for
  // their amount alone.
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
  } cases[] = {
      {"tail over the limit", Message(Wire{1, kEcho, 0, 0, 0, 0, 0, 0, zelq::wire::kMaxTail + 1}, {})},
      {"input carried in part", Message(Wire{1, kEcho, 0x1000, 0, 8, 0, 4, 0, 0}, std::vector<uint8_t>(4))},
      {"input larger than is carried",
       Message(Wire{1, kEcho, 0x1000, 0, 200, 0, 200, 0, 0}, std::vector<uint8_t>(200))},
      {"part running past the tail", Message(Wire{1, kEcho, 0, 0, 0, 0, 0, 1, 0}, PartBytes(0x1000, 100, 4))},
      {"bytes after the parts", Message(Wire{1, kEcho, 0, 0, 0, 0, 0, 0, 0}, std::vector<uint8_t>(4))},
      {"too many parts", Message(Wire{1, kEcho, 0, 0, 0, 0, 0, zelq::wire::kMaxParts + 1, 0}, std::vector<uint8_t>(4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh connection for each case, since the server ends the one that sent the bad message.
    RawClient raw;
    ASSERT_TRUE(raw.opened());
    ASSERT_TRUE(raw.Send(c.message.data(), c.message.size()));
    EXPECT_TRUE(raw.HungUp());
  }

  // Requests sent back to back are each answered, in order.
  RawClient raw;
  ASSERT_TRUE(raw.opened());
  std::vector<uint8_t> both;
  for (uint32_t sequence : {1u, 2u}) {
    std::vector<uint8_t> input = {'a', static_cast<uint8_t>('0' + sequence), 0};
    // The addresses 0x1000 and 0x2000 are mere numbers here: three bytes of input travel in the
    // tail and three of output in the reply, so neither address has to be valid.
    auto m = Message(Wire{sequence, kEcho, 0x1000, 0x2000, 3, 3, 3, 0, 0}, input);
    both.insert(both.end(), m.begin(), m.end());
  }
  // One send for both messages, so the server has to find the boundary between them in the stream
  // itself.
  ASSERT_TRUE(raw.Send(both.data(), both.size()));
  for (uint32_t sequence : {1u, 2u}) {
    zelq::wire::Reply reply{};
    ASSERT_TRUE(raw.Receive(&reply));
    EXPECT_EQ(reply.sequence, sequence);
    EXPECT_EQ(reply.error, 0u);
    ASSERT_EQ(reply.outputSize, 3u);
    // The second byte is '1' or '2' as in the matching input, which shows that each answer carries
    // its own request's data and not just the right sequence number.
    EXPECT_EQ(reply.output[1], '0' + sequence);
  }

  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  char out[8] = {};
  EXPECT_EQ(Request(device, kEcho, "still", 6, out, sizeof out), 0u);
  EXPECT_STREQ(out, "still");
  CloseHandle(device);
}

TEST_F(ServedDevice, ServerDeathFailsRequestsAndANewServerTakesOver) {
  HANDLE device = OpenDevice("Echo");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  char out[8] = {};
  ASSERT_EQ(Request(device, kEcho, "one", 4, out, sizeof out), 0u);

  server_->Kill();
  // The second round shows that the handle keeps giving the same error once the connection is
  // known to be lost.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Request(device, kEcho, "two", 4, out, sizeof out), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  }
  // Its socket file is left behind, served by nobody.
  EXPECT_TRUE(std::filesystem::exists(zelq::DeviceSocketPath("Echo")));
  // A new open reports a missing device, whereas the handle opened earlier reports a lost
  // connection.
  EXPECT_EQ(OpenDevice("Echo"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The successor has to serve under the same name although the dead server's socket file still
  // occupies the path.
  ChildProcess successor("device_transport_helper", {"serve", "Echo"});
  ASSERT_EQ(successor.ReadLine(), "ready");
  HANDLE fresh = OpenDevice("Echo");
  ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Request(fresh, kEcho, "three", 6, out, sizeof out), 0u);
  EXPECT_STREQ(out, "three");
  // An open handle stays bound to the server it was opened with; callers must open the device
  // again to reach the new one.
  EXPECT_EQ(Request(device, kEcho, "four", 5, out, sizeof out), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

  // Closing succeeds even though the server behind this handle is gone.
  EXPECT_TRUE(CloseHandle(device));
  EXPECT_TRUE(CloseHandle(fresh));
}

}  // namespace
