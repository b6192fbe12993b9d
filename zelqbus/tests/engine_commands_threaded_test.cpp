// Commands through the programs' request functions: every opcode answered,
// texts cut to their buffers, bad input refused without change, the setup
// snapshot, presets, meters and the mixer state, faults on demand.
#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "engine_fixture.h"
#include "zelqbus/setup_snapshot.h"
#include "zelqbus/status.h"

namespace zelqbus::testing {
namespace {

using CommandsTest = EngineTest;

constexpr int32_t kBadParameter = static_cast<int32_t>(Code::kBadParameter);

// The capacity is in bytes, not characters: a char16_t takes two.
BufferRef Ref(void* buffer, uint32_t capacity) { return {capacity, ApiAddress(buffer)}; }

std::u16string Text(const char16_t* buffer) { return buffer; }

// Builds a request block for each opcode from the command table, so an opcode added there is tried
// without a change here. Fields get a usable value by kind; the rest of the block stays zero.
TEST_F(CommandsTest, EveryOpcodeIsAnsweredAndTheUnsentOnesWithSuccessAndZero) {
  ApiStatus status{};
  // Sent before the loop so that the handshake and this call are the two log entries counted apart
  // from it.
  GetSampleRate(&status);  // the session is up
  alignas(8) static uint8_t scratch[4096];
  // Opcodes below 3 are left out, hence the minus 3 in the count at the end.
  for (uint32_t op = 3; op < kApiCommandCount; ++op) {
    const ApiCommandInfo& info = kApiCommands[op];
    std::vector<uint8_t> block(info.blockSize, 0);
    ApiStatus s{};
    uint64_t statusAddress = ApiAddress(&s);
    // A block begins with the address of the caller's status, which is where the code is put.
    std::memcpy(block.data(), &statusAddress, 8);
    for (uint32_t i = 0; i < info.fieldCount; ++i) {
      const ApiFieldInfo& f = info.fields[i];
      uint8_t* at = block.data() + f.offset;
      uint64_t address = ApiAddress(scratch);
      switch (f.kind) {
        case ApiFieldKind::DeviceId:
          std::memcpy(at, &q20, 8);
          break;
        case ApiFieldKind::TextRef:
        case ApiFieldKind::ValueRef: {
          BufferRef r{64, address};
          std::memcpy(at, &r, sizeof r);
          break;
        }
        case ApiFieldKind::Uint64:
        case ApiFieldKind::OutputAddress:
        case ApiFieldKind::BufferAddress:
          std::memcpy(at, &address, 8);
          break;
        default:
          break;
      }
    }
    uint32_t answer = CallApi(op, block.data(), info.blockSize);
    // Commands the programs do not send must still succeed and answer 0; GetOutputDevice is the
    // exception and is held to the looser check below.
    if (!info.hasSender && op != static_cast<uint32_t>(ApiOpcode::GetOutputDevice)) {
      EXPECT_EQ(s.code, 0) << info.name;
      EXPECT_EQ(answer, 0u) << info.name;
    } else {
      // Zeros are a client id, a rate, a channel id nobody has.
      EXPECT_TRUE(s.code == 0 || s.code == kBadParameter || s.code == 3 || s.code == 10) << info.name << " " << s.code;
    }
  }
  std::vector<uint32_t> logged = LoggedOpcodes();
  EXPECT_EQ(logged.size(), 2u + kApiCommandCount - 3) << "handshake, rate, then each opcode once";
}

TEST_F(CommandsTest, TextsAreCutToTheCapacityWithTheirTerminator) {
  ApiStatus status{};
  struct Case {
    uint32_t capacity;
    // Half the capacity, rounded down, is the room in characters, and one goes to the terminator:
    // 10 bytes hold 4 letters, 17 hold 7 characters with the odd byte unused, 18 hold all 8, and 3
    // hold the terminator alone.
    std::u16string expected;
  } cases[] = {{10, u"ZELQ"}, {17, u"ZELQ Q2"}, {18, u"ZELQ Q20"}, {255, u"ZELQ Q20"}, {3, u""}};
  for (auto& c : cases) {
    char16_t buffer[200];
    std::fill(std::begin(buffer), std::end(buffer), u'\xEEEE');
    BufferRef ref = Ref(buffer, c.capacity);
    GetDeviceString(&status, q20, 0, &ref);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(Text(buffer), c.expected) << c.capacity;
    EXPECT_EQ(buffer[c.expected.size() + 1], u'\xEEEE') << "nothing written past the terminator";
  }
  char16_t one[2] = {u'\xEEEE', u'\xEEEE'};
  BufferRef tiny = Ref(one, 1);
  GetDeviceString(&status, q20, 0, &tiny);
  EXPECT_EQ(status.code, kBadParameter) << "no room even for the terminator";
  EXPECT_EQ(one[0], u'\xEEEE');
}

// Takes the setup and the staged mixer before a run of bad calls and compares both after it. The
// table mixes values out of range, ids nobody has and addresses that cannot be used.
TEST_F(CommandsTest, BadInputGetsAnErrorStatusAndChangesNothing) {
  ApiStatus status{};
  GetSampleRate(&status);
  std::vector<uint8_t> setupBefore = engine->With([](SimMachine& m) { return CaptureSetup(m); });
  MixerSettings mixBefore = engine->With([&](SimMachine& m) { return m.Devices().Find(q20)->Mixer().Staged(); });
  // An address in the first page, which Linux does not normally map, so copying to or from it
  // fails.
  void* unmapped = reinterpret_cast<void*>(0x10);
  struct Case {
    const char* what;
    int32_t code;
    std::function<void(ApiStatus*)> call;
  } cases[] = {
      {"unknown device", 4, [](ApiStatus* s) { SetInputFader(s, 0x42, 0, 0, 0); }},
      {"fader above unity", kBadParameter, [&](ApiStatus* s) { SetInputFader(s, q20, 0, 0, 0x9000); }},
      {"pan beyond 128", kBadParameter, [&](ApiStatus* s) { SetInputPan(s, q20, 0, 0, 1064); }},
      {"bus 7", kBadParameter, [&](ApiStatus* s) { SetBusLevel(s, q20, 7, 0); }},
      {"unknown client", 3, [](ApiStatus* s) { PrimeClient(s, 12345); }},
      {"unknown cookie", kBadParameter,
       [](ApiStatus* s) {
         CallbackDescriptor d{};
         RegisterClient(s, 1, &d, 0x1234);
       }},
      {"rate not in the list", 10, [](ApiStatus* s) { SetSampleRate(s, 12345, 0); }},
      {"option value", kBadParameter, [&](ApiStatus* s) { SetDeviceOption(s, q20, 0, 9); }},
      {"mixer state to a wrong address", kBadParameter,
       [&](ApiStatus* s) { GetMixerState(s, q20, ApiAddress(unmapped)); }},
      {"preset name from a wrong address", kBadParameter,
       [&](ApiStatus* s) {
         BufferRef r{32, 0x10};
         SaveDevicePreset(s, q20, 0, &r);
       }},
      {"meter request from a wrong address", kBadParameter,
       [&](ApiStatus* s) {
         uint32_t meters[24] = {};
         GetBusMeters(s, q20, 0x10, ApiAddress(meters));
       }},
      {"snapshot of the wrong size", kBadParameter,
       [&](ApiStatus* s) { RestoreSetup(s, setupBefore.data(), kSetupSnapshotSize - 4, 1); }},
      {"snapshot from a wrong address", kBadParameter,
       [&](ApiStatus* s) { RestoreSetup(s, unmapped, kSetupSnapshotSize, 1); }},
      {"device id through a wrong address", kBadParameter,
       [](ApiStatus* s) {
         BufferRef r{8, 0x10};
         GetDeviceId(s, &r, 0);
       }},
  };
  for (auto& c : cases) {
    ApiStatus s{};
    c.call(&s);
    EXPECT_EQ(s.code, c.code) << c.what;
    EXPECT_NE(DriverFileOf(s), "") << c.what;
  }
  EXPECT_EQ(engine->With([](SimMachine& m) { return CaptureSetup(m); }), setupBefore);
  EXPECT_EQ(engine->With([&](SimMachine& m) { return m.Devices().Find(q20)->Mixer().Staged(); }), mixBefore);
  std::u16string name;
  engine->With([&](SimMachine& m) { return m.Devices().Find(q20)->Presets().Name(0, &name); });
  // The refused save was aimed at preset 0, which must still have its first name; names count from
  // 1 where indices count from 0.
  EXPECT_EQ(name, u"Preset 1");

  // A block the driver cannot read fails the request itself.
  uint32_t answer = 7;
  // Here the block itself is at the bad address. The status address is stored inside that block,
  // so the driver cannot report a code and the request has to return false.
  EXPECT_FALSE(CurrentApiSession()->Transact(CtlCallApi, 36, 0x10, &answer));
  EXPECT_EQ(GetSampleRate(&status), 48000u) << "and the driver serves on";
}

// Takes a snapshot, changes a range of settings, restores and takes another. A setting that is
// captured but not restored shows up as a differing byte.
TEST_F(CommandsTest, RestoreSetupGivesBackTheSnapshotByteForByte) {
  ApiStatus status{};
  uint32_t token = AcquireConfigToken(&status);
  uint32_t size = GetSetupSnapshotSize(&status);
  ASSERT_EQ(size, kSetupSnapshotSize);
  std::vector<uint8_t> taken(size + 64, 0xAB);
  uint32_t written = 0;
  GetSetupSnapshot(&status, taken.data(), &written);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(written, size);
  EXPECT_EQ(taken[size], 0xAB) << "nothing past the size";

  // These calls touch different parts of the setup, from the rate and clock source to the pedal
  // and a disabled interface, so the restore has something to undo in each.
  SetSampleRate(&status, 44100, token);
  SetClockSource(&status, GetClockSourceId(&status, 2));
  SetBufferSize(&status, GetBufferSizeByIndex(&status, 0), token);
  SetPedalEnabled(&status, 1);
  SetPedalKey(&status, 1, 0x2A0001, 0x4304);
  SetDeviceOption(&status, q20, 1, 1);
  SetOpticalInputMode(&status, q40, 1, token);
  SetPhonesAssignment(&status, q20, 4);
  SetWaveSyncDisabled(&status, 1);
  SetDeviceEnabled(&status, q40, 0, token);
  ASSERT_EQ(status.code, 0);

  RestoreSetup(&status, taken.data(), size, 1);
  ASSERT_EQ(status.code, 0);
  std::vector<uint8_t> again(size);
  GetSetupSnapshot(&status, again.data(), &written);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), taken.begin()));
  // Asks through a normal command as well, so the restore is seen to reach the rate the programs
  // are told.
  EXPECT_EQ(GetSampleRate(&status), 48000u);
}

