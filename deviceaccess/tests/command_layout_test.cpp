// Every command's argument block as it reaches the driver, against the
// block sizes and field offsets of the protocol's command tables. They are
// kept here as a literal table of their own, apart from the command table,
// so that the generated layouts are really checked.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>

#include "ApiRequests.h"
#include "FakeBusDriver.h"

namespace {

// opcode, name, block size (0: no block), fields as "offset kind:name" with
// the table's letters, whether a result is returned, whether anything sends it.
struct Expected {
  // Doubles as the row's position: both tests index a table with it, so rows must stay in opcode
  // order without gaps.
  uint32_t opcode;
  const char* name;
  // Counts the 8 bytes at the front that hold the address of the status object, so a command
  // without arguments still has a block of 8. Only opcodes 0 to 2 have no block at all.
  uint32_t size;
  // The status address at offset 0 is not listed, so the first field starts at 8. For "8D:device
  // 16u:feature" the 8-byte id fills 8 to 15 and the 4-byte number 16 to 19, which gives the block
  // size of 20. T and V fields take 12 bytes, C fields 24, and o, b and q fields 8.
  const char* fields;
  // Must agree with the return type of the request function: false stands for a function returning
  // void.
  bool result;
  // Compared only with the command table. Rows with false here still have a request function from
  // opcode 3 on, and the layout test calls it like the others.
  bool sent;
};

// clang-format off
const Expected kExpected[] = {
    {0, "CheckApiVersion", 0, "", true, true},
    {1, "Op1", 0, "", false, false},
    {2, "Op2", 0, "", false, false},
    {3, "GetDriverVersion", 20, "8T:text", false, true},
    {4, "GetDeviceModel", 16, "8D:device", true, true},
    {5, "HasDeviceFeature", 20, "8D:device 16u:feature", true, true},
    {6, "RegisterClient", 44, "8u:mode 12C:callback 36q:cookie", true, true},
    {7, "UnregisterClient", 12, "8u:client", false, true},
    {8, "PrimeClient", 12, "8u:client", false, true},
    {9, "DeprimeClient", 12, "8u:client", false, true},
    {10, "StartAudio", 12, "8u:client", false, true},
    {11, "StopAudio", 12, "8u:client", false, true},
    {12, "SetPeriodCallback", 36, "8u:client 12C:callback", false, true},
    {13, "SetPositionCallback", 36, "8u:client 12C:callback", false, true},
    {14, "Op14", 8, "", false, false},
    {15, "EnableOutputChannel", 20, "8u:client 12u:channel 16u:on", false, true},
    {16, "DisableOutputChannels", 12, "8u:client", false, true},
    {17, "GetDeviceId", 24, "8V:out 20u:index", false, true},
    {18, "IsDeviceEnabled", 16, "8D:device", true, true},
    {19, "SetDeviceEnabled", 24, "8D:device 16u:enable 20u:token", false, true},
    {20, "ForgetDevice", 20, "8D:device 16u:token", false, true},
    {21, "IsDevicePresent", 16, "8D:device", true, true},
    {22, "IsDeviceReady", 16, "8D:device", true, true},
    {23, "GetDeviceString", 32, "8D:device 16u:which 20T:text", false, true},
    {24, "GetDeviceOptionName", 32, "8D:device 16u:option 20T:text", true, true},
    {25, "GetDeviceOptionValueName", 36, "8D:device 16u:option 20u:value 24T:text", true, true},
    {26, "GetDeviceOption", 20, "8D:device 16u:option", true, true},
    {27, "SetDeviceOption", 24, "8D:device 16u:option 20u:value", false, true},
    {28, "GetSetupSnapshotSize", 8, "", true, true},
    {29, "GetSetupSnapshot", 24, "8b:buffer 16o:size", false, true},
    {30, "CommitSetup", 8, "", false, true},
    {31, "RestoreSetup", 24, "8b:buffer 16u:size 20u:tokenHeld", true, true},
    {32, "GetSampleRateByIndex", 12, "8u:index", true, true},
    {33, "CheckSampleRate", 12, "8u:rate", true, true},
    {34, "IsSampleRateSupported", 20, "8D:device 16u:rate", true, true},
    {35, "SetSampleRate", 16, "8u:rate 12u:token", false, true},
    {36, "GetSampleRate", 8, "", true, true},
    {37, "Op37", 8, "", true, false},
    {38, "GetClockSourceId", 12, "8u:index", true, true},
    {39, "GetClockSourceName", 24, "8u:id 12T:text", false, true},
    {40, "Op40", 12, "8u:value", true, false},
    {41, "Op41", 12, "8u:value", true, false},
    {42, "GetClockSource", 8, "", true, true},
    {43, "SetClockSource", 12, "8u:id", false, true},
    {44, "Op44", 8, "", true, false},
    {45, "AcquireConfigToken", 8, "", true, true},
    {46, "Op46", 8, "", true, false},
    {47, "ReleaseConfigToken", 12, "8u:token", false, true},
    {48, "GetOpticalInputModeName", 32, "8D:device 16u:index 20T:text", true, true},
    {49, "GetOpticalOutputModeName", 32, "8D:device 16u:index 20T:text", true, true},
    {50, "GetOpticalInputMode", 16, "8D:device", true, true},
    {51, "GetOpticalOutputMode", 16, "8D:device", true, true},
    {52, "SetOpticalInputMode", 24, "8D:device 16u:mode 20u:token", false, true},
    {53, "SetOpticalOutputMode", 24, "8D:device 16u:mode 20u:token", false, true},
    {54, "GetInputCount", 8, "", true, true},
    {55, "GetInputId", 12, "8u:index", true, true},
    {56, "Op56", 20, "8u:id 12o:out", true, false},
    {57, "GetInputName", 24, "8u:id 12T:text", false, true},
    {58, "GetInputGroupSize", 12, "8u:id", true, true},
    {59, "GetInputDevice", 24, "8V:out 20u:id", false, true},
    {60, "GetOutputCount", 8, "", true, true},
    {61, "GetOutputId", 12, "8u:index", true, true},
    {62, "Op62", 20, "8u:id 12o:out", true, false},
    {63, "GetOutputName", 24, "8u:id 12T:text", false, true},
    {64, "GetOutputGroupSize", 12, "8u:id", true, true},
    {65, "GetOutputDevice", 24, "8V:out 20u:id", false, false},
    {66, "GetChannelNumber", 16, "8u:kind 12u:id", true, true},
    {67, "GetBufferSizeByIndex", 12, "8u:index", true, true},
    {68, "SetBufferSize", 16, "8u:blocks 12u:token", false, true},
    {69, "GetBufferSize", 8, "", true, true},
    {70, "Op70", 8, "", true, false},
    {71, "Op71", 8, "", true, false},
    {72, "Op72", 16, "8u:first 12u:second", false, false},
    {73, "Op73", 20, "8T:text", true, false},
    {74, "IsMonitorCapable", 12, "8u:id", true, true},
    {75, "SetMonitorInput", 28, "8D:device 16u:first 20u:second 24u:enable", false, true},
    {76, "GetMonitorInput", 40, "8D:device 16o:first 24o:second 32o:enabled", false, true},
    {77, "Op77", 32, "8D:device 16o:first 24o:second", false, false},
    {78, "GetPedalEnabled", 8, "", true, true},
    {79, "SetPedalEnabled", 12, "8u:on", false, true},
    {80, "SetPedalKey", 20, "8u:edge 12u:keyParameter 16u:keyWord", false, true},
    {81, "GetPedalKey", 28, "8u:edge 12o:keyParameter 20o:keyWord", false, true},
    {82, "GetMixInputCount", 16, "8D:device", true, true},
    {83, "GetMixInputName", 32, "8D:device 16u:input 20T:text", true, true},
    {84, "GetMixDestinationCount", 16, "8D:device", true, true},
    {85, "GetMixDestinationName", 32, "8D:device 16u:index 20T:text", true, true},
    {86, "GetPhonesAssignment", 16, "8D:device", true, true},
    {87, "SetPhonesAssignment", 20, "8D:device 16u:destination", false, true},
    {88, "LoadDevicePreset", 20, "8D:device 16u:preset", false, true},
    {89, "GetDevicePresetName", 32, "8D:device 16u:preset 20T:text", true, true},
    {90, "SaveDevicePreset", 32, "8D:device 16u:preset 20T:name", false, true},
    {91, "SetMixerClient", 16, "8u:client 12u:on", false, true},
    {92, "ApplyMixerChanges", 16, "8D:device", false, true},
    {93, "SetInputSolo", 28, "8D:device 16u:bus 20u:input 24u:on", false, true},
    {94, "SetInputMute", 28, "8D:device 16u:bus 20u:input 24u:on", false, true},
    {95, "SetInputBoost", 24, "8D:device 16u:input 20u:on", false, true},
    {96, "SetInputLevelSwitch", 24, "8D:device 16u:input 20u:on", false, true},
    {97, "SetInputFader", 28, "8D:device 16u:bus 20u:input 24u:level", false, true},
    {98, "SetInputPan", 28, "8D:device 16u:bus 20u:input 24u:pan", false, true},
    {99, "SetInputPad", 24, "8D:device 16u:input 20u:on", false, true},
    {100, "SetPreampTrim", 24, "8D:device 16u:input 20u:trim", false, true},
    {101, "SetInputTrim", 24, "8D:device 16u:input 20u:trim", false, true},
    {102, "SetInputPhaseInvert", 24, "8D:device 16u:input 20u:on", false, true},
    {103, "SetBusMute", 24, "8D:device 16u:bus 20u:on", false, true},
    {104, "SetBusLevel", 24, "8D:device 16u:bus 20u:level", false, true},
    {105, "SetBusDestination", 24, "8D:device 16u:bus 20u:destination", false, true},
    {106, "SetIncludeComputerOutput", 20, "8D:device 16u:on", false, true},
    {107, "GetMixerState", 24, "8D:device 16q:buffer", false, true},
    {108, "GetBusMeters", 32, "8D:device 16q:request 24q:meters", false, true},
    {109, "Op109", 20, "8q:first 16u:second", false, false},
    {110, "Op110", 36, "8u:client 12C:callback", false, false},
    {111, "Op111", 36, "8u:client 12C:callback", false, false},
    {112, "Op112", 28, "8q:first 16q:second 24u:third", true, false},
    {113, "Op113", 16, "8u:first 12u:second", false, false},
    {114, "Op114", 8, "", false, false},
    {115, "Op115", 24, "8u:first 12u:second 16u:third 20u:fourth", false, false},
    {116, "GetReaderState", 8, "", true, true},
    {117, "SetFrameRateControl", 16, "8u:client 12u:on", false, true},
    {118, "GetFrameRateOwner", 20, "8T:text", true, true},
    {119, "SetFrameRate", 20, "8u:client 12u:rate 16u:format", false, true},
    {120, "GetFrameRate", 8, "", true, true},
    {121, "GetFrameCountFormat", 8, "", true, true},
    {122, "SetFreewheel", 16, "8u:addressTime 12u:clockTime", false, true},
    {123, "GetFreewheelAddress", 8, "", true, true},
    {124, "GetFreewheelClock", 8, "", true, true},
    {125, "GetSmpteSourceId", 12, "8u:index", true, true},
    {126, "GetSmpteSourceName", 24, "8u:id 12T:text", false, true},
    {127, "SetSmpteSource", 12, "8u:id", false, true},
    {128, "GetSmpteSource", 8, "", true, true},
    {129, "Op129", 12, "8u:value", false, false},
    {130, "Op130", 8, "", true, false},
    {131, "SetGeneratorMode", 12, "8u:mode", false, true},
    {132, "GetGeneratorMode", 8, "", true, true},
    {133, "StartGenerator", 16, "8u:startHigh 12u:startLow", false, true},
    {134, "StopGenerator", 8, "", false, true},
    {135, "IsGeneratorRunning", 8, "", true, true},
    {136, "GetGeneratorPosition", 8, "", true, true},
    {137, "GetGeneratorDestinationId", 12, "8u:index", true, true},
    {138, "GetGeneratorDestinationName", 32, "8u:id 12o:hasLevel 20T:text", false, true},
    {139, "SetGeneratorDestination", 12, "8u:id", false, true},
    {140, "GetGeneratorDestination", 8, "", true, true},
    {141, "SetGeneratorLevel", 12, "8u:level", false, true},
    {142, "GetGeneratorLevel", 8, "", true, true},
    {143, "Op143", 20, "8q:first 16u:second", true, false},
    {144, "Op144", 24, "8q:first 16u:second 20u:third", false, false},
    {145, "Op145", 8, "", true, false},
    {146, "SetTalkbackMicInput", 20, "8D:device 16u:input", false, true},
    {147, "SetListenbackMicInput", 20, "8D:device 16u:input", false, true},
    {148, "SetTalkbackDim", 20, "8D:device 16u:dim", false, true},
    {149, "SetListenbackDim", 20, "8D:device 16u:dim", false, true},
    {150, "SetTalkbackOutput", 24, "8D:device 16u:destination 20u:on", false, true},
    {151, "SetListenbackOutput", 24, "8D:device 16u:destination 20u:on", false, true},
    {152, "SetTalkback", 20, "8D:device 16u:on", false, true},
    {153, "SetListenback", 20, "8D:device 16u:on", false, true},
    {154, "SetTalkbackLink", 20, "8D:device 16u:on", false, true},
    {155, "Op155", 16, "8D:device", true, false},
    {156, "GetTalkbackMicInput", 16, "8D:device", true, true},
    {157, "GetListenbackMicInput", 16, "8D:device", true, true},
    {158, "GetTalkbackDim", 16, "8D:device", true, true},
    {159, "GetListenbackDim", 16, "8D:device", true, true},
    {160, "GetTalkbackOutput", 20, "8D:device 16u:destination", true, true},
    {161, "GetListenbackOutput", 20, "8D:device 16u:destination", true, true},
    {162, "GetTalkback", 16, "8D:device", true, true},
    {163, "GetListenback", 16, "8D:device", true, true},
    {164, "GetTalkbackLink", 16, "8D:device", true, true},
    {165, "GetTalkbackInputs", 24, "8D:device 16q:buffer", false, true},
    {166, "PrepareMixerChanges", 16, "8D:device", false, true},
    {167, "ClearClips", 16, "8D:device", false, true},
    {168, "HasBusBandwidth", 16, "8D:device", true, true},
    {169, "Op169", 16, "8D:device", true, false},
    {170, "GetMainOutsVolume", 16, "8D:device", true, true},
    {171, "SetMainOutsVolume", 20, "8D:device 16u:index", false, true},
    {172, "IsAdatTypeI", 16, "8D:device", true, true},
    {173, "GetWaveSyncDisabled", 8, "", true, true},
    {174, "SetWaveSyncDisabled", 12, "8u:off", false, true},
    {175, "GetFullWaveSupport", 8, "", true, true},
    {176, "SetFullWaveSupport", 12, "8u:on", false, true},
    {177, "Op177", 8, "", true, false},
};
// clang-format on

struct ExpectedField {
  uint32_t offset;
  char kind;
  std::string name;
};

// Splits the field text at white space; an empty text gives an empty list. Each item needs a colon
// with the kind letter right before it, since nothing here checks the format.
std::vector<ExpectedField> ParseFields(const char* text) {
  std::vector<ExpectedField> fields;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    size_t colon = item.find(':');
    // For "16u:feature", stoul reads 16 and stops at the letter, the character before the colon
    // gives the kind 'u', and the rest after the colon is the name.
    fields.push_back({static_cast<uint32_t>(std::stoul(item)), item[colon - 1], item.substr(colon + 1)});
  }
  return fields;
}

