// The programs' driver session against the engine in this process: start,
// handshake, registration, records through the ring, faults of the session.
#include <sys/mman.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "zelqbus/kernel_port.h"
#include "zelqbus/status.h"

namespace zelqbus::testing {
namespace {

using SessionTest = EngineTest;

TEST_F(SessionTest, HandshakeThenRegistrationWithTheSessionsCookie) {
  NotifySink sink;
  ApiStatus status{};
  uint32_t id = OpenApiClient(&status, 1, sink.Descriptor());
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(id, 0u);
  // Opening a client starts the session by itself: opcode 0 is the handshake, and 6 the
  // registration that follows it.
  EXPECT_EQ(LoggedOpcodes(), (std::vector<uint32_t>{0, 6}));
  uint64_t cookie = CurrentApiSession()->QuerySession();
  EXPECT_NE(cookie, 0u);
  engine->With([&](SimMachine& m) {
    Client* c = nullptr;
    // In a lambda ASSERT_TRUE returns from the lambda alone. It keeps the null client from being
    // read below, but the test goes on after it.
    ASSERT_TRUE(m.Clients().Lookup(id, &c).ok());
    EXPECT_EQ(c->cookie, cookie);
    EXPECT_EQ(c->mode, 1u);
    EXPECT_FALSE(m.Clients().NameOf(id).empty()) << "named after the calling program";
  });
  PrimeClient(&status, id);
  SetMixerClient(&status, id, 1);
  EXPECT_EQ(status.code, 0);
  UnregisterClient(&status, id);
  EXPECT_EQ(status.code, 0);
  // The same id a second time is an error, not a silent success, and the status also names the
  // driver source that refused it.
  UnregisterClient(&status, id);
  EXPECT_EQ(status.code, static_cast<int32_t>(Code::kUnknownClient));
  EXPECT_EQ(DriverFileOf(status), "zqclient.c");
}

TEST_F(SessionTest, RefusedHandshakeIsTheStatusAndTheNextCommandTriesAgain) {
  engine->With([](SimMachine& m) { m.Faults().handshakeAnswer = 19; });
  ApiStatus status{};
  EXPECT_EQ(GetSampleRate(&status), 0u);
  // The handshake's own answer comes through unchanged as the status code, with no driver file
  // attached to it.
  EXPECT_EQ(status.code, 19);
  EXPECT_EQ(DriverFileOf(status), "");
  EXPECT_EQ(CurrentApiSession(), nullptr);

  engine->With([](SimMachine& m) { m.Faults().handshakeAnswer = 0; });
  status = {};
  EXPECT_EQ(GetSampleRate(&status), 48000u);
  EXPECT_EQ(status.code, 0);
  // Two handshakes but a single 36: the command was not sent after the refusal, and the second
  // call began again from the handshake.
  EXPECT_EQ(LoggedOpcodes(), (std::vector<uint32_t>{0, 0, 36}));
}

TEST_F(SessionTest, NoDeviceOrNoSessionIsCode15UntilTheDriverIsBack) {
  // Pointers to members let one body run for both faults, each set and then cleared on the same
  // engine.
  for (auto fault : {&FaultPlan::noDevice, &FaultPlan::refuseSession}) {
    engine->With([&](SimMachine& m) { m.Faults().*fault = true; });
    ApiStatus status{};
    GetSampleRate(&status);
    EXPECT_EQ(status.code, 15);
    engine->With([&](SimMachine& m) { m.Faults().*fault = false; });
    status = {};
    EXPECT_EQ(GetSampleRate(&status), 48000u);
    EXPECT_EQ(status.code, 0);
    // Without this the second round would find the session of the first still open and would not
    // have to start one under its fault.
    EndApiSession();
  }
  EXPECT_EQ(engine->Connections(), 0u) << "the failed sessions left no handle open";
}

TEST_F(SessionTest, ProbeAnswering0MeansBareCodesWhichWorkAsWell) {
  // Set before the first command, because that command is what starts the session.
  engine->With([](SimMachine& m) { m.Faults().probeAnswersZero = true; });
  NotifySink sink;
  ApiStatus status{};
  uint32_t id = OpenApiClient(&status, 2, sink.Descriptor());
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(id, 0u);
  ASSERT_NE(CurrentApiSession()->QuerySession(), 0u);
  // Unplugging a device makes a record, so the wait below shows that records still reach the
  // callback in this mode.
  engine->With([](SimMachine& m) { m.Unplug(m.Devices().At(1)->Id()); });
  ASSERT_TRUE(sink.AwaitCount(1));
}

TEST_F(SessionTest, PedalEdgesArriveWithTheKeysStoredForThem) {
  NotifySink pedal;
  ApiStatus status{};
  uint32_t id = OpenApiClient(&status, 2, pedal.Descriptor());
  ASSERT_NE(id, 0u);
  SetPedalEnabled(&status, 1);
  // Index 0 holds the key for the press and index 1 the one for the release, as the two records
  // expected below show.
  SetPedalKey(&status, 0, 0x3F0001, 0x7405);
  SetPedalKey(&status, 1, 0x1E0001, 0x4101);
  ASSERT_EQ(status.code, 0);
  // Both edges happen within one visit to the machine, with no wait between them, so the two
  // records must be kept apart and in order.
  engine->With([](SimMachine& m) {
    m.PressPedal();
    m.ReleasePedal();
  });
  ASSERT_TRUE(pedal.AwaitCount(2));
  EXPECT_EQ(pedal.Received()[0], (NotifySink::Words{NotifyPedalKey, 0x3F0001, 0x7405}));
  EXPECT_EQ(pedal.Received()[1], (NotifySink::Words{NotifyPedalKey, 0x1E0001, 0x4101}));
}

TEST_F(SessionTest, UnplugAndPlugAreToldToEveryClient) {
  NotifySink sink;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 1, sink.Descriptor()), 0u);
  engine->With([&](SimMachine& m) { m.Unplug(q40); });
  ASSERT_TRUE(sink.AwaitCount(1));
  // Going away sets two flags in one record, while coming back, further down, sets
  // NotifyDevicesChanged alone.
  EXPECT_EQ(sink.Received()[0], (NotifySink::Words{NotifyOffline | NotifyDevicesChanged, 0, 0}));
  // Asking whether the device is present simply answers 0. A command that needs the device, like
  // the next one, fails with kNoDevice.
  EXPECT_EQ(IsDevicePresent(&status, q40), 0u);
  GetMixInputCount(&status, q40);
  EXPECT_EQ(status.code, static_cast<int32_t>(Code::kNoDevice));
  engine->With([&](SimMachine& m) { m.Plug(q40); });
  ASSERT_TRUE(sink.AwaitCount(2));
  EXPECT_EQ(sink.Received()[1], (NotifySink::Words{NotifyDevicesChanged, 0, 0}));
}