TEST_F(CommandsTest, APresetKeepsTheWholeMixerAndItsName) {
  ApiStatus status{};
  SetInputFader(&status, q40, 1, 3, 0x1234);
  SetInputPan(&status, q40, 2, 5, 10);
  SetInputSolo(&status, q40, 3, 7, 1);
  SetPreampTrim(&status, q40, 2, 30);
  SetBusDestination(&status, q40, 0, 9);
  PrepareMixerChanges(&status, q40);
  ApplyMixerChanges(&status, q40);
  ASSERT_EQ(status.code, 0);
  MixerSnapshot stored{};
  GetMixerState(&status, q40, ApiAddress(&stored));

  char16_t name[16] = u"Vocal booth";
  BufferRef nameRef = Ref(name, 32);
  SaveDevicePreset(&status, q40, 4, &nameRef);
  // Moves two of the settings away from what was saved; without this a load that did nothing would
  // pass.
  SetInputFader(&status, q40, 1, 3, 0);
  SetBusDestination(&status, q40, 0, 1);
  ApplyMixerChanges(&status, q40);
  ASSERT_EQ(status.code, 0);

  LoadDevicePreset(&status, q40, 4);
  MixerSnapshot loaded{};
  GetMixerState(&status, q40, ApiAddress(&loaded));
  for (uint32_t i = 0; i < kPreampInputs; ++i) {
    // The changed bit is told once and then cleared, so the two reads may differ in it. It is
    // masked from both before the bytes are compared.
    loaded.preamp[i] &= static_cast<uint8_t>(~MixerSnapshot::kPreampChanged);
    stored.preamp[i] &= static_cast<uint8_t>(~MixerSnapshot::kPreampChanged);
  }
  EXPECT_EQ(std::memcmp(&loaded, &stored, sizeof stored), 0);

  char16_t back[64] = {};
  BufferRef backRef = Ref(back, 128);
  // The answer is the preset's index plus 1, so 4 gives 5, and 0 means no such preset. The loop
  // below relies on that to count them and stops at index 8.
  EXPECT_EQ(GetDevicePresetName(&status, q40, 4, &backRef), 5u);
  EXPECT_EQ(Text(back), u"Vocal booth");
  uint32_t presets = 0;
  while (GetDevicePresetName(&status, q40, presets, &backRef) != 0) ++presets;
  EXPECT_EQ(presets, 8u);

  // A name that fills its 32 bytes without a terminator keeps what fits.
  char16_t full[40];
  std::fill(std::begin(full), std::end(full), u'n');
  // 32 bytes are 16 characters, with more of the same letter following in the array: reading on
  // for a terminator would give a longer name than the 16 expected.
  BufferRef fullRef = Ref(full, 32);
  SaveDevicePreset(&status, q40, 0, &fullRef);
  GetDevicePresetName(&status, q40, 0, &backRef);
  EXPECT_EQ(Text(back), std::u16string(16, u'n'));
}

