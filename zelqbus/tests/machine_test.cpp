// Who is told what: plug and unplug, offline, pedal edges with their keys,
// changes made by one session told to the others; and what a session leaves
// behind when it goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "record_sink_fake.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

// Keeps arrivals (true) and removals (false) in one list, so their order can be compared as well
// as their number.
class ObserverFake : public MachineObserver {
 public:
  void InterfaceArrived(uint64_t d) override { events.push_back({true, d}); }
  void InterfaceRemoved(uint64_t d) override { events.push_back({false, d}); }
  std::vector<std::pair<bool, uint64_t>> events;
};

// Two programs are connected before every test, each with one client and its own sink. A test
// makes a change on the machine and reads from the sinks who was told; the cookies console and
// setup name the session that makes a change.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine = SimMachine::Create(SimConfig::Default(), &error);
    ASSERT_TRUE(machine) << error;
    machine->SetObserver(&observer);
    console = Open(&consoleSink, "Tavelorn", 1);
    setup = Open(&setupSink, "Quimbrel", 3);
  }

  // Opens a session and registers one client in it, returning the session's cookie. The callback
  // words are built from the mode, so mode 1 gives 0x1001 and 0x2001 and a record can be traced to
  // its client.
  uint64_t Open(testing::RecordSinkFake* sink, const char* name, uint32_t mode) {
    uint64_t cookie = machine->Clients().OpenSession(sink, name);
    uint32_t id = 0;
    EXPECT_TRUE(machine->Clients().Register(mode, {0x1000 + mode, 0x2000 + mode, 0}, cookie, &id).ok());
    return cookie;
  }

  std::unique_ptr<SimMachine> machine;
  ObserverFake observer;
  testing::RecordSinkFake consoleSink, setupSink;
  uint64_t console = 0, setup = 0;
};

TEST_F(MachineTest, UnplugAndPlugTellEveryClientAndTheSystem) {
  uint64_t q40 = machine->Devices().At(1)->Id();
  ASSERT_TRUE(machine->Unplug(q40).ok());
  // Both flags arrive together in a single record, not as two records.
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifyOffline | kNotifyDevicesChanged});
  EXPECT_EQ(setupSink.NotifyFlags(), std::vector<uint32_t>{kNotifyOffline | kNotifyDevicesChanged});
  EXPECT_EQ(consoleSink.records[0].callback, (CallbackRef{0x1001, 0x2001, 0}));
  EXPECT_EQ(consoleSink.records[0].words[1], 0u) << "second word 0: the pedal service closes";
  SimDevice* d;
  // An unplugged interface can still be looked up by id, but ReachableDevice refuses it. Code that
  // needs the hardware present has to ask the second way.
  EXPECT_EQ(machine->ReachableDevice(q40, &d).code, static_cast<int32_t>(Code::kNoDevice));
  EXPECT_TRUE(machine->Device(q40, &d).ok()) << "still known to the driver";

  // Unplugging again succeeds but must send nothing, or clients would handle one removal twice.
  ASSERT_TRUE(machine->Unplug(q40).ok());
  EXPECT_EQ(consoleSink.records.size(), 1u) << "already gone: no news";
  ASSERT_TRUE(machine->Plug(q40).ok());
  EXPECT_EQ(consoleSink.NotifyFlags().back(), kNotifyDevicesChanged);
  // The system hears of the two real changes only; the repeated unplug adds no event.
  EXPECT_EQ(observer.events, (std::vector<std::pair<bool, uint64_t>>{{false, q40}, {true, q40}}));
  EXPECT_EQ(machine->Unplug(0x999).code, static_cast<int32_t>(Code::kNoDevice));
}

TEST_F(MachineTest, GoingOfflineAndBack) {
  uint64_t q20 = machine->Devices().At(0)->Id();
  machine->SetReady(q20, false);
  // Not ready is less than unplugged: the offline flag comes without the devices-changed flag.
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifyOffline});
  machine->SetReady(q20, true);
  EXPECT_EQ(consoleSink.NotifyFlags().back(), kNotifyDevicesChanged);
}