TEST_F(SessionTest, AChangeOfOneSessionIsToldToTheOther) {
  NotifySink mine, theirs;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 1, mine.Descriptor()), 0u);

  // A second session of its own, as another program would hold.
  auto other = Audio_ClientModeApiSession::Create();
  ASSERT_FALSE(other->IsNotRunning());
  // A session made directly does not shake hands on its own here. The test sends opcode 0 itself,
  // and 0 as the answer means the version was accepted.
  ASSERT_EQ(other->Call(0, kApiVersion), 0u);
  ApiArgBlock::RegisterClient reg{};
  ApiStatus otherStatus{};
  reg.status = ApiAddress(&otherStatus);
  reg.mode = 3;
  reg.callback = theirs.Descriptor();
  // The cookie has to be that of the session sending the registration, not of the test's own.
  reg.cookie = other->QuerySession();
  ASSERT_NE(other->Call(6, ApiAddress(&reg)), 0u);
  ASSERT_EQ(otherStatus.code, 0);

  SetSampleRate(&status, 96000, 0);
  ASSERT_EQ(status.code, 0);
  ASSERT_TRUE(theirs.AwaitCount(1));
  EXPECT_EQ(theirs.Received()[0][0], static_cast<uint32_t>(NotifyChanged20));

  // Tell the first session something too, so that its silence about the
  // rate change is known to be complete.
  engine->With([](SimMachine& m) {
    m.FootPedal().SetEnabled(true);
    m.PressPedal();
  });
  ASSERT_TRUE(mine.AwaitCount(1));
  // The first record is looked at, not the last: had the rate change been told to this session
  // too, it would stand here before the pedal.
  EXPECT_EQ(mine.Received()[0][0], static_cast<uint32_t>(NotifyPedalKey));
  other.reset();
  // The one client left is the test's own. The registration made by the other session went when
  // that session was destroyed.
  EXPECT_EQ(engine->With([](SimMachine& m) { return m.Clients().All().size(); }), 1u)
      << "the closed session's client is gone";
}