TEST_F(CommandsTest, AMeterFollowsItsFader) {
  engine->With([&](SimMachine& m) { m.Devices().Find(q20)->Signals().Set(2, {SignalKind::kSine, 0x6000, 1000}); });
  ApiStatus status{};
  uint32_t request[2] = {0, 1};
  uint32_t meters[24] = {};
  GetBusMeters(&status, q20, ApiAddress(request), ApiAddress(meters));
  ASSERT_EQ(status.code, 0);
  EXPECT_NEAR(meters[2], 0x6000, 8);
  // This interface has 20 mixer inputs, at 0 to 19, so entries 20 and 21 are not inputs, yet they
  // follow the same signal.
  EXPECT_NEAR(meters[20], 0x6000, 8);

  SetInputFader(&status, q20, 0, 2, 0x4000);
  GetBusMeters(&status, q20, ApiAddress(request), ApiAddress(meters));
  EXPECT_NEAR(meters[2], 0x6000, 8) << "not yet applied";
  PrepareMixerChanges(&status, q20);
  ApplyMixerChanges(&status, q20);
  GetBusMeters(&status, q20, ApiAddress(request), ApiAddress(meters));
  // From 0x6000 to 0x1800 is a drop to a quarter, 24576 to 6144; the margin of 8 leaves room for
  // rounding.
  EXPECT_NEAR(meters[2], 0x1800, 8);
  EXPECT_NEAR(meters[21], 0x1800, 8);
}