// Compares the command table with the literal one row by row. It sends nothing, so it needs no
// fake driver; what the request functions really put into a block is left to the layout test
// below.
TEST(CommandTable, DescribesEveryOpcodeAsTheProtocolDoes) {
  // Fatal on a mismatch, because the loop indexes the command table with opcodes taken from the
  // literal one.
  ASSERT_EQ(std::size(kExpected), kApiCommands.size());
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    // Looking the row up by opcode and then comparing its own opcode also proves that the command
    // table is in opcode order.
    const ApiCommandInfo& c = kApiCommands[e.opcode];
    EXPECT_EQ(c.opcode, e.opcode);
    EXPECT_STREQ(c.name, e.name);
    EXPECT_EQ(c.blockSize, e.size);
    EXPECT_EQ(c.hasResult, e.result);
    EXPECT_EQ(c.hasSender, e.sent);
    // The three opcodes without a block fall into two shapes: 0 is the handshake, 1 and 2 are
    // unused. Everything from 3 on sends a block.
    EXPECT_EQ(c.shape, e.opcode == 0  ? ApiCommandShape::Handshake
                       : e.opcode < 3 ? ApiCommandShape::Unused
                                      : ApiCommandShape::Block);
    auto fields = ParseFields(e.fields);
    // Fatal, since the loop below reads as many table fields as the literal row has.
    ASSERT_EQ(c.fieldCount, fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(c.fields[i].offset, fields[i].offset) << c.fields[i].name;
      EXPECT_EQ(ApiFieldLetter(c.fields[i].kind), fields[i].kind) << c.fields[i].name;
      EXPECT_EQ(c.fields[i].name, fields[i].name);
    }
  }
}

