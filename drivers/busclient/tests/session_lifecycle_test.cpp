/*
 * Runs client commands against a simulated bus and checks when a session opens, is refused, is
 * dropped and opens again. A test changes the bus or the machine behind it, sends an ordinary
 * command such as GetOutputCount, and then compares the caller's status, the pool blocks still
 * allocated and the opcodes the simulated machine logged. No test opens a session itself: the
 * first command that needs one does so, starting with a handshake, logged as opcode 0. The later
 * tests follow registrations, period callbacks and channel names through such a session.
 */
#include <cstring>
#include <functional>
#include <vector>

#include "RecordDispatch.h"
#include "bus_fixture.h"

namespace busclient::testing {
namespace {

// One row of the table: what is broken before the first command, and what that command must leave
// behind.
struct LifecycleCase {
  const char* name;
  std::function<void(BusClientTest&)> arrange;
  bool answered;     // the command reached the bus driver
  int32_t code;      // the caller's status afterwards
  bool fileCleared;  // the client wrote the code itself
  bool sessionKept;
};

class Lifecycle : public BusClientTest {};

TEST_F(Lifecycle, FirstCommandOutcomeByBusState) {
  const LifecycleCase cases[] = {
      {"bus present", [](BusClientTest&) {}, true, 0, false, true},
      {"entry after pending", [](BusClientTest& t) { t.bus->SetEntryAnswer(zelqbus::EntryAnswer::Pending); }, true, 0,
       false, true},
      {"no bus driver", [](BusClientTest& t) { t.bus.reset(); }, false, kStatusNoDevice, true, false},
      {"entry request fails", [](BusClientTest& t) { t.bus->SetEntryAnswer(zelqbus::EntryAnswer::Fail); }, false,
       kStatusNoDevice, true, false},
      {"entry is zero", [](BusClientTest& t) { t.bus->SetEntryAnswer(zelqbus::EntryAnswer::Zero); }, false,
       kStatusNoDevice, true, false},
      {"session refused",
       [](BusClientTest& t) { t.engine->With([](zelqbus::SimMachine& m) { m.Faults().refuseSession = true; }); }, false,
       kStatusNoDevice, true, false},
      {"pool exhausted", [](BusClientTest&) { zelq::nt::FailPoolAllocations(kBusClientPoolTag, 1); }, false,
       kStatusNoDevice, true, false},
      {"block allocation fails", [](BusClientTest&) { zelq::nt::FailPoolAllocations(kBusClientPoolTag, 2); }, false,
       kStatusNoDevice, true, false},
      {"version refused",
       [](BusClientTest& t) {
         t.engine->With([](zelqbus::SimMachine& m) { m.Faults().handshakeAnswer = kStatusDriverTooOld; });
       },
       false, kStatusDriverTooOld, true, false},
      {"offline", [](BusClientTest&) { SetBusOffline(TRUE); }, false, 7, false, false},
  };
  for (const LifecycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest sets the fixture up once for the whole test, so each row replaces it. The first
    // TearDown undoes gtest's own SetUp, and gtest's TearDown undoes the last row's.
    TearDown();
    SetUp();
    c.arrange(*this);
    // Rows that fail start from 7, which tells a written status from an untouched one: "no bus
    // driver" must turn 7 into kStatusNoDevice, while "offline" must still show 7.
    ApiStatus status = Preset(c.answered ? 0 : 7);
    ULONG count = GetOutputCount(&status);
    EXPECT_EQ(count != 0, c.answered);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.driverFile[0] == 0, c.fileCleared);
    // A kept session is the object and its block; a dropped one leaves nothing.
    EXPECT_EQ(zelq::nt::PoolBlocks(kBusClientPoolTag), c.sessionKept ? 2u : 0u);
  }
}

TEST_F(Lifecycle, RecoversOnceTheBusDriverIsThere) {
  bus.reset();
  ApiStatus status{};
  EXPECT_EQ(GetOutputCount(&status), 0u);
  EXPECT_EQ(status.code, kStatusNoDevice);
  // The new bus driver is loaded over the same engine, so the log read below spans both attempts.
  bus = zelqbus::KernelBus::Load(engine);
  status = {};
  EXPECT_GT(GetOutputCount(&status), 0u);
  EXPECT_EQ(status.code, 0);
  // The failed attempt logged nothing: the list holds the second command's handshake, then 60 for
  // the output count.
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{0, 60}));
}

