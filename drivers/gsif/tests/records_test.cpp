// What a GSIF host reads and what the driver accepts from it, byte by byte.
#include <cstring>

#include "gsif_fixture.h"

namespace brolvane::testing {
namespace {

class Records : public GsifTest {};

// A failed assertion here returns from this helper only, and the calling test runs on.
void SetBlocks(GsifTest& t, uint32_t blocks) {
  ASSERT_TRUE(t.Machine([&](zelqbus::SimMachine& m) { return m.SetBufferSize(blocks, 0, 0).ok(); }));
}

TEST_F(Records, VersionAndInterfaceRecordsWriteOnlyTheirFields) {
  Boot();
  uint8_t version[32];
  std::memset(version, 0xAB, sizeof version);
  EXPECT_EQ(host->Command(gsif::kGetVersion, 0, version), 0u);
  // The fill must survive in bytes 8 to 15 and at byte 20; the last field, read as a little-endian
  // number, is 0x00020000.
  const uint8_t expected[20] = {2, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 2, 0};
  EXPECT_EQ(std::memcmp(version, expected, sizeof expected), 0);
  EXPECT_EQ(version[20], 0xAB);

  // GetInterface, reached as the key names it, writes its three fields.
  HostEntry entry = FindEntry();
  ASSERT_TRUE(entry.getInterface);
  EXPECT_EQ(entry.extension, pdo->AttachedDevice->DeviceExtension);
  uint8_t r[80];
  std::memset(r, 0xCD, sizeof r);
  EXPECT_EQ(entry.getInterface(r, entry.extension), STATUS_SUCCESS);
  // The name is 14 characters and its terminator, so 15 bytes are compared and byte 15 must still
  // hold the fill. The address lies at 64 to 71, and the field at 72 ends before byte 76.
  EXPECT_EQ(std::memcmp(r, "brolvane64.sys", 15), 0);
  EXPECT_EQ(r[15], 0xCD);
  EXPECT_EQ(r[63], 0xCD);
  uint64_t address;
  std::memcpy(&address, r + 64, 8);
  EXPECT_EQ(address, reinterpret_cast<uintptr_t>(host)) << "the object, no reference added";
  EXPECT_EQ(r[72], 1);
  EXPECT_EQ(r[76], 0xCD);
}

TEST_F(Records, KeyValuesAreShortNamesGoneWithTheInterface) {
  Boot();
  auto links = zelq::nt::EnabledDeviceInterfaces(gsif::kInterfaceClass);
  ASSERT_EQ(links.size(), 1u);
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, links[0].c_str());
  auto values = [&] {
    HANDLE key;
    EXPECT_EQ(IoOpenDeviceInterfaceRegistryKey(&link, KEY_READ, &key), STATUS_SUCCESS);
    std::vector<ULONG> out;
    for (const char16_t* name : {gsif::kGetInterfaceValue, gsif::kDeviceExtensionValue}) {
      UNICODE_STRING n;
      RtlInitUnicodeString(&n, name);
      alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
      // The preset value stays when the query fails, which tells a missing value from one written
      // as 0. The {0, 0} expected after the stop therefore means both values are still there, set
      // to zero.
      ULONG length, value = 0xFFFFFFFF;
      if (NT_SUCCESS(ZwQueryValueKey(key, &n, KeyValuePartialInformation, buffer, sizeof buffer, &length)))
        std::memcpy(&value, reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer)->Data, sizeof value);
      out.push_back(value);
    }
    ZwClose(key);
    return out;
  };
  std::vector<ULONG> published = values();
  void* extension = pdo->AttachedDevice->DeviceExtension;
  EXPECT_EQ(zelq::nt::ResolveShortAddress(published[1]), extension);
  EXPECT_NE(published[1], static_cast<ULONG>(reinterpret_cast<uintptr_t>(extension)));

  host->Release();
  host = nullptr;
  EXPECT_EQ(zelq::nt::StopDevice(pdo), STATUS_SUCCESS);
  EXPECT_EQ(values(), (std::vector<ULONG>{0, 0}));
  // published still holds the numbers from before the stop, so this shows that an old one no
  // longer leads to the extension.
  EXPECT_EQ(zelq::nt::ResolveShortAddress(published[1]), nullptr);
  EXPECT_TRUE(zelq::nt::EnabledDeviceInterfaces(gsif::kInterfaceClass).empty());
}

