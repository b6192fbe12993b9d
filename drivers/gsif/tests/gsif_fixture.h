// Brolvane loaded on one simulated interface (the bus driver's kernel side
// over an in-process engine), with a GSIF host of the test's own that
// finds the interface through its key, and periods run by hand. Pool and
// threads are checked when the test ends.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brolvane/driver.h"
#include "brolvane/gsif.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq/nt_short_address.h"
#include "kernel_machine.h"
#include "zelq_test.h"

namespace brolvane::testing {

// 10 outputs and 10 inputs at 48 kHz, 3 blocks a period.
inline constexpr char kMachine[] = R"(
[driver]
sample-rates = 44100 48000 96000
sample-rate = 48000
buffer-sizes = 2 3 4 64 130
buffer-size = 3
[interface]
model = 7
)";

// Memory a host can name in the interface's 32-bit fields.
class LowBuffers {
 public:
  explicit LowBuffers(size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<int32_t*>(p);
  }
  ~LowBuffers() {
    if (base_) munmap(base_, bytes_);
  }
  int32_t* At(size_t sampleOffset) const { return base_ + sampleOffset; }
  static uint32_t Name(const int32_t* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

 private:
  size_t bytes_;
  int32_t* base_;
};

struct HostCalls {
  std::atomic<int> wraps{0};
  static void Callback(ULONG64, ULONG64 context) { ++reinterpret_cast<HostCalls*>(context)->wraps; }
};

// The driver unloads on the test clock: its unload waits a second.
inline void UnloadOnTestClock(PDRIVER_OBJECT driver) {
  zelq::nt::UseVirtualClock(true);
  std::thread t([driver] { zelq::nt::UnloadDriver(driver); });
  EXPECT_TRUE(zelq::testing::AwaitCondition([] { return zelq::nt::DelayingThreads() == 1; }));
  zelq::nt::AdvanceClock(10'000'000);
  t.join();
  zelq::nt::UseVirtualClock(false);
}

// What the interface's key names: the driver's GetInterface and the
// extension to call it with; null when the key names nothing live.
struct HostEntry {
  gsif::GetInterfaceRoutine getInterface = nullptr;
  void* extension = nullptr;
};

inline HostEntry FindEntry() {
  HostEntry entry;
  auto links = zelq::nt::EnabledDeviceInterfaces(gsif::kInterfaceClass);
  if (links.size() != 1) return entry;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, links[0].c_str());
  HANDLE key;
  if (!NT_SUCCESS(IoOpenDeviceInterfaceRegistryKey(&link, KEY_READ, &key))) return entry;
  auto read = [&](const char16_t* name) {
    UNICODE_STRING n;
    RtlInitUnicodeString(&n, name);
    alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
    ULONG length, value = 0;
    if (NT_SUCCESS(ZwQueryValueKey(key, &n, KeyValuePartialInformation, buffer, sizeof buffer, &length)))
      std::memcpy(&value, reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer)->Data, sizeof value);
    return value;
  };
  entry.getInterface =
      reinterpret_cast<gsif::GetInterfaceRoutine>(zelq::nt::ResolveShortAddress(read(gsif::kGetInterfaceValue)));
  entry.extension = zelq::nt::ResolveShortAddress(read(gsif::kDeviceExtensionValue));
  ZwClose(key);
  return entry;
}

// The host's way in: GetInterface through the key, and a reference of the
// host's own.
inline gsif::Interface* FindInterface() {
  HostEntry entry = FindEntry();
  if (!entry.getInterface || !entry.extension) return nullptr;
  gsif::InterfaceRecord record{};
  if (!NT_SUCCESS(entry.getInterface(&record, entry.extension))) return nullptr;
  auto* found = reinterpret_cast<gsif::Interface*>(static_cast<uintptr_t>(record.interfaceAddress));
  void* own = nullptr;
  if (!NT_SUCCESS(found->QueryInterface(gsif::kInterfaceId, &own))) return nullptr;
  return static_cast<gsif::Interface*>(own);
}

class GsifTest : public ::testing::Test, public zelq::testing::KernelMachine {
 public:
  void Boot(const char* machine = kMachine) {
    ASSERT_TRUE(BootMachine(machine));
    ASSERT_EQ(zelq::nt::LoadDriver(u"Brolvane64", BrolvaneDriverEntry, &driver), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE), STATUS_SUCCESS);
    host = FindInterface();
    ASSERT_TRUE(host);
    host->SetCallbacks(0, reinterpret_cast<uintptr_t>(&HostCalls::Callback), reinterpret_cast<uintptr_t>(&calls));
  }

  void TearDown() override {
    if (host) host->Release();
    if (driver) {
      EXPECT_EQ(zelq::nt::RemoveDevice(pdo), STATUS_SUCCESS);
      UnloadOnTestClock(driver);
    }
    ShutDownMachine();
    EXPECT_EQ(zelq::nt::LiveSystemThreads(), 0u);
    EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{}) << "kernel pool left allocated";
  }

  gsif::HwCapsRecord Caps(ULONG* answer = nullptr) {
    gsif::HwCapsRecord caps{};
    ULONG a = host->Command(gsif::kGetHwCaps, 0, &caps);
    if (answer) *answer = a;
    return caps;
  }

  // Opens the channels with buffers of `size` samples each: output i holds
  // i << 24 | k at k.
  ULONG Open(const std::vector<ULONG>& outs, const std::vector<ULONG>& ins, ULONG size,
             ULONG rateFlags = gsif::kRate48000) {
    gsif::OpenRecord r{};
    buffers = std::make_unique<LowBuffers>(size_t{2} * gsif::kMaxChannels * size * 4);
    for (ULONG i : outs) {
      int32_t* b = OutputBuffer(i, size);
      for (ULONG k = 0; k < size; ++k) b[k] = static_cast<int32_t>(i << 24 | k);
      r.outputUsed[i] = 1;
      r.outputBuffer[i] = LowBuffers::Name(b);
    }
    for (ULONG i : ins) {
      r.inputUsed[i] = 1;
      r.inputBuffer[i] = LowBuffers::Name(InputBuffer(i, size));
    }
    r.bufferBytes = size * 4;
    r.rateFlags = rateFlags;
    return host->Command(gsif::kOpenAudio, 0, &r);
  }
  int32_t* OutputBuffer(ULONG i, ULONG size) { return buffers->At(size_t{i} * size); }
  int32_t* InputBuffer(ULONG i, ULONG size) { return buffers->At((gsif::kMaxChannels + i) * size_t{size}); }

  template <class Fn>
  auto Machine(Fn&& fn) {
    return engine->With(std::forward<Fn>(fn));
  }

  PDRIVER_OBJECT driver = nullptr;
  gsif::Interface* host = nullptr;
  HostCalls calls;
  std::unique_ptr<LowBuffers> buffers;
};

}  // namespace brolvane::testing