TEST_F(Lifecycle, RefusedVersionIsAskedAgainByTheNextCommand) {
  engine->With([](zelqbus::SimMachine& m) { m.Faults().handshakeAnswer = kStatusDriverIncompatible; });
  ApiStatus status{};
  EXPECT_EQ(GetInputCount(&status), 0u);
  EXPECT_EQ(status.code, kStatusDriverIncompatible);
  engine->With([](zelqbus::SimMachine& m) { m.Faults().handshakeAnswer = 0; });
  status = {};
  // This command opens the session and the next one reuses it, hence a single second 0 in the list
  // below, ahead of 54 and 60.
  EXPECT_GT(GetInputCount(&status), 0u);
  EXPECT_GT(GetOutputCount(&status), 0u);
  // One handshake per session: the refused one, then one for both commands.
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{0, 0, 54, 60}));
}

TEST_F(Lifecycle, OfflineSendsNothingUntilOnline) {
  ApiStatus status{};
  ASSERT_GT(GetInputCount(&status), 0u);
  DestroySession();
  SetBusOffline(TRUE);
  // Counted after the session is destroyed, so that anything logged up to then is not taken for
  // offline traffic.
  size_t before = Opcodes().size();
  status = Preset(7);
  EXPECT_EQ(GetInputCount(&status), 0u);
  EXPECT_EQ(RegisterKernelClient(&status, 0, nullptr), 0u);
  EXPECT_EQ(status.code, 7);
  // The name Preset put there must survive: offline, a command leaves the whole status alone, not
  // just the code.
  EXPECT_STREQ(status.driverFile, "earlier.c");
  EXPECT_EQ(Opcodes().size(), before);
  SetBusOffline(FALSE);
  status = {};
  EXPECT_GT(GetInputCount(&status), 0u);
}

TEST_F(Lifecycle, SessionOpenedJustBeforeOfflineDoesNotOutliveIt) {
  ApiStatus status{};
  DestroySession();
  ASSERT_GT(GetInputCount(&status), 0u);  // a command between destruction and offline
  SetBusOffline(TRUE);
  // Nothing destroys the session between the command and this check, so going offline must itself
  // have freed it.
  EXPECT_EQ(zelq::nt::PoolBlocks(kBusClientPoolTag), 0u);
  EXPECT_EQ(Count(0), 1u);
}

uint32_t IgnoreNotify(void*, uint32_t, uint32_t, uint32_t) { return 0; }

TEST_F(Lifecycle, RegistrationCarriesTheCurrentSessionsCookie) {
  CallbackDescriptor notify{CallbackAddress(&IgnoreNotify), 0, 0};
  ApiStatus status{};
  ULONG first = RegisterKernelClient(&status, 0, &notify);
  ASSERT_NE(first, 0u);
  DestroySession();
  ULONG second = RegisterKernelClient(&status, 0, &notify);
  ASSERT_NE(second, 0u);
  engine->With([&](zelqbus::SimMachine& m) {
    auto& clients = m.Clients().All();
    // The first client went with its session; the second is in the new one.
    EXPECT_EQ(clients.count(first), 0u);
    // A failed ASSERT leaves the lambda only, which is enough to keep at() below from throwing;
    // the log check after it still runs.
    ASSERT_EQ(clients.count(second), 1u);
    const zelqbus::Client& c = clients.at(second);
    EXPECT_EQ(c.mode, 0u);
    EXPECT_NE(c.cookie, 0u);
    EXPECT_NE(m.Clients().FindSession(c.cookie), nullptr);
  });
  // Read from the start of the log, so the registrations of both sessions are in it.
  auto log = engine->With([](zelqbus::SimMachine& m) { return m.Log().Since(0); });
  std::vector<uint64_t> cookies;
  for (const auto& e : log)
    if (e.opcode == 6) cookies.push_back(e.fields.at(2));
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_NE(cookies[0], cookies[1]);
}