TEST_F(SessionTest, TheFrameRateOwnerIsNamedToOtherProgramsOnly) {
  NotifySink sink;
  ApiStatus status{};
  uint32_t mine = OpenApiClient(&status, 1, sink.Descriptor());
  auto other = Audio_ClientModeApiSession::Create();
  ASSERT_EQ(other->Call(0, kApiVersion), 0u);
  ApiStatus otherStatus{};
  ApiArgBlock::RegisterClient reg{};
  reg.status = ApiAddress(&otherStatus);
  reg.mode = 0;
  reg.cookie = other->QuerySession();
  uint32_t theirs = other->Call(6, ApiAddress(&reg));
  // The fields are the status address, the client and 1 to take control; 0 gives it back, as at
  // the end of this test.
  ApiArgBlock::SetFrameRateControl take{ApiAddress(&otherStatus), theirs, 1};
  other->Call(117, ApiAddress(&take));
  ASSERT_EQ(otherStatus.code, 0);

  char16_t name[64] = {};
  // The size is in bytes: 64 characters of two bytes each make 128.
  BufferRef ref{128, ApiAddress(name)};
  EXPECT_EQ(GetFrameRateOwner(&status, &ref), 1u);
  EXPECT_FALSE(std::u16string(name).empty());
  // While another program's client holds control, a client without it cannot set the rate and gets
  // kInUse.
  SetFrameRate(&status, mine, 0, 0);
  EXPECT_EQ(status.code, static_cast<int32_t>(Code::kInUse));

  other.reset();  // control goes with its session
  // Cleared because success leaves the status alone, so the kInUse from above would still be there
  // at the later check.
  status = {};
  EXPECT_EQ(GetFrameRateOwner(&status, &ref), 0u);
  SetFrameRateControl(&status, mine, 1);
  EXPECT_EQ(GetFrameRateOwner(&status, &ref), 0u) << "its own control is nobody else's";
  SetFrameRate(&status, mine, 2, 3);
  // Control is given back before the values are read, so 2 and 3 are shown to outlast the control
  // they were set under.
  SetFrameRateControl(&status, mine, 0);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(GetFrameRate(&status), 2u);
  EXPECT_EQ(GetFrameCountFormat(&status), 3u);
}

TEST_F(SessionTest, PositionRecordsFollowTheSampleClock) {
  NotifySink sink;
  PositionSink positions;
  ApiStatus status{};
  uint32_t id = OpenApiClient(&status, 1, sink.Descriptor());
  CallbackDescriptor d = positions.Descriptor();
  SetPositionCallback(&status, id, &d);
  ASSERT_EQ(status.code, 0);
  // The signal starts at sample 480000, ten seconds at 48000 samples a second.
  engine->With([](SimMachine& m) { m.Smpte().Reader().StartSignal(48000 * 10, true); });
  // Half a second in microseconds. At 48000 samples a second that is 24000 samples, so the first
  // position told is 480000 + 24000 = 504000.
  engine->Advance(500000);
  ASSERT_TRUE(positions.AwaitCount(1));
  EXPECT_EQ(positions.Positions()[0], 48000u * 10 + 24000);
  EXPECT_EQ(GetReaderState(&status), 1u);
}

