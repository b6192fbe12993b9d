// Starting, refusing and failing sessions, the control-code forms and the
// client sign-in, against the fake bus driver.
#include <cstring>

#include "session_fixture.h"
#include "win32/errors.h"
#include "zelq_test.h"

namespace {

// Runs device commands and client sign-ins through the session layer with a scripted fake driver
// below it, or with none installed. A test usually sets the fake's answers, issues a command, then
// checks the status it left, the session and workers that remain and the requests the fake
// recorded. The first command that needs a session starts it, so the answers must be in place
// before that command. Status records are often filled with a driver file name beforehand, so that
// an empty name afterwards proves the client cleared it.
ApiStatus StaleStatus() {
  ApiStatus status{};
  std::strcpy(status.driverFile, "stale.cpp");
  return status;
}

// Keeps the code exactly as it was sent, in order of arrival. The separate number field is what
// the tests compare with names such as CtlCallApi, so it cannot tell the composed form from the
// bare one.
std::vector<uint32_t> Codes(const FakeBusDriver& fake) {
  std::vector<uint32_t> codes;
  for (const auto& r : fake.Requests()) codes.push_back(r.code);
  return codes;
}

using DriverSession = SessionTest;

TEST_F(DriverSession, WithoutTheDriverCommandsFailWith15AndTheNextOneTriesAgain) {
  ApiStatus status = StaleStatus();
  EXPECT_EQ(GetDeviceModel(&status, 5), 0u);
  EXPECT_EQ(status.code, kStatusNoDevice);
  EXPECT_EQ(DriverFileOf(status), "");
  EXPECT_EQ(CurrentApiSession(), nullptr);
  EXPECT_EQ(ClientModeApiSession::LiveWorkers(), 0);

  FakeBusDriver& fake = Install();
  fake.SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) { return c.opcode == 4 ? 6u : 0u; });
  ApiStatus second{};
  EXPECT_EQ(GetDeviceModel(&second, 5), 6u);
  EXPECT_EQ(second.code, 0);
  // Opcode 0 is the handshake and 4 the model query. The failed attempt left no lasting refusal
  // behind: the second command starts a session of its own and hands back the handler's 6.
  EXPECT_EQ(fake.Opcodes(), (std::vector<uint32_t>{0, 4}));
}

TEST_F(DriverSession, RefusedHandshakeIsTheStatusAndIsAskedAgainByTheNextCommand) {
  FakeBusDriver& fake = Install();
  fake.SetHandshakeAnswer(kStatusDriverTooOld);
  // Two rounds show that a refusal is not remembered: each command opens the driver, asks the
  // handshake, gets the refusal and closes again, which gives two opens, two closes and two
  // opcodes 0.
  for (int i = 0; i < 2; ++i) {
    ApiStatus status = StaleStatus();
    EXPECT_EQ(GetDeviceModel(&status, 5), 0u);
    EXPECT_EQ(status.code, kStatusDriverTooOld);
    EXPECT_EQ(DriverFileOf(status), "");
    EXPECT_EQ(CurrentApiSession(), nullptr);
  }
  EXPECT_EQ(ClientModeApiSession::LiveWorkers(), 0);
  EXPECT_EQ(fake.Opens(), 2);
  EXPECT_EQ(fake.Closes(), 2);
  EXPECT_EQ(fake.Opcodes(), (std::vector<uint32_t>{0, 0}));
  for (const auto& r : fake.Requests()) {
    if (r.number == CtlCallApi) {
      EXPECT_EQ(r.argument, kApiVersion);
    }
  }

  fake.SetHandshakeAnswer(0);
  ApiStatus status{};
  GetDeviceModel(&status, 5);
  EXPECT_EQ(status.code, 0);
  // The third handshake is accepted, and only then does opcode 4 follow; the two refused rounds
  // never sent their model query.
  EXPECT_EQ(fake.Opcodes(), (std::vector<uint32_t>{0, 0, 0, 4}));
}

TEST_F(DriverSession, StartRefusedLeavesNoSessionAndNoWorker) {
  FakeBusDriver& fake = Install();
  fake.SetStartAnswer(0);
  ApiStatus status = StaleStatus();
  EXPECT_EQ(GetSampleRate(&status), 0u);
  EXPECT_EQ(status.code, kStatusNoDevice);
  EXPECT_EQ(DriverFileOf(status), "");
  EXPECT_EQ(CurrentApiSession(), nullptr);
  EXPECT_EQ(ClientModeApiSession::LiveWorkers(), 0);
  EXPECT_TRUE(fake.Opcodes().empty());

  // A session that does not run asks the driver nothing more.
  fake.ClearRequests();
  // Creates the session directly, without a command around it, to show that even a caller holding
  // a stopped session gets 0 from QuerySession. The requests were cleared just before, so the loop
  // below sees this session's traffic alone.
  auto session = Audio_ClientModeApiSession::Create();
  EXPECT_TRUE(session->IsNotRunning());
  EXPECT_EQ(session->QuerySession(), 0u);
  session.reset();
  for (const auto& r : fake.Requests()) EXPECT_NE(r.number, static_cast<uint32_t>(CtlQuerySession));
}