TEST_F(MachineTest, AnInterfaceAddedLaterArrives) {
  DeviceConfig q70;
  q70.model = 7;
  std::string error;
  ASSERT_TRUE(machine->AddInterface(q70, &error)) << error;
  EXPECT_EQ(machine->Devices().Count(), 3u);
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifyDevicesChanged});
  ASSERT_EQ(observer.events.size(), 1u);
  // The new interface takes the next slot, 2, after the two of the default configuration.
  EXPECT_EQ(machine->Devices().At(2)->Slot(), 2u);
}

TEST_F(MachineTest, PedalEdgesCarryTheKeysStoredForThem) {
  Pedal& pedal = machine->FootPedal();
  pedal.SetKey(kPedalPressed, {0x3F0001, 0x7405});
  pedal.SetKey(kPedalReleased, {0x1E0001, 0x4101});
  machine->PressPedal();
  EXPECT_TRUE(consoleSink.records.empty()) << "disabled pedal sends nothing";
  // Lets the pedal up before it is enabled. Left down, the next press would be no edge and would
  // send nothing.
  machine->ReleasePedal();

  pedal.SetEnabled(true);
  machine->PressPedal();
  machine->PressPedal();  // already down
  machine->ReleasePedal();
  ASSERT_EQ(setupSink.records.size(), 2u);
  // A pedal record carries the flag in its first word and the two words stored for that edge in
  // the others.
  EXPECT_EQ(setupSink.records[0].words, (std::array<uint32_t, 3>{kNotifyPedalKey, 0x3F0001, 0x7405}));
  EXPECT_EQ(setupSink.records[1].words, (std::array<uint32_t, 3>{kNotifyPedalKey, 0x1E0001, 0x4101}));
  EXPECT_EQ(consoleSink.records.size(), 2u);
  PedalKey k;
  // Keys exist for the two edges only, so index 2 is refused.
  EXPECT_EQ(pedal.SetKey(2, k).code, static_cast<int32_t>(Code::kBadParameter));
}

TEST_F(MachineTest, AChangeIsToldToTheOtherSessionsOnly) {
  // The last argument is the session making the change, which is left out when the others are
  // told. The token argument may be 0 here because nobody holds the token.
  ASSERT_TRUE(machine->SetSampleRate(44100, 0, setup).ok());
  EXPECT_TRUE(setupSink.records.empty());
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifySetupChanged});
  EXPECT_EQ(machine->Clock().Rate(), 44100u);
  // Setting the rate already in use succeeds, but counts as no change and reaches nobody.
  ASSERT_TRUE(machine->SetSampleRate(44100, 0, setup).ok());
  EXPECT_EQ(consoleSink.records.size(), 1u) << "no change, no news";
  EXPECT_EQ(machine->SetSampleRate(22050, 0, setup).code, static_cast<int32_t>(Code::kBadSampleRate));
  EXPECT_EQ(machine->SetClockSource(1, setup).code, static_cast<int32_t>(Code::kBadParameter));
}

TEST_F(MachineTest, RateAndBufferSizeWaitForAudioToStop) {
  uint32_t kernel;
  // Cookie 0 registers a client that belongs to no session.
  ASSERT_TRUE(machine->Clients().Register(0, {}, 0, &kernel).ok());
  Client* c;
  machine->Clients().Lookup(kernel, &c);
  // Lookup hands out the registered client itself, so setting the flag here is what makes the
  // machine see running audio.
  c->started = true;
  EXPECT_EQ(machine->CheckSampleRate(96000).code, static_cast<int32_t>(Code::kBusyWithAudio));
  // The busy check applies to a real change only; the current rate passes even while a client is
  // started.
  EXPECT_TRUE(machine->CheckSampleRate(48000).ok()) << "the rate it runs at";
  EXPECT_EQ(machine->SetSampleRate(96000, 0, 0).code, static_cast<int32_t>(Code::kBusyWithAudio));
  EXPECT_EQ(machine->SetBufferSize(8, 0, 0).code, static_cast<int32_t>(Code::kBusyWithAudio));
  c->started = false;
  EXPECT_TRUE(machine->SetBufferSize(8, 0, 0).ok());
  EXPECT_EQ(machine->Rates().BufferSize(), 8u);
}