TEST_F(SessionTest, ClosingTheHandleEndsTheSessionAndItsClients) {
  NotifySink sink;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 1, sink.Descriptor()), 0u);
  // Held on purpose, so that closing the handle has a token to release as well as a client to
  // remove.
  uint32_t token = AcquireConfigToken(&status);
  ASSERT_NE(token, 0u);
  EXPECT_EQ(engine->Connections(), 1u);
  EndApiSession();
  EXPECT_EQ(engine->Connections(), 0u);
  engine->With([](SimMachine& m) {
    EXPECT_TRUE(m.Clients().All().empty());
    EXPECT_FALSE(m.Token().Held());
  });
}

// A second program's session, over a handle of its own.
class OtherProgram {
 public:
  // The handshake comes first, as the sessions above do it, before any other command is sent.
  OtherProgram() : session_(Audio_ClientModeApiSession::Create()) { session_->Call(0, kApiVersion); }
  uint64_t Cookie() { return session_->QuerySession(); }
  // Sends a command of the ApiArgBlock kind given; answers the driver's code.
  template <class Args>
  int32_t Send(ApiOpcode op, Args args, uint32_t* answer = nullptr) {
    ApiStatus status{};
    // The arguments are taken by value so that the status address can be filled in here. Callers
    // therefore pass 0 in that field. The local status starts at zero, so an untouched one reads
    // as success.
    args.status = ApiAddress(&status);
    uint32_t a = session_->Call(static_cast<uint32_t>(op), ApiAddress(&args));
    if (answer) *answer = a;
    return status.code;
  }
  // Registers without a callback, so the client exists but has nowhere to be told anything. The
  // answer is the id, or 0 on refusal, with the reason in code.
  uint32_t Register(uint64_t cookie, int32_t* code) {
    ApiArgBlock::RegisterClient reg{};
    reg.mode = 1;
    reg.cookie = cookie;
    uint32_t id = 0;
    *code = Send(ApiOpcode::RegisterClient, reg, &id);
    return id;
  }

 private:
  std::unique_ptr<Audio_ClientModeApiSession> session_;
};

TEST_F(SessionTest, AClientIsRegisteredOnlyWithTheCookieOfTheSessionSendingIt) {
  OtherProgram other;
  ApiStatus status{};
  // Sent only to open the test's own session, as CurrentApiSession() is null until a command has
  // started one.
  GetSampleRate(&status);
  uint64_t mine = CurrentApiSession()->QuerySession();
  // Three cookies that must fail: none at all, a valid one of another live session, and the right
  // one with its lowest bit flipped.
  for (uint64_t cookie : {uint64_t{0}, mine, other.Cookie() ^ 1}) {
    int32_t code = 0;
    EXPECT_EQ(other.Register(cookie, &code), 0u);
    EXPECT_EQ(code, static_cast<int32_t>(Code::kBadParameter)) << std::hex << cookie;
  }
  EXPECT_TRUE(engine->With([](SimMachine& m) { return m.Clients().All().empty(); })) << "nobody's clients";
  // Starts at -1 so that the 0 checked below must have come from the registration.
  int32_t code = -1;
  EXPECT_NE(other.Register(other.Cookie(), &code), 0u);
  EXPECT_EQ(code, 0);
}

