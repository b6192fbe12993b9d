// Timecode on the sample clock: reader states and freewheel, position
// records, the generator's modes, frame-rate control.
#include <gtest/gtest.h>

#include "record_sink_fake.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {
namespace {

// Each test builds a fresh simulated machine and moves its clock by hand, so timecode positions
// and state changes can be checked to the exact sample. Tests start a signal or the generator,
// advance time through Ms, then read back state, position or delivered records. Nothing waits on
// real time. The reader, generator, frame rate and client registry all belong to the one machine,
// so unplugging a device or closing a session shows up in the others.
class TimecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine = SimMachine::Create(SimConfig::Default(), &error);
    // A fatal failure in SetUp keeps the test body from running, so the tests use machine without
    // checking it.
    ASSERT_TRUE(machine) << error;
  }
  // The clock counts microseconds; at 48 kHz one millisecond is 48 samples.
  void Ms(uint64_t ms) { machine->Advance(ms * 1000); }
  uint32_t State() { return machine->Smpte().Reader().State(); }
  std::unique_ptr<SimMachine> machine;
};

TEST_F(TimecodeTest, PortsComeFromTheInterfacesWithTimecode) {
  Timecode& tc = machine->Smpte();
  // Only the model 2 of the default machine offers timecode: two sources.
  ASSERT_NE(tc.SourceIdAt(0), 0u);
  ASSERT_NE(tc.SourceIdAt(1), 0u);
  EXPECT_EQ(tc.SourceIdAt(2), 0u);
  EXPECT_NE(tc.SourceIdAt(0), 1u) << "ids are not indices";
  EXPECT_EQ(tc.Source(), tc.SourceIdAt(0)) << "the first port is read from the start";
  EXPECT_TRUE(tc.FindDestination(tc.DestinationIdAt(0))->hasLevel);
  EXPECT_FALSE(tc.FindDestination(tc.DestinationIdAt(1))->hasLevel);
  EXPECT_EQ(tc.SetSource(12345).code, static_cast<int32_t>(Code::kBadParameter));

  // Unplugging the device takes its ports away, and the selected source falls back to 0, which
  // leaves the reader idle.
  machine->Unplug(machine->Devices().At(0)->Id());
  EXPECT_EQ(tc.SourceIdAt(0), 0u);
  EXPECT_EQ(tc.Source(), 0u);
  EXPECT_EQ(State(), kReaderIdle);
}

TEST_F(TimecodeTest, ReaderLocksAdvancesAndFreewheels) {
  TimecodeReader& reader = machine->Smpte().Reader();
  EXPECT_EQ(State(), kReaderSearching);
  // Both limits count from the loss of signal: 499 + 1 ms reaches the first at 500, and a further
  // 100 + 1400 ms reaches the second at 2000.
  reader.SetFreewheel(500, 2000);
  reader.StartSignal(48000 * 3600, true);
  EXPECT_EQ(State(), kReaderLocked);
  Ms(1000);
  EXPECT_EQ(reader.Position(), 48000u * 3601);

  reader.StopSignal();
  Ms(499);
  EXPECT_EQ(State(), kReaderFreewheel);
  Ms(1);
  EXPECT_EQ(State(), kReaderClockFreewheel);
  uint64_t at = reader.Position();
  Ms(100);
  EXPECT_EQ(reader.Position(), at + 4800) << "the clock carries on";
  Ms(1400);
  EXPECT_EQ(State(), kReaderSearching);
  at = reader.Position();
  Ms(100);
  EXPECT_EQ(reader.Position(), at) << "stopped";

  reader.StartSignal(0, false);
  EXPECT_EQ(State(), kReaderClockOnly);
  // Source 0 means no port, so the reader goes idle even though a signal was just started.
  machine->Smpte().SetSource(0);
  EXPECT_EQ(State(), kReaderIdle);
}

TEST_F(TimecodeTest, ZeroFreewheelEndsAFreewheelAtOnce) {
  TimecodeReader& reader = machine->Smpte().Reader();
  reader.SetFreewheel(kFreewheelInfinite, kFreewheelInfinite);
  reader.StartSignal(0, true);
  reader.StopSignal();
  Ms(60000);
  EXPECT_EQ(State(), kReaderFreewheel);
  // The new limits apply to the freewheel already under way, without the clock advancing.
  reader.SetFreewheel(0, 0);
  EXPECT_EQ(State(), kReaderSearching);
}