TEST_F(Records, CapabilitiesRecordAndItsBufferSizes) {
  Boot();
  struct Row {
    uint32_t blocks;
    ULONG answer;
    uint32_t bufferBytes;
  };
  // Sizes are 64 bytes a block: 2 gives 128, 64 gives 4096, 130 gives 8320. Three blocks would be
  // 192 but report 256, the same as four. With 130 the answer is 7, yet the record is filled and
  // the buffer size request still answers 0.
  for (Row row : {Row{3, 0, 256}, Row{2, 0, 128}, Row{4, 0, 256}, Row{64, 0, 4096}, Row{130, 7, 8320}}) {
    SCOPED_TRACE(row.blocks);
    SetBlocks(*this, row.blocks);
    // Must be larger than the record, as the byte just past it is read below to see that the fill
    // survived.
    uint8_t raw[900];
    std::memset(raw, 0xEE, sizeof raw);
    EXPECT_EQ(host->Command(gsif::kGetHwCaps, 0, raw), row.answer);
    gsif::HwCapsRecord caps;
    std::memcpy(&caps, raw, sizeof caps);
    EXPECT_STREQ(caps.name, "ZELQ Audio");
    EXPECT_EQ(caps.outputs, 10u);
    EXPECT_EQ(caps.inputs, 10u);
    EXPECT_EQ(caps.rateMask, 2u | 4u | 16u);
    EXPECT_EQ(caps.constant1024, 1024u);
    EXPECT_EQ(caps.constant2, 2u);
    EXPECT_EQ(caps.bufferBytes, row.bufferBytes);
    EXPECT_EQ(caps.bufferBytesAgain, row.bufferBytes);
    // Walks down from the last character and stops above index 10, the terminator EXPECT_STREQ
    // already covered, so the unsigned index cannot wrap.
    for (size_t i = sizeof caps.name - 1; i > std::strlen("ZELQ Audio"); --i) EXPECT_EQ(caps.name[i], 0);
    EXPECT_EQ(raw[sizeof caps], 0xEE) << "past the record";
    gsif::BufferSizeRecord size{0xAAAAAAAA, 0};
    EXPECT_EQ(host->Command(gsif::kGetBufferSize, 0, &size), 0u);
    EXPECT_EQ(size.bufferSize, row.bufferBytes / 4);
    EXPECT_EQ(size.unused, 0xAAAAAAAA);
  }
}

TEST_F(Records, RateMaskHoldsTheRatesThatCanBeSetNow) {
  Boot();
  // The first rate the driver checks (44100) is refused.
  Machine([](zelqbus::SimMachine& m) {
    // Refuses once, so the first capabilities call lacks bit 2 and the second has it again: the
    // mask is worked out anew each time. This fault sets answer; the refusals that stick, further
    // down, set code.
    zelqbus::Fault f;
    f.answer = 22;
    f.times = 1;
    m.Faults().Set(33, f);
  });
  EXPECT_EQ(Caps().rateMask, 4u | 16u);
  EXPECT_EQ(Caps().rateMask, 2u | 4u | 16u);
}

TEST_F(Records, OtherRequestsAndIdentifiers) {
  Boot();
  EXPECT_EQ(host->Command(0x1006, 0, nullptr), 0u);
  EXPECT_EQ(host->Command(gsif::kGetPosition, 0, nullptr), 0u);
  EXPECT_EQ(host->Command(gsif::kGetVersion, 0, nullptr), 7u) << "no record to fill";
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(host->QueryInterface(gsif::kUnknownId, &p), STATUS_SUCCESS);
  static_cast<gsif::Interface*>(p)->Release();
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(host->QueryInterface(other, &p), STATUS_INVALID_PARAMETER);
  // p still held the pointer from the successful call, so the null here was written by the refused
  // one.
  EXPECT_EQ(p, nullptr);
}