struct PeriodSeen {
  KIRQL level;
  uint64_t value;
  bool dataZero;
  bool areas;
};
// Global because the period callback is registered with a zero context and has no other way to
// reach the test. It outlives a test, so the user clears it first.
std::vector<PeriodSeen> periodsSeen;

uint32_t SeePeriod(void*, const uint8_t* data, uint64_t value, uint64_t inputs, uint64_t outputs) {
  const uint8_t zero[32] = {};
  periodsSeen.push_back(
      {KeGetCurrentIrql(), value, std::memcmp(data, zero, sizeof zero) == 0, inputs != 0 && outputs != 0});
  return 0;
}

// The bus keeps one period record per session and writes only the callback
// and the period's words into it: every period reads as a fresh record, with
// notify records to the same session between them.
TEST_F(Lifecycle, EveryPeriodReadsAsAFreshRecordAtDispatchLevel) {
  runner = std::make_unique<zelqbus::PeriodRunner>(engine);
  periodsSeen.clear();
  CallbackDescriptor notify{CallbackAddress(&IgnoreNotify), 0, 0};
  CallbackDescriptor period{CallbackAddress(&SeePeriod), 0, 0};
  ApiStatus status{};
  ULONG client = RegisterKernelClient(&status, 0, &notify);
  ASSERT_NE(client, 0u);
  SetPeriodCallback(&status, client, &period);
  PrimeClient(&status, client);
  StartAudio(&status, client);
  ASSERT_EQ(status.code, 0);
  std::vector<uint64_t> frames;
  for (int i = 0; i < 3; ++i) {
    // Taken before the period runs: the callback is expected to get the frame count from the
    // period's start.
    frames.push_back(runner->Frame());
    runner->RunPeriod();
    // Sends a notify record through the same session, which would show up in the next period's
    // data if the two shared leftovers.
    engine->With([](zelqbus::SimMachine& m) { m.Clients().Notify(zelqbus::kNotifySetupChanged, 1, 2); });
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  }
  // Must hold before the loop, which indexes frames by the callback's count.
  ASSERT_EQ(periodsSeen.size(), 3u);
  for (size_t i = 0; i < periodsSeen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(periodsSeen[i].level, DISPATCH_LEVEL);
    EXPECT_EQ(periodsSeen[i].value, frames[i]);
    EXPECT_TRUE(periodsSeen[i].dataZero);
    EXPECT_TRUE(periodsSeen[i].areas);
  }
  StopAudio(&status, client);
  UnregisterClient(&status, client);
  runner.reset();
}

TEST_F(Lifecycle, ChannelNamesAreTerminatedAndCutByTheCapacity) {
  ApiStatus status{};
  ULONG id = GetInputId(&status, 0);
  ChannelName name;
  // A non-zero fill, so that a zero found after the text must have been written by GetInputName.
  std::memset(name, 0x55, sizeof name);
  GetInputName(&status, id, name);
  EXPECT_EQ(status.code, 0);
  std::u16string text(name);
  EXPECT_FALSE(text.empty());
  // 63 bytes hold 31 whole 16-bit units, and one of them is the terminator: 30 characters remain.
  EXPECT_LE(text.size(), 30u) << "63 bytes hold 30 characters and the terminator";
  for (size_t i = text.size(); i < kChannelNameLength; ++i) EXPECT_EQ(name[i], 0) << i;
}

}  // namespace
}  // namespace busclient::testing
