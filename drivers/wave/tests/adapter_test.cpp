// The wave devices an interface gets, their names and registry keys, the
// options, and the adapter's life through stop, start and the bus's calls.
#include "wave_fixture.h"

namespace ostrelin::testing {
namespace {

// The tenth-device test depends on this model giving 9 outputs and 10 inputs.
constexpr char kModel2[] = R"(
[driver]
buffer-sizes = 2
buffer-size = 2
[interface]
model = 2
)";

// The kernel streaming categories for render, capture and audio, spelled as they appear in the
// DeviceClasses paths.
constexpr char16_t kRender[] = u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}";
constexpr char16_t kCapture[] = u"{65E8773D-8F56-11D0-A3B9-00A0C9223196}";
constexpr char16_t kAudio[] = u"{6994AD04-93EF-11D0-A3CC-00A0C9223196}";

// A text or DWORD value of a key, or "missing".
std::u16string Value(const std::u16string& path, const char16_t* valueName) {
  UNICODE_STRING name, value;
  RtlInitUnicodeString(&name, path.c_str());
  RtlInitUnicodeString(&value, valueName);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key;
  // An absent key and an absent value give the same answer, so a test that expects "missing"
  // cannot tell which of them was not there.
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &oa))) return u"missing";
  // Aligned for the structure laid over it below. A value that does not fit makes the query fail
  // and reads as "missing".
  alignas(8) UCHAR buffer[600];
  ULONG length;
  NTSTATUS status = ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &length);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return u"missing";
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  if (info->Type == REG_DWORD) {
    ULONG v;
    std::memcpy(&v, info->Data, 4);
    // Writes a single character, which is a digit only for values 0 to 9; that is enough for
    // on/off options.
    return u"dword " + std::u16string(1, static_cast<char16_t>(u'0' + v));
  }
  // DataLength counts bytes, so half of it is the number of characters. It may include the
  // terminating zero, which is stripped so that the text compares equal to a literal.
  std::u16string text(reinterpret_cast<const char16_t*>(info->Data), info->DataLength / 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// Builds the registry path of one device interface: the category key, the device's mangled name
// with the category repeated, then the reference string after a '#', which is the subdevice name.
std::u16string Interface(const char16_t* category, const std::u16string& reference) {
  return std::u16string(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\") + category +
         u"\\##?#ZELQBUS#FWA#1#" + category + u"\\#" + reference;
}
std::u16string Friendly(const char16_t* category, const std::u16string& reference) {
  return Value(Interface(category, reference) + u"\\Device Parameters", u"FriendlyName");
}
constexpr char16_t kService[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64";

class Adapter : public WaveTest {};

// The interface has 10 channels each way, 8 analog and 2 S/PDIF, so pairs give five devices per
// direction. Output 4 holds analog channels 7 and 8.
TEST_F(Adapter, StereoPairsOnNewerSystems) {
  Boot("10.0.19045");
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Subdevices(fdo),
            (std::vector<std::u16string>{u"ZIZirovAOutput1", u"ZIZirovAOutput2", u"ZIZirovAOutput3", u"ZIZirovAOutput4",
                                         u"ZIZirovAOutput5", u"ZIZirovAInput1", u"ZIZirovAInput2", u"ZIZirovAInput3",
                                         u"ZIZirovAInput4", u"ZIZirovAInput5"}))
      << "outputs before inputs";
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput1"), u"ZELQ Analog 1-2");
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput4"), u"ZELQ Analog 7-8");
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput5"), u"ZELQ S/PDIF 1-2") << "the offset restarts in each group";
  EXPECT_EQ(Friendly(kAudio, u"ZIZirovAInput5"), u"ZELQ S/PDIF 1-2");
  EXPECT_EQ(Friendly(kCapture, u"ZIZirovAOutput1"), u"missing") << "only the device's own direction";
  EXPECT_EQ(Value(Interface(kRender, u"ZIZirovAOutput1") + u"\\Device Parameters", u"CLSID"),
            u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
  EXPECT_EQ(Value(std::u16string(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\") +
                      kRender + u"\\##?#ZELQBUS#FWA#1#" + kRender,
                  u"DeviceInstance"),
            u"ZELQBUS\\FWA\\1");
  EXPECT_EQ(Value(kService, u"WDMStereo"), u"missing") << "nothing is read or written on newer systems";
}

// Here a whole channel group is one device, so four remain. They keep the numbers of the pairs
// they begin with: the S/PDIF group starts at channel 8 and is therefore number 5.
TEST_F(Adapter, ChannelGroupsOnOlderSystemsWithTheOptionsCreatedOff) {
  Boot("5.1.2600");
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Subdevices(fdo), (std::vector<std::u16string>{u"ZIZirovAOutput1", u"ZIZirovAOutput5",
                                                                    u"ZIZirovAInput1", u"ZIZirovAInput5"}));
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput1"), u"ZELQ Analog");
  EXPECT_EQ(Friendly(kCapture, u"ZIZirovAInput5"), u"ZELQ S/PDIF");
  EXPECT_EQ(Value(kService, u"WDMStereo"), u"dword 0");
  EXPECT_EQ(Value(kService, u"WDM_MCS"), u"dword 0");
}

TEST_F(Adapter, TheTenthDeviceTakesTheNextLetter) {
  Boot("10.0.19045", kModel2);
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  std::vector<std::u16string> names = zelq::pc::Subdevices(fdo);
  // 9 outputs and 10 inputs. The inputs start at index 9, so index 17 is input 9 and index 18 is
  // input 10, the first to carry the letter B.
  ASSERT_EQ(names.size(), 19u);
  EXPECT_EQ(names.back(), u"ZIZirovBInput10");
  EXPECT_EQ(names[17], u"ZIZirovAInput9");
}

// No simulated model has odd groups: the bus is made to answer groups of 3.
TEST_F(Adapter, OddGroupsGiveLoneChannelsTheirOwnDevice) {
  Boot();
  // Set before Start, because the group size is asked for while the devices are being built.
  engine->With([](zelqbus::SimMachine& m) {
    zelqbus::Fault f;
    f.answer = 3;
    m.Faults().Set(64, f);  // GetOutputGroupSize
  });
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  // The number is the first channel / 2 + 1, and a "b" marks an odd first channel. Channel 2 gives
  // 2, channel 3 gives 3 / 2 + 1 = 2 with a "b", channel 9 gives 5 with a "b". Without the suffix
  // two devices would share a name.
  std::vector<std::u16string> names = zelq::pc::Subdevices(fdo);
  ASSERT_GE(names.size(), 7u);
  // Groups at 0, 3, 6 and 9: pairs and a lone channel each, the last cut at channel 9.
  EXPECT_EQ(
      std::vector<std::u16string>(names.begin(), names.begin() + 7),
      (std::vector<std::u16string>{u"ZIZirovAOutput1", u"ZIZirovAOutput2", u"ZIZirovAOutput2b", u"ZIZirovAOutput3b",
                                   u"ZIZirovAOutput4", u"ZIZirovAOutput5", u"ZIZirovAOutput5b"}));
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput2"), u"ZELQ Analog 3");
  EXPECT_EQ(Friendly(kRender, u"ZIZirovAOutput2b"), u"ZELQ Analog 1-2");
  // The lone last channel renders into channel 9 only.
  runner->SetOutputs([](uint64_t, const zelqbus::PeriodShape& shape, const int32_t* area) {
    for (uint32_t b = 0; b < shape.blocks; ++b)
      for (uint32_t c = 0; c < shape.outputs; ++c)
        for (uint32_t f = 0; f < 16; ++f) ASSERT_EQ(area[shape.Output(b, c, f)] != 0, c == 9) << c;
  });
  auto mono = Pcm(1, 32, 4);
  std::unique_ptr<zelq::pc::Pin> pin;
  ASSERT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput5b", 0, &mono.DataFormat, &pin), STATUS_SUCCESS);
  // The value 1 is enough, as a 32-bit render adds samples unscaled.
  std::vector<int32_t> ones(4096, 1);
  pin->Write(ones.data(), ones.size() * 4);
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // The cyclic buffer has two halves, so four periods cover each half more than once.
  for (int i = 0; i < 4; ++i) runner->RunPeriod();
  EXPECT_TRUE(runner->CanariesHeld());
  auto mono16 = Pcm(1, 16, 2);
  // The first pin is closed before the device is opened again. The output check goes too, since it
  // would fail once nothing renders into channel 9.
  pin.reset();
  runner->SetOutputs(nullptr);
  EXPECT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput5b", 0, &mono16.DataFormat, &pin), STATUS_NOT_IMPLEMENTED)
      << "two 16-bit channels share a word";
}

TEST_F(Adapter, StopAndStartRebuildsTheDevices) {
  Boot();
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_TRUE(zelq::pc::Subdevices(fdo).empty());
  EXPECT_FALSE(bus->HasSink(pdo)) << "the adapter went with its devices";
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Subdevices(fdo).size(), 10u) << "the driver is not left offline";
  EXPECT_TRUE(bus->HasSink(pdo));
  // Opening a pin proves more than the device list does: SetFormat refuses every format while the
  // interrupter is not registered.
  EXPECT_TRUE(Open(u"ZIZirovAOutput1", 32));
}

TEST_F(Adapter, OnlineWithOtherCountsRestartsNothing) {
  Boot();
  ASSERT_EQ(Start(), STATUS_SUCCESS);
  bus->InterfaceOffline(pdo);
  std::string error;
  // A second interface is added while the first is offline, so the bus comes back with different
  // channel counts.
  ASSERT_TRUE(engine->With([&](zelqbus::SimMachine& m) {
    zelqbus::DeviceConfig second;
    second.model = 6;
    return m.AddInterface(second, &error);
  })) << error;
  // Taken after the interface was added, so the log compared below holds only what InterfaceOnline
  // itself causes.
  uint64_t mark = Mark();
  EXPECT_FALSE(bus->InterfaceOnline(pdo));
  EXPECT_EQ(BusLog(mark), std::vector<std::string>{});
}

TEST_F(Adapter, NoBusLinkNoInterface) {
  Boot();
  // The bus link is read from byte 24 of the physical device's extension. The old value is kept so
  // that it can be put back at the end.
  auto* slot = reinterpret_cast<void**>(static_cast<uint8_t*>(pdo->DeviceExtension) + 24);
  void* link = *slot;
  *slot = nullptr;
  // Added again over a physical device whose extension names no link.
  ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
  // Removal took the old function device with it, so the fixture's pointer has to follow the newly
  // attached one before Start uses it.
  fdo = pdo->AttachedDevice;
  // Without the link the devices are still built, all ten of them, but the bus gets no sink for
  // this physical device.
  EXPECT_EQ(Start(), STATUS_SUCCESS);
  EXPECT_EQ(zelq::pc::Subdevices(fdo).size(), 10u);
  EXPECT_FALSE(bus->HasSink(pdo));
  // The linkless device goes first, then the link is restored and the driver added once more, so
  // the physical device ends up attached in its normal form.
  ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  *slot = link;
  ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
}

// When the bus driver's entry cannot be had, the start fails as a whole and leaves no subdevice
// behind. The same device object can then be started again without being removed first.
TEST_F(Adapter, NoBusDriverNoDevices) {
  Boot();
  bus->SetEntryAnswer(zelqbus::EntryAnswer::Fail);
  EXPECT_EQ(Start(), STATUS_DEVICE_CONFIGURATION_ERROR);
  EXPECT_TRUE(zelq::pc::Subdevices(fdo).empty());
  bus->SetEntryAnswer(zelqbus::EntryAnswer::Entry);
  EXPECT_EQ(Start(), STATUS_SUCCESS) << "the next start finds the bus driver";
  EXPECT_EQ(zelq::pc::Subdevices(fdo).size(), 10u);
}

}  // namespace
}  // namespace ostrelin::testing