TEST_F(TimecodeTest, PositionRecordsReachClientsWithAPositionCallback) {
  testing::RecordSinkFake sink, other;
  ClientRegistry& clients = machine->Clients();
  uint64_t cookie = clients.OpenSession(&sink, "Horadial");
  uint64_t cookie2 = clients.OpenSession(&other, "Tavelorn");
  uint32_t id = 0, id2 = 0;
  ASSERT_TRUE(clients.Register(1, {1, 2, 0}, cookie, &id).ok());
  ASSERT_TRUE(clients.Register(1, {1, 2, 0}, cookie2, &id2).ok());
  Client* c;
  ASSERT_TRUE(clients.Lookup(id, &c).ok());
  // Only this client gets a position callback; the second registers the same way without one and
  // must receive nothing.
  c->position = CallbackRef{0xF00, 0xC0, 0};

  machine->Smpte().Reader().StartSignal(48000, true);
  Ms(1000);
  ASSERT_EQ(sink.records.size(), 1u) << "one record per clock step of a block or more";
  // Ten separate steps, because one long step yields a single record. Each adds 480 samples and a
  // record needs 1600, so records fall on steps 4 (1920) and 8.
  for (int i = 0; i < 10; ++i) Ms(10);
  ASSERT_EQ(sink.records.size(), 3u) << "a record every 1/30 s of samples";
  const BusRecord& r = sink.records.back();
  EXPECT_EQ(r.type, kRecordPosition);
  EXPECT_EQ(r.callback, (CallbackRef{0xF00, 0xC0, 0}));
  // The last record dates from step 8, two steps of 480 samples before the reader's present
  // position.
  EXPECT_EQ(r.position.position, machine->Smpte().Reader().Position() - 2 * 480);
  EXPECT_EQ(r.position.state, kReaderLocked);
  EXPECT_EQ(r.position.frames, machine->Smpte().Frames(r.position.position, 48000));
  EXPECT_TRUE(other.records.empty());
}

TEST_F(TimecodeTest, GeneratorStripesFromItsStartAndRegeneratesTheReader) {
  Timecode& tc = machine->Smpte();
  TimecodeGenerator& gen = tc.Generator();
  ASSERT_TRUE(gen.SetMode(kGeneratorStripe).ok());
  gen.Start(48000);  // 00:00:01:00 at 30 fps, 48 kHz
  EXPECT_TRUE(gen.Running());
  Ms(2000);
  // One second at the start plus two seconds run gives 144000 samples, or 90 frames at 30 fps.
  EXPECT_EQ(gen.Position(), 48000u * 3);
  EXPECT_EQ(tc.Frames(gen.Position(), 48000), 90u);
  gen.Stop();
  Ms(1000);
  EXPECT_EQ(gen.Position(), 48000u * 3);

  ASSERT_TRUE(gen.SetMode(kGeneratorRegenerate).ok());
  tc.Reader().StartSignal(480000, true);
  Ms(500);
  // The generator now follows the reader, to 480000 + 24000 samples, instead of its own stopped
  // position.
  EXPECT_EQ(gen.Position(), tc.Reader().Position());
  EXPECT_EQ(gen.SetMode(3).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_EQ(gen.SetLevel(0x10000).code, static_cast<int32_t>(Code::kBadParameter));
  EXPECT_TRUE(gen.SetLevel(65025).ok());
}

TEST_F(TimecodeTest, FrameRateBelongsToTheClientInControl) {
  FrameRate& fr = machine->Smpte().Rate();
  EXPECT_EQ(fr.RateCode(), 3000u);
  ASSERT_TRUE(fr.Control(7, true).ok());
  EXPECT_EQ(fr.Set(8, 0, 0).code, static_cast<int32_t>(Code::kInUse));
  EXPECT_EQ(fr.Control(8, true).code, static_cast<int32_t>(Code::kInUse));
  ASSERT_TRUE(fr.Set(7, 2, 2).ok());
  EXPECT_EQ(fr.RateCode(), 2997u);
  EXPECT_EQ(fr.Set(7, 4, 0).code, static_cast<int32_t>(Code::kBadParameter));
  ASSERT_TRUE(fr.Control(7, false).ok());
  // Once control is released, another client may set the rate without taking control first.
  EXPECT_TRUE(fr.Set(8, 1, 1).ok());

  // Control held by a client that goes away returns.
  testing::RecordSinkFake sink;
  uint64_t cookie = machine->Clients().OpenSession(&sink, "Horadial");
  uint32_t id;
  machine->Clients().Register(1, {}, cookie, &id);
  // Control is held under the client id, not the session cookie; closing the session must still
  // free it.
  ASSERT_TRUE(fr.Control(id, true).ok());
  EXPECT_EQ(machine->Clients().NameOf(fr.Owner()), "Horadial");
  machine->CloseSession(cookie);
  EXPECT_EQ(fr.Owner(), 0u);
}

}  // namespace
}  // namespace zelqbus