// Makes a distinct value for each argument in call order and remembers the
// bytes it must become in the block.
class ArgumentMaker {
 public:
  // One maker serves one command. The opcode becomes part of the values made, so bytes that end up
  // in another command's block can be told apart.
  explicit ArgumentMaker(uint32_t opcode) : opcode_(opcode) {}

  // The tag marks the kind, the opcode sits above the low byte and the counter in it. For opcode
  // 5, NextD as the first argument gives 0xD0000000501 and Nextu as the second 0xA0000502, so
  // swapped arguments can't compare equal. The 64-bit tags have bits set above the lower 32, which
  // makes a value cut to 32 bits show up as well.
  uint64_t NextD() { return Number<uint64_t>('D', 0xD0000000000ull); }
  uint32_t Nextu() { return Number<uint32_t>('u', 0xA0000000u); }
  uint64_t Nextq() { return Number<uint64_t>('q', 0x9000000000000ull); }
  const BufferRef* NextT() { return Ref('T'); }
  const BufferRef* NextV() { return Ref('V'); }
  // The request function takes a pointer, but the block must hold the descriptor itself, so its 24
  // bytes are remembered and not its address.
  const CallbackDescriptor* NextC() {
    auto& d = callbacks_.emplace_back(CallbackDescriptor{Unique(), Unique(), Unique()});
    Remember('C', &d, sizeof d);
    return &d;
  }
  // Here the block carries the address of the output, 8 bytes wide although the number behind it
  // has 4. The address is therefore what gets remembered.
  uint32_t* Nexto() {
    uint32_t* p = &outputs_.emplace_back(0);
    uint64_t address = ApiAddress(p);
    Remember('o', &address, sizeof address);
    return p;
  }
  // Only the address of the buffer is checked. Its 16 bytes are enough because the handler in the
  // layout test writes nothing back.
  void* Nextb() {
    void* p = &buffers_.emplace_back();
    uint64_t address = ApiAddress(p);
    Remember('b', &address, sizeof address);
    return p;
  }