TEST_F(SessionTest, AnotherProgramCannotActOnAClientItDidNotRegister) {
  NotifySink sink;
  ApiStatus status{};
  uint32_t mine = OpenApiClient(&status, 1, sink.Descriptor());
  ASSERT_NE(mine, 0u);
  PrimeClient(&status, mine);
  // The client is primed and started first, so that a StopAudio or DeprimeClient wrongly let
  // through would have something to change.
  StartAudio(&status, mine);
  ASSERT_EQ(status.code, 0);

  OtherProgram other;
  const int32_t unknown = static_cast<int32_t>(Code::kUnknownClient);
  EXPECT_EQ(other.Send(ApiOpcode::StopAudio, ApiArgBlock::StopAudio{0, mine}), unknown);
  EXPECT_EQ(other.Send(ApiOpcode::DeprimeClient, ApiArgBlock::DeprimeClient{0, mine}), unknown);
  EXPECT_EQ(other.Send(ApiOpcode::SetMixerClient, ApiArgBlock::SetMixerClient{0, mine, 1}), unknown);
  EXPECT_EQ(other.Send(ApiOpcode::DisableOutputChannels, ApiArgBlock::DisableOutputChannels{0, mine}), unknown);
  EXPECT_EQ(other.Send(ApiOpcode::SetFrameRateControl, ApiArgBlock::SetFrameRateControl{0, mine, 1}), unknown);
  EXPECT_EQ(other.Send(ApiOpcode::UnregisterClient, ApiArgBlock::UnregisterClient{0, mine}), unknown);
  // The refusals alone do not prove that nothing happened, so the client's state is read from the
  // machine: still started, not a mixer client, and no owner of the frame rate.
  engine->With([&](SimMachine& m) {
    Client* c = nullptr;
    ASSERT_TRUE(m.Clients().Lookup(mine, &c).ok()) << "still registered";
    EXPECT_TRUE(c->started);
    EXPECT_FALSE(c->mixer);
    EXPECT_EQ(m.Smpte().Rate().Owner(), 0u);
  });

  // Nor on a kernel driver's, nor a kernel driver on another's.
  KernelPort port(engine);
  // Takes whatever is delivered and reports success, since this test sends requests and looks at
  // no records.
  struct Recorder : RecordSink {
    bool Deliver(const BusRecord&) override { return true; }
  };
  uint8_t blocks[2][64] = {};
  uint32_t kernel[2] = {};
  for (int i = 0; i < 2; ++i) {
    // The block's address is what names a session to the port, so each of the two kernel sessions
    // needs a block of its own.
    uint64_t block = ApiAddress(blocks[i]);
    ASSERT_EQ(port.StartSession(block, kKernelSessionMark, std::make_unique<Recorder>()), 1u);
    uint8_t query[sizeof(DriverRecord)] = {};
    // The answer is written as a record at the address given, and the cookie is then copied out
    // from its offset in that record.
    port.Request(block, CtlQuerySession, 0, ApiAddress(query));
    uint64_t cookie = 0;
    std::memcpy(&cookie, query + kRecordCookieOffset, sizeof cookie);
    ApiStatus s{};
    ApiArgBlock::RegisterClient reg{ApiAddress(&s), 0, {}, cookie};
    kernel[i] = port.Request(block, CtlCallApi, static_cast<uint32_t>(ApiOpcode::RegisterClient), ApiAddress(&reg));
    ASSERT_NE(kernel[i], 0u) << s.code;
  }
  EXPECT_EQ(other.Send(ApiOpcode::PrimeClient, ApiArgBlock::PrimeClient{0, kernel[0]}), unknown);
  ApiStatus s{};
  // One argument block serves both sessions below: first the wrong one, blocks[1], then blocks[0],
  // which registered the client.
  ApiArgBlock::PrimeClient prime{ApiAddress(&s), kernel[0]};
  port.Request(ApiAddress(blocks[1]), CtlCallApi, static_cast<uint32_t>(ApiOpcode::PrimeClient), ApiAddress(&prime));
  EXPECT_EQ(s.code, unknown);
  port.Request(ApiAddress(blocks[0]), CtlCallApi, static_cast<uint32_t>(ApiOpcode::PrimeClient), ApiAddress(&prime));
  EXPECT_EQ(s.code, unknown) << "the status is written only on failure";
  // As the status still holds the earlier refusal, the primed flag is what shows that the second
  // request worked.
  EXPECT_TRUE(engine->With([&](SimMachine& m) {
    Client* c = nullptr;
    return m.Clients().Lookup(kernel[0], &c).ok() && c->primed;
  })) << "its own driver primes it";
}