TEST_F(DriverSession, SignInSendsComposedCodesAndTheSessionCookie) {
  FakeBusDriver& fake = Install();
  fake.SetCookie(0x0123456789ABCDEFull);
  fake.SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) { return c.opcode == 6 ? 42u : 0u; });
  NotifySink sink;
  ApiStatus status{};
  EXPECT_EQ(OpenApiClient(&status, 1, sink.Descriptor()), 42u);
  EXPECT_EQ(status.code, 0);

  // Each code is 0x220000 + ((0x800 + number) << 2) + 3, so number 1 gives 0x222007 and number 3
  // gives 0x22200F. The order is the probe (6), the start (1), the handshake call (3), number 7,
  // and then the sign-in call (3), whose arguments are checked below as requests[4].
  EXPECT_EQ(Codes(fake), (std::vector<uint32_t>{0x22201B, 0x222007, 0x22200F, 0x22201F, 0x22200F}));
  auto requests = fake.Requests();
  EXPECT_EQ(requests[1].argument, kUserSessionMark);
  EXPECT_EQ(requests[1].block, ApiAddress(CurrentApiSession()->Block()));
  ApiArgBlock::RegisterClient sent;
  ASSERT_EQ(requests[4].args.size(), sizeof sent);
  std::memcpy(&sent, requests[4].args.data(), sizeof sent);
  // Copies: the block's fields are packed.
  uint64_t statusAddress = sent.status, cookie = sent.cookie;
  uint32_t mode = sent.mode;
  EXPECT_EQ(statusAddress, ApiAddress(&status));
  EXPECT_EQ(mode, 1u);
  CallbackDescriptor expected = sink.Descriptor();
  // The descriptor is compared as raw bytes from offset 12 of the packed block, so a change to the
  // block's packing or field order fails here.
  EXPECT_EQ(std::memcmp(&requests[4].args[12], &expected, sizeof expected), 0);
  EXPECT_EQ(cookie, 0x0123456789ABCDEFull);
}

// The probe itself still goes out composed, since its answer decides the form of the later codes.
// After an answer of 0 the same sequence reads 1, 3, 7, 3, and the worker's acknowledgement adds
// the 4.
TEST_F(DriverSession, ProbeAnsweringZeroSendsBareRequestNumbers) {
  FakeBusDriver& fake = Install();
  fake.SetProbeAnswer(0);
  NotifySink sink;
  ApiStatus status{};
  OpenApiClient(&status, 1, sink.Descriptor());
  DriverRecord& record = PostApc(sink, NotifyChanged20, 1);
  // The acknowledgement comes from the worker thread, so the recorded requests may be read only
  // after its pass.
  AwaitWorkerPass();
  EXPECT_EQ(Codes(fake), (std::vector<uint32_t>{0x22201B, 1, 3, 7, 3, 4}));
  EXPECT_EQ(fake.Acks(), (std::vector<uint64_t>{ApiAddress(&record)}));
}

TEST_F(DriverSession, DriverErrorsKeepTheDriversFileAndLostRequestsAreNoSuccess) {
  FakeBusDriver& fake = Install();
  fake.SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) {
    FakeBusDriver::WriteStatus(caller, c.StatusAddress(), 11, "zelqmixer.cpp");
    return 9u;
  });
  ApiStatus status{};
  EXPECT_EQ(GetMixInputCount(&status, 7), 9u);
  EXPECT_EQ(status.code, 11);
  EXPECT_EQ(DriverFileOf(status), "zelqmixer.cpp");

  // The driver went away under a running session.
  fake.RefuseRequests(ERROR_DEVICE_NOT_CONNECTED);
  // A stale file name matters here: the driver can no longer write the record, so both the 15 and
  // the empty name must come from the client.
  ApiStatus lost = StaleStatus();
  EXPECT_EQ(GetMixInputCount(&lost, 7), 0u);
  EXPECT_EQ(lost.code, kStatusNoDevice);
  EXPECT_EQ(DriverFileOf(lost), "");
}

TEST_F(DriverSession, StartAnsweredAfterTheConstructorGaveUpEndsCleanly) {
  FakeBusDriver& fake = Install();
  // A driver that answers the start only once the session stopped waiting
  // for it: the stop signals the session's record event.
  fake.SetStartHook([&fake] {
    // The hook runs inside the start request, when the test has no session pointer yet, so it
    // finds the stop event through the block address that the request carried. The wait is
    // bounded, so a session that never signals fails the test instead of hanging it.
    const auto* block = reinterpret_cast<const SessionBlock*>(static_cast<uintptr_t>(fake.SessionBlockAddress()));
    HANDLE stopping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(block->event));
    EXPECT_EQ(WaitForSingleObject(stopping, zelq::testing::kHangGuardMs), WAIT_OBJECT_0)
        << "the session's stop after it gave up waiting for the start";
  });
  ApiStatus status{};
  EXPECT_EQ(GetSampleRate(&status), 0u);
  EXPECT_EQ(status.code, kStatusNoDevice);
  EXPECT_EQ(CurrentApiSession(), nullptr);
  EXPECT_EQ(ClientModeApiSession::LiveWorkers(), 0);
  EXPECT_FALSE(fake.SessionOpen());
  EXPECT_TRUE(fake.Opcodes().empty());
}

}  // namespace
