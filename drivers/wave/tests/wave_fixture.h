// Ostrelin loaded on one simulated interface: the bus driver's kernel side
// over an in-process engine, the interface's physical device, the driver
// added and started, pins opened through the port-class host and periods
// run by hand. Everything is checked for leaks when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApiCommands.h"
#include "kernel_machine.h"
#include "ostrelin/driver.h"
#include "../src/wavecycstrm.h"
#include "zelq/machine.h"
#include "zelq/nt_host.h"
#include "zelq/pc_host.h"
#include "zelqbus/command_log.h"

namespace ostrelin::testing {

// One interface of 10 outputs and 10 inputs (Analog 8, S/PDIF 2), at 48 kHz
// with a buffer multiple of 2, unless a test asks for another.
inline constexpr char kSmallMachine[] = R"(
[driver]
sample-rates = 44100 48000 88200 96000
sample-rate = 48000
buffer-sizes = 1 2 4
buffer-size = 2
[interface]
model = 7
)";

class WaveTest : public ::testing::Test, public zelq::testing::KernelMachine {
 public:
  // Windows 10 unless set: both options on (stereo devices, no start sync).
  void Boot(const std::string& windowsVersion = "10.0.19045", const char* machine = kSmallMachine) {
    zelq::SetMachineSetting("windows.version", windowsVersion);
    ASSERT_TRUE(BootMachine(machine));
    WriteEnumValue(u"ZELQBUS\\FWA\\1");
    ASSERT_EQ(zelq::nt::LoadDriver(u"Ostrelin64", OstrelinDriverEntry, &driver), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
    fdo = pdo->AttachedDevice;
    ASSERT_TRUE(fdo);
  }
  NTSTATUS Start() { return zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE); }

  void TearDown() override {
    pins.clear();
    if (driver) {
      EXPECT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
      zelq::nt::UnloadDriver(driver);
    }
    ShutDownMachine();
    zelq::nt::UseVirtualClock(false);
    EXPECT_EQ(zelq::nt::LiveSystemThreads(), 0u) << "a thread of the driver still runs";
    EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{}) << "kernel pool left allocated";
  }

  void WriteEnumValue(const char16_t* instance) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Ostrelin64\\Enum");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key;
    ULONG how;
    ASSERT_EQ(ZwCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_VOLATILE, &how), STATUS_SUCCESS);
    UNICODE_STRING value;
    RtlInitUnicodeString(&value, u"0");
    std::u16string text(instance);
    ZwSetValueKey(key, &value, 0, REG_SZ, text.data(), static_cast<ULONG>((text.size() + 1) * 2));
    ZwClose(key);
  }

  // The commands of the transfer since the mark, as "Name fields...".
  static bool Streaming(uint32_t op) { return (op >= 6 && op <= 12) || op == 15 || op == 16 || op == 35; }
  uint64_t Mark() {
    return engine->With([](zelqbus::SimMachine& m) { return m.Log().LastSequence(); });
  }
  std::vector<std::string> BusLog(uint64_t since) {
    return engine->With([&](zelqbus::SimMachine& m) {
      std::vector<std::string> out;
      for (const auto& e : m.Log().Since(since)) {
        if (!Streaming(e.opcode)) continue;
        // Client ids differ per run; the command names and channels tell.
        std::string full = zelqbus::DescribeCommand(e);
        std::string text = full.substr(0, full.find(' '));
        if (e.opcode == 15) {
          size_t a = full.find(' '), b = full.find(' ', a + 1), c = full.find(' ', b + 1);
          text += " " + full.substr(b + 1, c - b - 1);
        }
        if (e.code) text += " -> " + std::to_string(e.code);
        out.push_back(text);
      }
      return out;
    });
  }

  static KSDATAFORMAT_WAVEFORMATEX Pcm(USHORT channels, USHORT bits, USHORT blockAlign, ULONG rate = 48000) {
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat = {
        sizeof f, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    f.WaveFormatEx = {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
    return f;
  }
  zelq::pc::Pin* Open(const std::u16string& device, USHORT bits, NTSTATUS* status = nullptr) {
    auto f = Pcm(2, bits, static_cast<USHORT>(2 * bits / 8));
    std::unique_ptr<zelq::pc::Pin> pin;
    NTSTATUS s = zelq::pc::Pin::Open(fdo, device, 0, &f.DataFormat, &pin);
    if (status) *status = s;
    if (!NT_SUCCESS(s)) return nullptr;
    pins.push_back(std::move(pin));
    return pins.back().get();
  }
  void Close(zelq::pc::Pin* pin) {
    std::erase_if(pins, [&](const std::unique_ptr<zelq::pc::Pin>& p) { return p.get() == pin; });
  }

  PDEVICE_OBJECT fdo = nullptr;
  PDRIVER_OBJECT driver = nullptr;
  std::vector<std::unique_ptr<zelq::pc::Pin>> pins;
};

}  // namespace ostrelin::testing