TEST_F(SessionTest, AConnectionHoldsBoundedClientsAndTheyGoWithIt) {
  size_t registered = 0;
  int32_t last = 0;
  {
    OtherProgram other;
    // The loop ends at the first refusal. The 20000 is only a stop in case no refusal ever comes,
    // and the count check below would then fail.
    for (int i = 0; i < 20000 && last == 0; ++i) {
      if (other.Register(other.Cookie(), &last)) ++registered;
    }
    EXPECT_EQ(registered, kMaxClientsPerOwner);
    EXPECT_EQ(last, static_cast<int32_t>(Code::kNeedsMemory));
    // One given back makes room for one more.
    EXPECT_EQ(other.Send(ApiOpcode::UnregisterClient, ApiArgBlock::UnregisterClient{0, 0x101}), 0);
    // The registration that was just refused now succeeds, so the bound counts clients held at
    // present, not those ever registered.
    EXPECT_NE(other.Register(other.Cookie(), &last), 0u);
    EXPECT_EQ(last, 0);
  }
  EXPECT_TRUE(engine->With([](SimMachine& m) { return m.Clients().All().empty(); }))
      << "closing the handle takes every client of it";
  NotifySink sink;
  ApiStatus status{};
  // Opened after the full connection has closed, on the test's own session, whose count starts
  // from nothing.
  EXPECT_NE(OpenApiClient(&status, 1, sink.Descriptor()), 0u) << "the bound is per connection";
}