TEST_F(CommandsTest, MixerStateCarriesTheLockBitOfTheStream) {
  ApiStatus status{};
  MixerSnapshot s{};
  GetMixerState(&status, q20, ApiAddress(&s));
  EXPECT_EQ(s.status & MixerSnapshot::kInSync, MixerSnapshot::kInSync);
  engine->With([&](SimMachine& m) { m.Devices().Find(q20)->SetLocked(false); });
  GetMixerState(&status, q20, ApiAddress(&s));
  EXPECT_EQ(s.status & MixerSnapshot::kInSync, 0u);
}

TEST_F(CommandsTest, FaultsOnDemand) {
  ApiStatus status{};
  GetSampleRate(&status);
  engine->With([](SimMachine& m) {
    // Faults are set by opcode. In this order they hit GetSampleRate with code 7 for one call,
    // GetClockSourceId with code 26 and an overlong file name, SetClockSource with a change that
    // is dropped, and AcquireConfigToken with an answer of 0.
    m.Faults().Set(36, {7, "zqstream.c", false, std::nullopt, false, 1});
    m.Faults().Set(38, {26, std::string(100, 'f'), true, std::nullopt, false, 0});
    m.Faults().Set(43, {0, "", false, std::nullopt, true, 0});
    m.Faults().Set(45, {0, "", false, 0u, false, 0});
  });
  GetSampleRate(&status);
  EXPECT_EQ(status.code, 7);
  EXPECT_EQ(DriverFileOf(status), "zqstream.c");
  status = {};
  EXPECT_EQ(GetSampleRate(&status), 48000u) << "a fault for one call only";
  EXPECT_EQ(status.code, 0);

  GetClockSourceId(&status, 0);
  EXPECT_EQ(status.code, 26);
  // The 100 letters are cut to the 80 bytes the status has for them, with no terminator, so
  // DriverFileOf has to stop there by itself.
  EXPECT_EQ(DriverFileOf(status).size(), 80u) << "all 80 bytes, unterminated";

  status = {};
  uint32_t before = GetClockSource(&status);
  // The new value differs from the current source, so a change that went through would show in the
  // next read, although the status says success.
  SetClockSource(&status, before + 1);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(GetClockSource(&status), before) << "ignored";
  EXPECT_EQ(AcquireConfigToken(&status), 0u) << "a token of 0";
}

