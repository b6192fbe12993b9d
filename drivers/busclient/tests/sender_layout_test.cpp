/*
 * Checks the argument blocks that the client's command functions build, against the field table in
 * ApiCommands.h. A small fake driver answers the entry request with FakeEntry, so the client opens
 * its session and sends commands just as it would to a bus driver. FakeEntry copies each block
 * into the shared captured object, and the tests read the fields back at the table's offsets. The
 * client keeps its session between commands, so each test has to destroy it before the fake driver
 * is unloaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ApiCommands.h"
#include "RecordDispatch.h"
#include "busclient/bus_client.h"
#include "busclient/kernel_session.h"
#include "zelq/nt_host.h"

namespace busclient::testing {
namespace {

constexpr uint64_t kCookie = 0x1122334455667788;
// Added to the opcode to form the answer, so that it differs per command and is never the 0 of a
// failed one: opcode 35 answers 0x5023.
constexpr uint32_t kAnswerBase = 0x5000;

// A bus driver that keeps the last argument block it was sent and answers
// with the opcode; it ignores a name buffer's capacity and fills all of it.
struct Captured {
  uint32_t opcode = 0;
  std::vector<uint8_t> block;
} captured;

uint32_t FakeEntry(void*, uint32_t request, uint64_t value, uint64_t argument, uint64_t) {
  auto* at = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(argument));
  switch (request) {
    case CtlStartSession:
      // Any nonzero answer opens the session.
      return 1;
    case CtlQuerySession:
      // The argument is the buffer QuerySession passed; the cookie sits unaligned in it, hence the
      // byte copy.
      std::memcpy(at + kRecordCookieOffset, &kCookie, sizeof kCookie);
      return 0;
    case CtlCallApi:
      // Opcode 0 is answered before the argument is touched. OpenSession reads a nonzero answer to
      // its version check as a refusal, and passes the version number there instead of a block's
      // address.
      if (value == 0) return 0;
      break;
    default:
      return 0;
  }
  const ApiCommandInfo* info = FindApiCommand(static_cast<uint32_t>(value));
  captured.opcode = static_cast<uint32_t>(value);
  // Copied because the sender's block is a local variable, gone once the command returns.
  captured.block.assign(at, at + info->blockSize);
  for (uint32_t i = 0; i < info->fieldCount; ++i) {
    if (info->fields[i].kind != ApiFieldKind::TextRef) continue;
    BufferRef ref;
    std::memcpy(&ref, at + info->fields[i].offset, sizeof ref);
    // Writes the whole ChannelName, including the last character that the capacity leaves out, so
    // only the client's own terminator can end the text.
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(ref.address)), 'A', sizeof(ChannelName));
  }
  return kAnswerBase + captured.opcode;
}

NTSTATUS AnswerEntry(PDEVICE_OBJECT, PIRP irp) {
  uint64_t address = reinterpret_cast<uintptr_t>(&FakeEntry);
  // The caller's output buffer is described by the request's MDL, so the entry's address is
  // written through that mapping.
  std::memcpy(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority), &address, sizeof address);
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = sizeof address;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS FakeDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, u"\\Device\\FakeBus");
  RtlInitUnicodeString(&link, kKernelBusLinkName);
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  // CtlGetKernelEntry opens the device by this link name, so without the link no session could
  // start.
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = AnswerEntry;
  driver->DriverUnload = [](PDRIVER_OBJECT) {
    UNICODE_STRING l;
    RtlInitUnicodeString(&l, kKernelBusLinkName);
    IoDeleteSymbolicLink(&l);
  };
  return status;
}

class SenderLayout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(NT_SUCCESS(zelq::nt::LoadDriver(u"FakeBus", FakeDriverEntry, &driver))); }
  void TearDown() override {
    // Must come before the unload: ending the session calls FakeEntry, and the client's state
    // outlives the test, so the next one would inherit this session.
    DestroySession();
    zelq::nt::UnloadDriver(driver);
    EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
  }
  PDRIVER_OBJECT driver = nullptr;
};

// The block's fields as numbers: a text buffer by its capacity, a callback
// by its function.
std::vector<uint64_t> Fields(const ApiCommandInfo& info, const std::vector<uint8_t>& block) {
  std::vector<uint64_t> out;
  for (uint32_t i = 0; i < info.fieldCount; ++i) {
    const ApiFieldInfo& f = info.fields[i];
    uint64_t v = 0;
    // A text reference starts with its 4-byte capacity and a callback with its 8-byte function, so
    // reading just that much gives the number to compare. The zeroed v clears the upper half after
    // a 4-byte read.
    size_t n = f.kind == ApiFieldKind::Uint32 || f.kind == ApiFieldKind::TextRef ? 4 : 8;
    std::memcpy(&v, block.data() + f.offset, n);
    out.push_back(v);
  }
  return out;
}

// Never called; the test needs only its address.
uint32_t Period(void*, const uint8_t*, uint64_t, uint64_t, uint64_t) { return 0; }

// Sends every listed command and compares opcode, status address and fields with the row. Some
// expected numbers are not arguments of the call: registration adds the session's cookie,
// EnableOutputChannel a final 1, SetSampleRate a final 0, and the name commands a capacity of 63.
TEST_F(SenderLayout, EveryKernelCommandBuildsTheTablesBlock) {
  const CallbackDescriptor cb{CallbackAddress(&Period), 0x77, 0};
  ChannelName name;
  struct Row {
    uint32_t opcode;
    std::function<ULONG(ApiStatus*)> send;
    std::vector<uint64_t> fields;
  };
  const Row rows[] = {
      {6, [&](ApiStatus* s) { return RegisterKernelClient(s, 0, &cb); }, {0, cb.function, kCookie}},
      {7, [](ApiStatus* s) { return UnregisterClient(s, 11); }, {11}},
      {8, [](ApiStatus* s) { return PrimeClient(s, 12); }, {12}},
      {9, [](ApiStatus* s) { return DeprimeClient(s, 13); }, {13}},
      {10, [](ApiStatus* s) { return StartAudio(s, 14); }, {14}},
      {11, [](ApiStatus* s) { return StopAudio(s, 15); }, {15}},
      {12, [&](ApiStatus* s) { return SetPeriodCallback(s, 16, &cb); }, {16, cb.function}},
      {15, [](ApiStatus* s) { return EnableOutputChannel(s, 17, 5); }, {17, 5, 1}},
      {16, [](ApiStatus* s) { return DisableOutputChannels(s, 18); }, {18}},
      {32, [](ApiStatus* s) { return GetSampleRateByIndex(s, 2); }, {2}},
      {33, [](ApiStatus* s) { return CheckSampleRate(s, 96000); }, {96000}},
      {35, [](ApiStatus* s) { return SetSampleRate(s, 48000); }, {48000, 0}},
      {36, [](ApiStatus* s) { return GetSampleRate(s); }, {}},
      {54, [](ApiStatus* s) { return GetInputCount(s); }, {}},
      {55, [](ApiStatus* s) { return GetInputId(s, 3); }, {3}},
      {57, [&](ApiStatus* s) { return GetInputName(s, 7, name); }, {7, 63}},
      {58, [](ApiStatus* s) { return GetInputGroupSize(s, 8); }, {8}},
      {60, [](ApiStatus* s) { return GetOutputCount(s); }, {}},
      {61, [](ApiStatus* s) { return GetOutputId(s, 4); }, {4}},
      {63, [&](ApiStatus* s) { return GetOutputName(s, 9, name); }, {9, 63}},
      {64, [](ApiStatus* s) { return GetOutputGroupSize(s, 10); }, {10}},
      {69, [](ApiStatus* s) { return GetBufferSize(s); }, {}},
  };
  for (const Row& row : rows) {
    // The table is indexed by opcode, so a row's opcode also selects the layout its block is read
    // with.
    const ApiCommandInfo& info = kApiCommands[row.opcode];
    SCOPED_TRACE(info.name);
    captured = {};
    ApiStatus status{};
    EXPECT_EQ(row.send(&status), kAnswerBase + row.opcode) << "the answer comes back whatever the command";
    ASSERT_EQ(captured.opcode, row.opcode);
    // The status address fills the first 8 bytes of a block and is checked apart from the row's
    // fields.
    uint64_t statusAddress;
    std::memcpy(&statusAddress, captured.block.data(), sizeof statusAddress);
    EXPECT_EQ(statusAddress, ApiAddress(&status));
    EXPECT_EQ(Fields(info, captured.block), row.fields);
  }
}

TEST_F(SenderLayout, NamesEndInsideTheBufferWhateverTheBusWrites) {
  ApiStatus status{};
  ChannelName name;
  GetOutputName(&status, 1, name);
  // Two filled bytes make one 16-bit character, 0x4141. Finding it at index 62 shows that the
  // client overwrote only the last character, at index 63.
  EXPECT_EQ(name[kChannelNameLength - 2], u'A' | u'A' << 8);
  EXPECT_EQ(name[kChannelNameLength - 1], 0);
}

}  // namespace
}  // namespace busclient::testing