  struct Sent {
    char kind;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Sent>& sent() const { return sent_; }

 private:
  // Puts the opcode from bit 40 up, a fixed 0x5A below it and the counter in the low half. For
  // opcode 6, whose first argument uses up counter 1, the callback's first value is 0x65A00000002.
  uint64_t Unique() { return (uint64_t{opcode_} << 40) | (uint64_t{0x5A} << 32) | ++counter_; }
  template <class T>
  T Number(char kind, uint64_t tag) {
    // The parts don't overlap: opcodes up to 177 shifted by 8 stay below 0xB200, under the lowest
    // tag bit, and the few arguments of a command keep the counter within one byte.
    T value = static_cast<T>(tag | (uint64_t{opcode_} << 8) | ++counter_);
    Remember(kind, &value, sizeof value);
    return value;
  }
  const BufferRef* Ref(char kind) {
    // The braces fix the order, so the first member takes the lower count: for opcode 3 the pair
    // is 0xC0000001 and 0x35A00000002. The address points at no real memory, which works because
    // the layout test's handler never follows it.
    auto& r = refs_.emplace_back(BufferRef{0xC0000000u | ++counter_, Unique()});
    Remember(kind, &r, sizeof r);
    return &r;
  }
  // Copies the bytes at once, so the later comparison is against the argument as it was when made.
  // The entries stand in call order, which must also be the order of the fields in the block.
  void Remember(char kind, const void* bytes, size_t size) {
    auto* b = static_cast<const uint8_t*>(bytes);
    sent_.push_back({kind, std::vector<uint8_t>(b, b + size)});
  }