// The rings of one process are written together; a block that cannot be
// written costs only its own session its records.
TEST_F(SessionTest, ABlockThatCannotBeWrittenCostsNoOtherSessionItsRecords) {
  // The device is opened and driven by hand here because the test needs a session block in memory
  // whose protection it can change.
  HANDLE device = CreateFileA("\\\\.\\ZelqFWA64", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Rounded up to whole 4096-byte pages, because protection is set by the page. A block of 5000
  // bytes, for example, gives 9095 / 4096 = 2 pages, or 8192 bytes.
  size_t bytes = (sizeof(SessionBlock) + 4095) / 4096 * 4096;
  // An anonymous mapping begins on a page boundary and is filled with zeros, so writeIndex starts
  // at 0, which the last check relies on.
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* block = static_cast<SessionBlock*>(mapped);
  block->event = ApiAddress(event);
  // Sends one request for this block through the device and tells whether the call itself
  // succeeded. The engine's own answer goes to out, which is why started and id are checked
  // separately.
  auto request = [&](uint32_t code, uint32_t value, uint64_t argument, void* out, DWORD outSize) {
    DriverRequest in{};
    in.block = ApiAddress(block);
    in.value = value;
    in.argument = argument;
    DWORD returned = 0;
    return DeviceIoControl(device, code, &in, sizeof in, out, outSize, &returned, nullptr) != FALSE;
  };
  uint32_t started = 0;
  ASSERT_TRUE(request(CtlStartSession, 0, kUserSessionMark, &started, sizeof started));
  ASSERT_EQ(started, 1u);
  uint8_t query[sizeof(DriverRecord)] = {};
  // The record arrives through the address in the argument, not through the output buffer, which
  // is left null.
  ASSERT_TRUE(request(CtlQuerySession, 0, ApiAddress(query), nullptr, 0));
  // Its client comes first, so that its ring comes first in the transfer.
  ApiStatus status{};
  ApiArgBlock::RegisterClient reg{ApiAddress(&status), 1, {}, 0};
  std::memcpy(&reg.cookie, query + kRecordCookieOffset, sizeof reg.cookie);
  uint32_t id = 0;
  ASSERT_TRUE(request(CtlCallApi, static_cast<uint32_t>(ApiOpcode::RegisterClient), ApiAddress(&reg), &id, sizeof id));
  ASSERT_NE(id, 0u) << status.code;
  // Done only once the event is stored and the client is registered. From here on a write to this
  // ring cannot succeed, while the session itself stays open.
  ASSERT_EQ(mprotect(mapped, bytes, PROT_READ), 0);

  NotifySink sink;
  ASSERT_NE(OpenApiClient(&status, 1, sink.Descriptor()), 0u);
  engine->With([](SimMachine& m) { m.FootPedal().SetEnabled(true); });
  // Odd rounds press and even ones release. Each record is awaited before the next edge is made,
  // so the failing ring is met anew while the other session keeps receiving.
  for (size_t told = 1; told <= 4; ++told) {
    engine->With([&](SimMachine& m) { told % 2 ? m.PressPedal() : m.ReleasePedal(); });
    ASSERT_TRUE(sink.AwaitCount(told));
  }
  EXPECT_EQ(block->writeIndex, 0u) << "nothing reached the read-only block";

  // The handle closes before the memory goes, so that the session has ended by the time its block
  // is unmapped.
  CloseHandle(device);
  CloseHandle(event);
  munmap(mapped, bytes);
}

// Records reach the sessions after the change, on another thread: none is
// lost or overtaken, however commands of other threads interleave.
TEST_F(SessionTest, ManyRecordsArriveAllAndInOrderWhileOthersSendCommands) {
  NotifySink sink;
  ApiStatus status{};
  ASSERT_NE(OpenApiClient(&status, 2, sink.Descriptor()), 0u);
  SetPedalEnabled(&status, 1);
  // Only the press gets a key, so a release arrives as zeros. Neighbouring records therefore
  // differ, and a swapped or missing one shows in the comparison below.
  SetPedalKey(&status, 0, 0x3F0001, 0x7405);
  ASSERT_EQ(status.code, 0);
  std::atomic<bool> done{false};
  // A second session sends commands without pause on its own thread, so that they fall between the
  // edges and the delivery of their records.
  std::thread busy([&] {
    OtherProgram other;
    while (!done.load()) other.Send(ApiOpcode::GetSampleRate, ApiArgBlock::GetSampleRate{});
  });
  constexpr int kEdges = 400;
  // Each edge is a separate visit to the machine, which leaves room for the other thread's
  // commands in between. Even numbers press, odd ones release.
  for (int i = 0; i < kEdges; ++i) engine->With([&](SimMachine& m) { i % 2 ? m.ReleasePedal() : m.PressPedal(); });
  // Kept rather than asserted at once: a failed assertion would leave the test with the thread
  // still joinable, and destroying it then ends the whole process. It is checked after the join.
  bool all = sink.AwaitCount(kEdges);
  done = true;
  busy.join();
  ASSERT_TRUE(all);
  auto got = sink.Received();
  // The wait is content with more than kEdges, so the exact count is checked here to catch a
  // record delivered twice.
  ASSERT_EQ(got.size(), static_cast<size_t>(kEdges));
  for (int i = 0; i < kEdges; ++i) {
    NotifySink::Words want =
        i % 2 ? NotifySink::Words{NotifyPedalKey, 0, 0} : NotifySink::Words{NotifyPedalKey, 0x3F0001, 0x7405};
    ASSERT_EQ(got[static_cast<size_t>(i)], want) << "record " << i;
  }
}

}  // namespace
}  // namespace zelqbus::testing