TEST_F(MachineTest, TheTokenGuardsTheSetupAndGoesWithItsSession) {
  ConfigToken& token = machine->Token();
  uint32_t t = 0, again = 0, other = 0;
  ASSERT_TRUE(token.Acquire(setup, &t).ok());
  EXPECT_NE(t, 0u);
  // Asking again from the holding session gives back the same token, so a repeated request cannot
  // lock a program out of its own setup.
  ASSERT_TRUE(token.Acquire(setup, &again).ok());
  EXPECT_EQ(again, t);
  EXPECT_EQ(token.Acquire(console, &other).code, static_cast<int32_t>(Code::kInUse));
  // While the token is held, a change that brings another nonzero value is refused.
  EXPECT_EQ(machine->SetSampleRate(96000, t + 1, console).code, static_cast<int32_t>(Code::kInUse));
  EXPECT_TRUE(machine->SetSampleRate(96000, t, setup).ok());
  EXPECT_TRUE(machine->SetSampleRate(88200, 0, 0).ok()) << "the kernel drivers send 0";

  // Closing the session has to free the token, since nobody else could release it and the setup
  // would stay locked.
  machine->CloseSession(setup);
  EXPECT_FALSE(token.Held());
  EXPECT_TRUE(token.Acquire(console, &other).ok());
  // Release takes the token's value and refuses a wrong one, leaving the token held for the
  // correct release that follows.
  EXPECT_EQ(token.Release(other + 1).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_TRUE(token.Release(other).ok());
}

TEST_F(MachineTest, AClosedSessionTakesItsClientsAlong) {
  ClientRegistry& clients = machine->Clients();
  size_t before = clients.All().size();
  machine->CloseSession(console);
  EXPECT_EQ(clients.All().size(), before - 1);
  // The pedal is still disabled, so this press is silent but leaves it down. Once enabled, the
  // release and the next press are two edges, which gives the two records expected in the setup
  // sink.
  machine->PressPedal();
  machine->FootPedal().SetEnabled(true);
  machine->ReleasePedal();
  machine->PressPedal();
  EXPECT_TRUE(consoleSink.records.empty());
  EXPECT_EQ(setupSink.records.size(), 2u);

  uint32_t id;
  // A closed session's cookie is no longer accepted for new clients.
  EXPECT_EQ(clients.Register(1, {}, console, &id).code, static_cast<int32_t>(Code::kBadParameter)) << "stale cookie";
  EXPECT_EQ(clients.Register(4, {}, setup, &id).code, static_cast<int32_t>(Code::kBadParameter)) << "no such mode";
  EXPECT_EQ(machine->UnregisterClient(0xDEAD).code, static_cast<int32_t>(Code::kUnknownClient));
}

// The clients a period walks are kept between changes: after each change
// they are what the client map and the sessions say, and a client's flags
// changed through Lookup show at once.
TEST_F(MachineTest, TheClientsWithSinksFollowEveryRegistrationAndSession) {
  ClientRegistry& clients = machine->Clients();
  // Builds the expected list afresh from the client map and the sessions, then compares it with
  // the kept one. Order counts as well as content, because both are vectors. A client with cookie
  // 0 has no session and so must not appear.
  auto matches = [&] {
    std::vector<std::pair<uint32_t, RecordSink*>> expected, kept;
    for (const auto& [id, c] : clients.All())
      if (const Session* s = c.cookie ? clients.FindSession(c.cookie) : nullptr) expected.push_back({id, s->sink});
    for (const ClientWithSink& c : clients.WithSinks()) kept.push_back({c.client->id, c.sink});
    return kept == expected;
  };
  testing::RecordSinkFake kernelSink;
  uint64_t kernel = 0;
  uint32_t first = 0, second = 0, sessionless = 0;
  // The steps run in order on the same registry, each starting from what the one before left.
  // After every step the kept list is compared, so a change that fails to refresh it shows at that
  // step by name.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"as set up", [] {}},
      {"a session opens", [&] { kernel = clients.OpenSession(&kernelSink, "kernel", 7); }},
      {"a client registers", [&] { ASSERT_TRUE(clients.Register(0, {}, kernel, &first).ok()); }},
      {"another one", [&] { ASSERT_TRUE(clients.Register(0, {}, kernel, &second).ok()); }},
      {"one without a session", [&] { ASSERT_TRUE(clients.Register(0, {}, 0, &sessionless).ok()); }},
      {"the first unregisters", [&] { ASSERT_TRUE(clients.Unregister(first).ok()); }},
      {"a program's session closes", [&] { machine->CloseSession(console); }},
      {"the kernel's session closes", [&] { clients.CloseSession(kernel); }},
      {"it opens again",
       [&] {
         kernel = clients.OpenSession(&kernelSink, "kernel", 7);
         ASSERT_TRUE(clients.Register(0, {}, kernel, &first).ok());
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    EXPECT_TRUE(matches());
  }
  Client* c = nullptr;
  ASSERT_TRUE(clients.Lookup(first, &c).ok());
  c->started = true;
  c->period = CallbackRef{1, 2, 3};
  // The last step registered first anew, so it is the newest client and stands at the end of the
  // list.
  const ClientWithSink& kept = clients.WithSinks().back();
  EXPECT_EQ(kept.client->id, first);
  EXPECT_TRUE(kept.client->started && kept.client->period);
  c->started = false;
  // The list is asked for again with no registration in between: the flag must show through the
  // pointer to the client, not wait for a rebuild.
  EXPECT_FALSE(clients.WithSinks().back().client->started);
}

TEST_F(MachineTest, AFullRingDropsRecordsAndCountsThem) {
  // Room for one record. The press fills it, and the release finds it full.
  testing::RecordSinkFake small(1);
  Open(&small, "Nembrosa", 2);
  machine->FootPedal().SetEnabled(true);
  machine->PressPedal();
  machine->ReleasePedal();
  EXPECT_EQ(small.records.size(), 1u);
  EXPECT_EQ(machine->Clients().Dropped(), 1u);
  // A full sink costs only its own session a record; the others still get both.
  EXPECT_EQ(consoleSink.records.size(), 2u);
}

// Takes whole changes as the courier does and fans them out at once.
class OutboxFake : public RecordOutbox {
 public:
  // Called once per change with all the recipients, so counting calls counts changes and not
  // records. Each recipient gets its own copy, because the callback differs from client to client
  // while the rest is shared.
  void Send(std::shared_ptr<const Recipients> to, const BusRecord& record, uint64_t except) override {
    ++changes;
    for (const Recipient& r : *to) {
      if (r.cookie == except) continue;
      BusRecord copy = record;
      copy.callback = r.callback;
      r.sink->Deliver(copy);
    }
  }
  int changes = 0;
};

TEST_F(MachineTest, QueuedSessionsHearOfEachChangeThroughOneHandOver) {
  ClientRegistry& clients = machine->Clients();
  OutboxFake outbox;
  clients.SetOutbox(&outbox);
  auto first = std::make_shared<testing::RecordSinkFake>(), second = std::make_shared<testing::RecordSinkFake>();
  uint64_t a = clients.OpenQueuedSession(first, "Tavelorn", 7);
  uint64_t b = clients.OpenQueuedSession(second, "Nembrosa", 8);
  uint32_t a1, a2, b1;
  ASSERT_TRUE(clients.Register(1, {0xA1, 0, 0}, a, &a1).ok());
  ASSERT_TRUE(clients.Register(2, {0xA2, 0, 0}, a, &a2).ok());
  ASSERT_TRUE(clients.Register(2, {0xB1, 0, 0}, b, &b1).ok());
  // The callback's function word tells which client a record was for, so this list shows who was
  // told and in what order.
  auto callbacks = [](const testing::RecordSinkFake& sink) {
    std::vector<uint64_t> out;
    for (const BusRecord& r : sink.records) out.push_back(r.callback.function);
    return out;
  };

  // The last argument leaves out session b. Session a has two clients and gets two records, yet
  // the outbox is called once.
  clients.Notify(kNotifySetupChanged, 0, 0, b);
  EXPECT_EQ(outbox.changes, 1);
  EXPECT_EQ(callbacks(*first), (std::vector<uint64_t>{0xA1, 0xA2}));
  EXPECT_TRUE(second->records.empty()) << "the session that made the change";
  // Sessions opened the plain way are told directly and do not pass through the outbox.
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifySetupChanged}) << "told at once";

  // Who hears of a change follows the clients as they change.
  struct Step {
    const char* what;
    std::function<void()> change;
    // The callbacks each sink should receive after the step; an empty list means the session hears
    // nothing.
    std::vector<uint64_t> first, second;
  } steps[] = {
      {"a client registers",
       [&] {
         uint32_t id;
         clients.Register(1, {0xB2, 0, 0}, b, &id);
       },
       {0xA1, 0xA2},
       {0xB1, 0xB2}},
      {"a client unregisters", [&] { clients.Unregister(a2); }, {0xA1}, {0xB1, 0xB2}},
      {"a session closes", [&] { clients.CloseSession(a); }, {}, {0xB1, 0xB2}},
  };
  // The steps build on each other: the client registered in the first one is still expected in the
  // last. Clearing the sinks each time leaves only the records of the latest notice.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    first->records.clear();
    second->records.clear();
    step.change();
    // No session is named as the maker of this change, so both queued sessions are told.
    clients.Notify(kNotifyMixerChanged, 0, 0);
    EXPECT_EQ(callbacks(*first), step.first);
    EXPECT_EQ(callbacks(*second), step.second);
  }

  second->records.clear();
  Client* c = nullptr;
  ASSERT_TRUE(clients.Lookup(b1, &c).ok());
  // Set through the looked-up client, without registering again. The record then carries this
  // callback, 0xB9, in place of the client's ordinary 0xB1.
  c->position = CallbackRef{0xB9, 0, 0};
  clients.Position(PositionData{});
  EXPECT_EQ(callbacks(*second), std::vector<uint64_t>{0xB9}) << "only the client with a position callback";
  // The outbox is local to this test while the machine lives until the fixture goes, so the
  // registry must let go of the pointer first.
  clients.SetOutbox(nullptr);
}

TEST_F(MachineTest, ForgettingNeedsTheInterfaceOffTheBus) {
  uint64_t q40 = machine->Devices().At(1)->Id();
  // Refused while the interface is still on the bus, even for a caller that may change the setup.
  EXPECT_EQ(machine->ForgetDevice(q40, 0, setup).code, static_cast<int32_t>(Code::kBadParameter));
  machine->Unplug(q40);
  // Drops the record of the unplugging, so that only the one for forgetting is left to compare.
  consoleSink.records.clear();
  ASSERT_TRUE(machine->ForgetDevice(q40, 0, setup).ok());
  EXPECT_EQ(machine->Devices().Count(), 1u);
  EXPECT_EQ(consoleSink.NotifyFlags(), std::vector<uint32_t>{kNotifyDevicesChanged});
}

}  // namespace
}  // namespace zelqbus