  uint32_t opcode_;
  // Shared by all kinds, so no two numbers made for one command have the same low part.
  uint32_t counter_ = 0;
  // Deques, since pointers to the elements are handed out while more are added: emplace_back on a
  // deque leaves existing elements in place, where a growing vector would move them and leave the
  // pointers dangling.
  std::deque<BufferRef> refs_;
  std::deque<CallbackDescriptor> callbacks_;
  std::deque<uint32_t> outputs_;
  std::deque<std::array<uint8_t, 16>> buffers_;
  std::vector<Sent> sent_;
};

// What is left of one request after its maker is gone: the result, the remembered bytes and the
// status pointer. The pointer doesn't own its target, so the container of statuses has to outlive
// the calls.
struct Call {
  uint32_t opcode;
  bool returnsResult;
  uint32_t result;
  std::vector<ArgumentMaker::Sent> sent;
  ApiStatus* status;
};

// Runs one request function and notes whether it returned anything, judged by its type alone. A
// void function leaves the result at 0.
template <class Invoke>
Call Capture(uint32_t opcode, ApiStatus* status, ArgumentMaker& maker, Invoke invoke) {
  Call call{opcode, false, 0, {}, status};
  // Must be decided at compile time: the discarded branch is not instantiated, so assigning the
  // result of a void function never has to compile.
  if constexpr (std::is_void_v<decltype(invoke())>) {
    invoke();
  } else {
    call.returnsResult = true;
    call.result = invoke();
  }
  // Taken as a copy, because the maker ends with the block that the macro opens for each command.
  call.sent = maker.sent();
  return call;
}

class CommandLayout : public ::testing::Test {
 protected:
  void SetUp() override { fake_ = FakeBusDriver::Install(); }
  void TearDown() override {
    // The session ends while the fake is still installed, so whatever ending it may send goes to
    // the fake.
    EndApiSession();
    fake_->Uninstall();
  }
  std::shared_ptr<FakeBusDriver> fake_;
};

// The arguments are built in a braced list, so in call order.
#define ZELQ_TEST_ARGUMENT(d, kind, name) , maker.Next##kind()
// Each field expands to a comma and a Next call, so a command without fields leaves just the
// status pointer in the tuple. Opcode 5 becomes the status pointer, maker.NextD() and
// maker.Nextu(), which std::apply then passes to HasDeviceFeature. The tuple also keeps the
// arguments alive during the call. The result and sender flags of the table are not used here; the
// test takes the return type from the function itself.
#define ZELQ_TEST_CALL(op, Name, res, snd, ...)                                                                  \
  {                                                                                                              \
    ArgumentMaker maker(op);                                                                                     \
    auto arguments = std::tuple{&statuses.emplace_back() ZELQ_API_FOR_EACH(ZELQ_TEST_ARGUMENT, _, __VA_ARGS__)}; \
    calls.push_back(Capture(op, std::get<0>(arguments), maker, [&] { return std::apply(Name, arguments); }));    \
  }

// Works in two passes: first every request function is called with recognisable arguments, then
// the blocks the fake recorded are matched to the calls by opcode and compared byte for byte.
TEST_F(CommandLayout, EveryRequestFunctionSendsItsBlockAsTheProtocolLaysItOut) {
  // Gives each opcode an answer of its own, 7045 for opcode 45 for instance, so a result taken
  // from another command would be noticed.
  fake_->SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) { return 7000 + c.opcode; });
  // A deque again, since each call keeps the address of its status while later ones are added.
  std::deque<ApiStatus> statuses;
  std::vector<Call> calls;
  // Expands to one call for each command that has a block: 178 rows less the opcodes 0, 1 and 2
  // make 175.
  ZELQ_API_COMMANDS(ZELQ_TEST_CALL)
  ASSERT_EQ(calls.size(), 175u);

  std::map<uint32_t, std::vector<uint8_t>> blocks;
  for (const auto& r : fake_->Requests()) {
    // Other requests to the driver are skipped, and so is opcode 0, the handshake, which carries
    // no block. If an opcode was sent more than once, its last block counts.
    if (r.number == CtlCallApi && r.value != 0) blocks[r.value] = r.args;
  }

  for (const Call& call : calls) {
    const Expected& e = kExpected[call.opcode];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(call.returnsResult, e.result);
    if (call.returnsResult) {
      EXPECT_EQ(call.result, 7000 + call.opcode);
    }
    EXPECT_EQ(call.status->code, 0);
    // Checked before the lookup below, because operator[] on the map would insert an empty block
    // for a missing opcode.
    ASSERT_TRUE(blocks.count(call.opcode));
    const std::vector<uint8_t>& block = blocks[call.opcode];
    ASSERT_EQ(block.size(), e.size);
    uint64_t status = 0;
    // The size check above guarantees that these 8 bytes exist, as the smallest block expected
    // here is 8. They are copied out because a byte vector promises no alignment for a 64-bit
    // read.
    std::memcpy(&status, block.data(), 8);
    EXPECT_EQ(status, ApiAddress(call.status));
    auto fields = ParseFields(e.fields);
    ASSERT_EQ(call.sent.size(), fields.size());
    // Where the next field has to start, beginning right after the status address. For opcode 23
    // it moves from 8 over the device to 16, over the number to 20 and over the 12-byte text
    // reference to 32, the block size.
    uint32_t end = 8;
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& sent = call.sent[i];
      EXPECT_EQ(sent.kind, fields[i].kind) << "field " << i;
      // Fatal, to keep the comparison that follows within the block.
      ASSERT_LE(fields[i].offset + sent.bytes.size(), block.size());
      EXPECT_EQ(0, std::memcmp(block.data() + fields[i].offset, sent.bytes.data(), sent.bytes.size()))
          << "field " << i << " at " << fields[i].offset;
      // Blocks are packed. Opcode 81 has its 8-byte addresses at 12 and 20, where natural
      // alignment would put them at 16 and 24.
      EXPECT_EQ(fields[i].offset, end) << "no gap before field " << i;
      end = fields[i].offset + static_cast<uint32_t>(sent.bytes.size());
    }
    // The last field must reach the end of the block exactly, so padding at the tail fails too.
    EXPECT_EQ(end, e.size);
  }
}

}  // namespace