TEST_F(CommandsTest, TheCommandLogShowsFieldsAnswersAndCodes) {
  ApiStatus status{};
  SetInputFader(&status, q20, 1, 2, 0x300);
  SetInputFader(&status, q20, 1, 2, 0x9000);
  auto log = engine->With([](SimMachine& m) { return m.Log().Since(0); });
  // Entry 0 is the handshake that the first command brought about; the two fader calls follow it.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].opcode, 97u);
  EXPECT_EQ(log[1].fields, (std::vector<uint64_t>{q20, 1, 2, 0x300}));
  EXPECT_EQ(log[1].code, 0);
  EXPECT_EQ(log[2].code, kBadParameter);
  EXPECT_NE(log[1].session, 0u);
}

// The state goes to the caller after the engine's lock is let go; what may
// change only once the caller has it changes only then.
TEST_F(CommandsTest, PreampChangesAreClearedOnlyOnceTheStateReachedTheCaller) {
  ApiStatus status{};
  // Raises the changed bit of preamp input 2, which the first successful read of the state must
  // report.
  SetPreampTrim(&status, q40, 2, 30);
  ApplyMixerChanges(&status, q40);
  ASSERT_EQ(status.code, 0);
  const long page = sysconf(_SC_PAGESIZE);
  // A page that can be read but not written: a check that merely reads the address would pass, and
  // the write then fails.
  void* readOnly = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(readOnly, MAP_FAILED);
  for (void* nowhere : {static_cast<void*>(reinterpret_cast<char*>(0x10)), readOnly}) {
    status = {};
    GetMixerState(&status, q40, ApiAddress(nowhere));
    EXPECT_EQ(status.code, kBadParameter);
  }
  munmap(readOnly, static_cast<size_t>(page));
  MixerSnapshot got{};
  status = {};
  GetMixerState(&status, q40, ApiAddress(&got));
  ASSERT_EQ(status.code, 0);
  EXPECT_TRUE(got.preamp[2] & MixerSnapshot::kPreampChanged) << "the failed reads did not take the change";
  GetMixerState(&status, q40, ApiAddress(&got));
  EXPECT_FALSE(got.preamp[2] & MixerSnapshot::kPreampChanged) << "told once";
  auto log = engine->With([](SimMachine& m) { return m.Log().Since(0); });
  size_t failed = 0;
  // Adds 1 for an entry that meets both conditions. Two are expected, one for each bad address;
  // the good reads have code 0.
  for (auto& e : log) failed += e.opcode == static_cast<uint32_t>(ApiOpcode::GetMixerState) && e.code == kBadParameter;
  EXPECT_EQ(failed, 2u) << "the log shows the outcome the caller saw";
}

// Nothing moves the clock while nothing runs on it; a clock that follows
// real time is brought to the present by whoever asks.
TEST_F(CommandsTest, TheClockNeedsTicksOnlyWhileTimecodeRuns) {
  std::atomic<int> woken{0};
  engine->SetTicksWanted([&] { ++woken; });
  EXPECT_FALSE(engine->NeedsTicks());
  engine->With([](SimMachine& m) { m.Smpte().Reader().StartSignal(0, true); });
  EXPECT_EQ(woken.load(), 1) << "the change that started it asks for ticks";
  EXPECT_TRUE(engine->NeedsTicks());
  // It freewheels on after the signal goes: give that no time.
  engine->With([](SimMachine& m) {
    // With both times at 0 no elapsed time is below them, so the reader falls to searching at once
    // and stops moving.
    m.Smpte().Reader().SetFreewheel(0, 0);
    m.Smpte().Reader().StopSignal();
  });
  ApiStatus status{};
  GetSampleRate(&status);
  // Still 1: a change that stops the timecode must not ask for ticks.
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(engine->NeedsTicks());
  // The callback holds a reference to the local woken, so it is removed before woken goes out of
  // scope.
  engine->SetTicksWanted(nullptr);
}

}  // namespace
}  // namespace zelqbus::testing