TEST_F(Records, OpenChoosesTheLowestRateAndChecksTheBufferBytes) {
  Boot();
  // The size has to come from a capabilities call, as an open before one is refused. Open takes
  // samples, hence the division by four.
  ULONG size = Caps().bufferBytes / 4;
  EXPECT_EQ(Open({0}, {}, size, gsif::kRate96000 | gsif::kRate44100), 0u);
  EXPECT_EQ(Machine([](zelqbus::SimMachine& m) { return m.Rates().Rate(); }), 44100u);
  EXPECT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  EXPECT_EQ(Open({0}, {}, size * 2), 1u) << "buffer bytes the driver does not use";
  EXPECT_EQ(Open({0}, {}, size, 0), 1u) << "no rate";
  EXPECT_EQ(Open({0}, {}, size, 128), 1u) << "no rate it knows";
}

TEST_F(Records, OpenBeforeCapabilitiesIsRefused) {
  Boot();
  EXPECT_EQ(Open({0}, {}, 0), 1u);
}

TEST_F(Records, ChannelsAtOrPastTheCountsAreRefused) {
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  // With ten channels each way, index 9 is the last accepted. These refusals answer 7, where a bad
  // size or rate answers 1.
  EXPECT_EQ(Open({10}, {}, size), 7u);
  EXPECT_EQ(Open({}, {10}, size), 7u);
  EXPECT_EQ(Open({63}, {63}, size), 7u);
  EXPECT_EQ(Open({9}, {9}, size), 0u);
  gsif::OpenRecord r{};
  r.outputUsed[0] = 1;  // without a buffer
  r.bufferBytes = size * 4;
  r.rateFlags = gsif::kRate48000;
  EXPECT_EQ(host->Command(gsif::kOpenAudio, 0, &r), 7u);
}

// A refused command's code stays with the engine: the requests that look at
// it fail until the interface comes back online.
TEST_F(Records, ARefusedCommandSticksUntilTheInterfaceIsBackOnline) {
  struct Row {
    ULONG request;
    uint32_t refusedOpcode;
    ULONG answer;
  } rows[] = {{gsif::kOpenAudio, 35, 1}, {gsif::kStopAudio, 11, 5}, {gsif::kStartAudio, 10, 3}};
  Boot();
  ULONG size = Caps().bufferBytes / 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refusedOpcode);
    // Each row starts by opening the interface, which relies on the previous row having ended with
    // working commands and a close.
    ASSERT_EQ(Open({0}, {}, size), 0u);
    ASSERT_TRUE(Machine([&](zelqbus::SimMachine& m) {
      zelqbus::Fault f;
      // Refused a single time; what fails after it fails on the kept code, not on a new refusal.
      f.code = 22;
      f.times = 1;
      m.Faults().Set(row.refusedOpcode, f);
      return true;
    }));
    EXPECT_EQ(row.request == gsif::kOpenAudio ? Open({0}, {}, size, gsif::kRate96000)
                                              : host->Command(row.request, 0, nullptr),
              row.answer);

    ULONG answer = 0;
    gsif::HwCapsRecord caps = Caps(&answer);
    EXPECT_EQ(answer, 7u);
    EXPECT_EQ(caps.inputs, 10u) << "written before the code is looked at";
    EXPECT_EQ(caps.rateMask, 0u);
    EXPECT_EQ(Open({0}, {}, size), 1u);
    EXPECT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 7u) << "enabling its channel sees the code";
    EXPECT_EQ(host->Command(gsif::kStopAudio, 0, nullptr), 5u);
    // caps serves as scratch space here and is filled again after the interface is back.
    EXPECT_EQ(host->Command(gsif::kGetVersion, 0, &caps), 0u) << "sends nothing";

    host->Command(gsif::kCloseAudio, 0, nullptr);
    // The simulated machine changes first and the driver is told after, in both directions.
    Machine([&](zelqbus::SimMachine& m) { return m.Unplug(interfaceId).ok(); });
    bus->InterfaceOffline(pdo);
    Machine([&](zelqbus::SimMachine& m) { return m.Plug(interfaceId).ok(); });
    bus->InterfaceOnline(pdo);
    caps = Caps(&answer);
    EXPECT_EQ(answer, 0u) << "online again, the code is gone";
    EXPECT_EQ(caps.rateMask, 2u | 4u | 16u);
    EXPECT_EQ(Open({0}, {}, size), 0u);
    EXPECT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
    EXPECT_EQ(host->Command(gsif::kStopAudio, 0, nullptr), 0u);
    EXPECT_EQ(host->Command(gsif::kCloseAudio, 0, nullptr), 0u);
  }
}

}  // namespace
}  // namespace brolvane::testing
